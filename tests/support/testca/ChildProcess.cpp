/*
 * Starts a program with pipes on its standard streams and collects what it prints, so that a test
 * can wait for a certain text. The constructor spawns the child and makes the reading end
 * non-blocking; `readAvailable` drains that end into `m_output`, and `waitForOutput` alternates
 * draining, searching and polling. `m_eof` carries the end of the output from one to the other.
 * The destructor closes the child's input, signals it and waits for it to exit.
 */
#include "ChildProcess.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <stdexcept>

extern char** environ;

namespace veltrano::test {

ChildProcess::ChildProcess(const std::vector<std::string>& argv,
                           const std::vector<std::string>& environment) {
    if (argv.empty()) {
        throw std::runtime_error("ChildProcess: nothing to run");
    }
    int out[2];
    int in[2];
    if (pipe2(out, O_CLOEXEC) != 0) {
        throw std::runtime_error("pipe failed");
    }
    if (pipe2(in, O_CLOEXEC) != 0) {
        close(out[0]);
        close(out[1]);
        throw std::runtime_error("pipe failed");
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // `dup2` clears close-on-exec on the copies, so the child keeps its three standard streams
    // while the original pipe ends close at exec.
    posix_spawn_file_actions_adddup2(&actions, in[0], STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDERR_FILENO);
    std::vector<char*> args;
    for (const auto& a : argv) {
        args.push_back(const_cast<char*>(a.c_str()));
    }
    args.push_back(nullptr);
    std::vector<char*> env;
    for (char** e = environ; *e != nullptr; ++e) {
        env.push_back(*e);
    }
    for (const auto& e : environment) {
        env.push_back(const_cast<char*>(e.c_str()));
    }
    env.push_back(nullptr);
    pid_t pid = 0;
    // `posix_spawnp` returns the error number itself, which is why the message is made from
    // `spawned` and not from `errno`.
    const int spawned = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), env.data());
    posix_spawn_file_actions_destroy(&actions);
    // The parent has to drop its copy of the writing end, or `read` would never report the end of
    // the output after the child exits.
    close(out[1]);
    close(in[0]);
    m_out = out[0];
    m_in = in[1];
    // A constructor that throws gets no destructor call, so both remaining ends are closed here.
    if (spawned != 0) {
        close(m_out);
        close(m_in);
        throw std::runtime_error("cannot start " + argv[0] + ": " + std::strerror(spawned));
    }
    m_pid = pid;
    fcntl(m_out, F_SETFL, O_NONBLOCK);
}

ChildProcess::~ChildProcess() {
    close(m_in);
    if (m_pid > 0) {
        kill(m_pid, SIGTERM);
        int status = 0;
        waitpid(m_pid, &status, 0);
    }
    // Closed after the child is reaped, so that output written during its shutdown does not raise
    // SIGPIPE.
    close(m_out);
}

void ChildProcess::readAvailable() {
    char buffer[4096];
    for (;;) {
        const ssize_t n = read(m_out, buffer, sizeof buffer);
        // Only 0 means the output was closed; an empty pipe gives -1 and leaves `m_eof` false.
        if (n == 0) {
            m_eof = true;
        }
        if (n <= 0) {
            return;
        }
        m_output.append(buffer, static_cast<size_t>(n));
    }
}

bool ChildProcess::waitForOutput(const std::string& needle, std::chrono::milliseconds deadline) {
    const auto end = std::chrono::steady_clock::now() + deadline;
    for (;;) {
        // Draining and searching come before the end and deadline checks, so text printed just
        // before the child exits is still found, and a zero deadline still gets one look.
        // `m_output` is never trimmed: a needle seen earlier matches again at once.
        readAvailable();
        if (m_output.find(needle) != std::string::npos) {
            return true;
        }
        const auto now = std::chrono::steady_clock::now();
        if (m_eof || now >= end) {
            return false;
        }
        pollfd fd{m_out, POLLIN, 0};
        poll(&fd, 1,
             static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(end - now).count()));
    }
}

void ChildProcess::writeLine(const std::string& line) {
    const std::string text = line + "\n";
    (void)!write(m_in, text.data(), text.size());
}

}  // namespace veltrano::test
