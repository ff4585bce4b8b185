#include "ChildProcess.h"

#include <cerrno>
#include <csignal>
#include <dirent.h>
#include <fcntl.h>
#include <fstream>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace VELTRANO::TestBridge {

ChildProcess::~ChildProcess() {
    if (m_pid > 0) {
        kill(m_pid, SIGKILL);
        int status = 0;
        waitpid(m_pid, &status, 0);
    }
    if (m_out >= 0) {
        close(m_out);
    }
    closeInput();
}

bool ChildProcess::writeLine(const std::string& line) {
    if (m_in < 0) {
        return false;
    }
    const std::string text = line + "\n";
    size_t written = 0;
    while (written < text.size()) {
        const ssize_t done = write(m_in, text.data() + written, text.size() - written);
        if (done < 0 && errno == EINTR) {
            continue;
        }
        if (done <= 0) {
            return false;
        }
        written += static_cast<size_t>(done);
    }
    return true;
}

void ChildProcess::closeInput() {
    if (m_in >= 0) {
        close(m_in);
        m_in = -1;
    }
}

bool ChildProcess::start(const std::vector<std::string>& argv, const std::vector<std::string>& extra_env,
                         const std::string& stderr_path) {
    int pipe_fds[2];
    if (argv.empty() || pipe2(pipe_fds, O_CLOEXEC) != 0) {
        return false;
    }
    int input_fds[2] = {-1, -1};
    if (m_feeds_input && pipe2(input_fds, O_CLOEXEC) != 0) {
        close(pipe_fds[0]);
        close(pipe_fds[1]);
        return false;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipe_fds[1], STDOUT_FILENO);
    if (m_feeds_input) {
        posix_spawn_file_actions_adddup2(&actions, input_fds[0], STDIN_FILENO);
    } else {
        posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    }
    if (!stderr_path.empty()) {
        posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, stderr_path.c_str(),
                                         O_WRONLY | O_CREAT | O_TRUNC, 0600);
    }
    std::vector<char*> args;
    for (const std::string& arg : argv) {
        args.push_back(const_cast<char*>(arg.c_str()));
    }
    args.push_back(nullptr);
    std::vector<std::string> env_text;
    for (char** e = environ; *e != nullptr; ++e) {
        env_text.emplace_back(*e);
    }
    for (const std::string& extra : extra_env) {
        const std::string name = extra.substr(0, extra.find('=') + 1);
        for (auto it = env_text.begin(); it != env_text.end();) {
            it = it->rfind(name, 0) == 0 ? env_text.erase(it) : it + 1;
        }
        env_text.push_back(extra);
    }
    std::vector<char*> env;
    for (std::string& text : env_text) {
        env.push_back(text.data());
    }
    env.push_back(nullptr);
    const int result = posix_spawn(&m_pid, args[0], &actions, nullptr, args.data(), env.data());
    posix_spawn_file_actions_destroy(&actions);
    close(pipe_fds[1]);
    if (input_fds[0] >= 0) {
        close(input_fds[0]);
    }
    if (result != 0) {
        m_pid = -1;
        close(pipe_fds[0]);
        if (input_fds[1] >= 0) {
            close(input_fds[1]);
        }
        return false;
    }
    m_out = pipe_fds[0];
    m_in = input_fds[1];
    return true;
}

bool ChildProcess::readLine(std::string* line, std::chrono::milliseconds deadline) {
    const auto until = std::chrono::steady_clock::now() + deadline;
    while (true) {
        const size_t newline = m_pending.find('\n');
        if (newline != std::string::npos) {
            *line = m_pending.substr(0, newline);
            m_pending.erase(0, newline + 1);
            m_lines.push_back(*line);
            return true;
        }
        if (m_out < 0) {
            return false;
        }
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            return false;
        }
        pollfd pfd{m_out, POLLIN, 0};
        if (poll(&pfd, 1, static_cast<int>(left.count())) <= 0) {
            continue;
        }
        char buffer[4096];
        const ssize_t got = read(m_out, buffer, sizeof(buffer));
        if (got <= 0) {
            close(m_out);
            m_out = -1;
            if (!m_pending.empty()) {
                *line = m_pending;
                m_pending.clear();
                m_lines.push_back(*line);
                return true;
            }
            return false;
        }
        m_pending.append(buffer, static_cast<size_t>(got));
    }
}

bool ChildProcess::readUntil(const std::string& prefix, std::string* line,
                             std::chrono::milliseconds deadline) {
    const auto until = std::chrono::steady_clock::now() + deadline;
    std::string got;
    while (readLine(&got, std::chrono::duration_cast<std::chrono::milliseconds>(
                              until - std::chrono::steady_clock::now()))) {
        if (got.rfind(prefix, 0) == 0) {
            *line = got;
            return true;
        }
    }
    return false;
}

void ChildProcess::signal(int signal_number) const {
    if (m_pid > 0) {
        kill(m_pid, signal_number);
    }
}

bool everyThreadStopped(pid_t pid) {
    const std::string tasks = "/proc/" + std::to_string(pid) + "/task";
    DIR* dir = opendir(tasks.c_str());
    if (dir == nullptr) {
        return false;
    }
    bool any = false;
    bool all = true;
    while (const dirent* entry = readdir(dir)) {
        if (entry->d_name[0] == '.') {
            continue;
        }
        std::ifstream in(tasks + "/" + entry->d_name + "/stat");
        std::string line;
        std::getline(in, line);
        // "tid (comm) S ...": the state follows the last ')'.
        const size_t close = line.rfind(')');
        any = true;
        all = all && close != std::string::npos && close + 2 < line.size() && line[close + 2] == 'T';
    }
    closedir(dir);
    return any && all;
}

bool ChildProcess::stop(std::chrono::milliseconds deadline) const {
    if (m_pid <= 0) {
        return false;
    }
    kill(m_pid, SIGSTOP);
    const auto until = std::chrono::steady_clock::now() + deadline;
    while (!everyThreadStopped(m_pid)) {
        if (std::chrono::steady_clock::now() >= until) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

bool ChildProcess::wait(std::chrono::milliseconds deadline, int* exit_code) {
    const auto until = std::chrono::steady_clock::now() + deadline;
    while (m_pid > 0) {
        int status = 0;
        const pid_t done = waitpid(m_pid, &status, WNOHANG);
        if (done == m_pid) {
            m_pid = -1;
            *exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            return true;
        }
        if (std::chrono::steady_clock::now() >= until) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return false;
}

}  // namespace VELTRANO::TestBridge
