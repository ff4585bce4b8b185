/*
 * Spawns a Node server as a child process, learns its port and control key from one JSON line on
 * its stdout, and later sends control requests to it over HTTPS. The constructor ties the child to
 * two pipes: stdout is read once and closed, while the write end of stdin stays open for as long
 * as the child should live. The port and key from that line feed every control request, so these
 * work only after construction. Stopping closes stdin, signals the child and reaps it, and the
 * destructor repeats that harmlessly.
 */
#include "RoomServiceProcess.h"

#include <ControlPost.h>

#include <picojson.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <exception>
#include <sched.h>
#include <stdexcept>
#include <thread>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace veltrano::test {

std::string roomServiceFolder() {
    return VELTRANO_ROOMSERVICE_DIR;
}

namespace {

// Reads one line from `fd` before `deadline`; false on end of file or time-out.
bool readLine(int fd, std::string& line, std::chrono::steady_clock::time_point deadline) {
    line.clear();
    while (true) {
        // The cast drops fractions: with 0.4 ms left the count is 0 and the read gives up. A zero
        // or negative value must not reach poll, where a negative time-out means waiting forever.
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            return false;
        }
        pollfd entry{fd, POLLIN, 0};
        const int ready = poll(&entry, 1, static_cast<int>(left.count()));
        if (ready < 0 && errno == EINTR) {
            continue;
        }
        if (ready <= 0) {
            return false;
        }
        // Reading single bytes, each after poll reports data, keeps the read from blocking past
        // the deadline and takes nothing beyond the newline.
        char c = 0;
        const ssize_t got = read(fd, &c, 1);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got <= 0) {
            return false;
        }
        if (c == '\n') {
            return true;
        }
        line.push_back(c);
    }
}

}  // namespace

RoomServiceProcess::RoomServiceProcess(const TestCertificate& certificate,
                                       const std::vector<std::string>& extra_args,
                                       const RoomServiceLaunch& launch)
    : m_address(launch.address), m_control_netns(launch.control_netns) {
    int pipe_fds[2];
    if (pipe2(pipe_fds, O_CLOEXEC) != 0) {
        throw std::runtime_error("pipe failed");
    }
    int stdin_fds[2];
    // Close-on-exec keeps the write end out of the child and of other spawned programs; a copy
    // held there would keep end of file from ever arriving. The dup2 actions below clear the flag
    // on the child's own stdin and stdout.
    if (pipe2(stdin_fds, O_CLOEXEC) != 0) {
        close(pipe_fds[0]);
        close(pipe_fds[1]);
        throw std::runtime_error("pipe failed");
    }
    // The service ends when this end closes: also when the test process dies without stopping it.
    m_stdin_fd = stdin_fds[1];
    std::vector<std::string> args = launch.prefix;
    const std::vector<std::string> service = {"node",
                                              roomServiceFolder() + "/server.js",
                                              "--cert",
                                              certificate.cert_path,
                                              "--key",
                                              certificate.key_path,
                                              "--host",
                                              launch.address,
                                              "--exit-with-stdin",
                                              "1"};
    args.insert(args.end(), service.begin(), service.end());
    args.insert(args.end(), extra_args.begin(), extra_args.end());
    std::vector<char*> argv;
    // The pointers refer into the strings of args, so args must not change until the spawn is
    // done.
    for (std::string& arg : args) {
        argv.push_back(arg.data());
    }
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipe_fds[1], STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, stdin_fds[0], STDIN_FILENO);
    const int spawned = posix_spawnp(&m_pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // The parent's copy of the write end has to go, or readLine would wait out its 30 s instead of
    // seeing end of file when the child dies early.
    close(pipe_fds[1]);
    close(stdin_fds[0]);
    // posix_spawnp returns the error number instead of setting errno. The destructor does not run
    // when a constructor throws, so the descriptors are released here.
    if (spawned != 0) {
        close(pipe_fds[0]);
        close(m_stdin_fd);
        m_stdin_fd = -1;
        m_pid = -1;
        throw std::runtime_error("cannot start " + args[0] + ": " + std::strerror(spawned));
    }
    std::string first;
    const bool got =
        readLine(pipe_fds[0], first, std::chrono::steady_clock::now() + std::chrono::seconds(30));
    close(pipe_fds[0]);  // nothing else comes on stdout; a later write gets EPIPE, which node ignores
    picojson::value announced;
    // The object check comes before the lookups, which need an object; an absent key yields a null
    // value and fails its type test.
    if (!got || !picojson::parse(announced, first).empty() || !announced.is<picojson::object>() ||
        !announced.get("port").is<int64_t>() || !announced.get("controlKey").is<std::string>()) {
        stop();
        throw std::runtime_error("room service did not announce its port: '" + first + "'");
    }
    m_port = static_cast<uint16_t>(announced.get("port").get<int64_t>());
    m_control_key = announced.get("controlKey").get<std::string>();
}

RoomServiceProcess::~RoomServiceProcess() {
    stop();
}

bool RoomServiceProcess::stop() {
    if (m_stdin_fd >= 0) {
        close(m_stdin_fd);
        m_stdin_fd = -1;
    }
    // Also guards kill, since a pid of -1 would signal every process the caller may signal.
    if (m_pid <= 0) {
        return true;
    }
    // A service that does not end on SIGTERM within the deadline is killed: a test never hangs on it.
    kill(m_pid, SIGTERM);
    int status = 0;
    pid_t done = 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < deadline) {
        done = waitpid(m_pid, &status, WNOHANG);
        // Zero means the child still runs, and an interrupted wait is retried; a reaped pid or
        // another error ends the loop.
        if (done != 0 && !(done < 0 && errno == EINTR)) {
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    if (done == 0) {
        kill(m_pid, SIGKILL);
        do {
            done = waitpid(m_pid, &status, 0);
        } while (done < 0 && errno == EINTR);
    }
    m_pid = -1;
    // True also after SIGKILL; false when waitpid failed.
    return done > 0;
}

std::string RoomServiceProcess::control(const std::string& command, const std::string& json_body) const {
    if (m_control_netns.empty()) {
        return controlHere(command, json_body);
    }
    // A thread's network namespace is its own: a helper thread joins the service's and makes the request.
    std::string answer;
    // An exception leaving the thread function would terminate the program, so it is carried over
    // and rethrown after the join.
    std::exception_ptr failure;
    std::thread inside([&] {
        try {
            const std::string path = "/run/netns/" + m_control_netns;
            const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
            if (fd < 0 || setns(fd, CLONE_NEWNET) != 0) {
                // The text is taken before close, which may overwrite errno.
                const std::string why = std::strerror(errno);
                if (fd >= 0) {
                    close(fd);
                }
                throw std::runtime_error("control " + command + ": cannot enter " + path + ": " + why);
            }
            close(fd);
            answer = controlHere(command, json_body);
        } catch (...) {
            failure = std::current_exception();
        }
    });
    // The lambda works on this function's locals by reference, so the join must precede any use of
    // them or return.
    inside.join();
    if (failure) {
        std::rethrow_exception(failure);
    }
    return answer;
}

std::string RoomServiceProcess::controlHere(const std::string& command, const std::string& json_body) const {
    return controlPost("https://" + host() + "/control/" + command, "x-control-key: " + m_control_key,
                       json_body, m_ca_cert_path, command);
}

}  // namespace veltrano::test
