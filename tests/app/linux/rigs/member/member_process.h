/*
 * Runs a program as a child through fork and execvp and lets a test follow it by the files it
 * writes. The constructor starts the child at once, and the output is read anew from the files on
 * each call, during the run or after it. The methods share m_reaped: waitFor sets it when it
 * collects the child, and from then on signal and the destructor leave the pid alone.
 */
#pragma once
/* Child processes of the room tests: started with their output in files, signalled and reaped by pid. */

#include <chrono>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

namespace veltrano_test {

class MemberProcess {
public:
    /** Starts `argv` with standard output into `out_path` and standard error into `err_path`. */
    MemberProcess(const std::vector<std::string>& argv, const std::string& out_path,
                  const std::string& err_path)
        : m_out_path(out_path), m_err_path(err_path) {
        std::vector<char*> args;
        for (const std::string& arg : argv) {
            args.push_back(const_cast<char*>(arg.c_str()));
        }
        // execvp needs a null pointer at the end. The other pointers lead into argv, which
        // outlives the call.
        args.push_back(nullptr);
        m_pid = fork();
        if (m_pid == 0) {
            const int out = open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            const int err = open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            const int none = open("/dev/null", O_RDONLY);
            if (out < 0 || err < 0 || none < 0) {
                // _exit skips the exit handlers and stream buffers copied from the test process,
                // which must not run twice.
                _exit(127);
            }
            dup2(none, 0);
            dup2(out, 1);
            dup2(err, 2);
            execvp(args[0], args.data());
            _exit(127);
        }
    }
    ~MemberProcess() {
        if (isRunning()) {
            kill(m_pid, SIGKILL);
            (void)waitFor(std::chrono::seconds(10));
        }
    }
    MemberProcess(const MemberProcess&) = delete;
    MemberProcess& operator=(const MemberProcess&) = delete;

    pid_t pid() const { return m_pid; }
    // Means started and not yet collected by waitFor. Until then the system keeps the pid
    // reserved, so a signal cannot reach an unrelated process.
    bool isRunning() const { return m_pid > 0 && !m_reaped; }

    std::string output() const { return readAll(m_out_path); }
    std::string errorOutput() const { return readAll(m_err_path); }

    static std::string readAll(const std::string& path) {
        std::ifstream in(path);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }

    void signal(int number) const {
        if (isRunning()) {
            kill(m_pid, number);
        }
    }

    /** Reaps the child when it ends before the deadline; its exit status, or -1 (still running or not a
     *  normal exit). */
    int waitFor(std::chrono::milliseconds deadline) {
        const auto until = std::chrono::steady_clock::now() + deadline;
        while (isRunning()) {
            int status = 0;
            const pid_t done = waitpid(m_pid, &status, WNOHANG);
            if (done == m_pid) {
                m_reaped = true;
                m_status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
                break;
            }
            // Tested after waitpid, so even a deadline of zero looks once.
            if (std::chrono::steady_clock::now() >= until) {
                return -1;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return m_status;
    }

private:
    pid_t m_pid = -1;
    bool m_reaped = false;
    int m_status = -1;
    std::string m_out_path;
    std::string m_err_path;
};

}  // namespace veltrano_test
