#pragma once

// A child process for tests: started with posix_spawn, its standard output read line by line through a
// pipe, stopped by its pid. The destructor kills (SIGKILL) and reaps a child that still runs.

#include <sys/types.h>

#include <chrono>
#include <string>
#include <vector>

namespace VELTRANO::TestBridge {

/** Whether every thread of process `pid` is stopped (state T in each /proc/<pid>/task/<tid>/stat). */
bool everyThreadStopped(pid_t pid);

class ChildProcess final {
public:
    ChildProcess() = default;
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;
    ChildProcess(ChildProcess&&) = delete;
    ChildProcess& operator=(ChildProcess&&) = delete;

    /** Starts `argv[0]` (a path) with `argv` and the environment plus `extra_env` ("NAME=value");
     *  standard error goes to `stderr_path` when not empty. False when it cannot be started. */
    bool start(const std::vector<std::string>& argv, const std::vector<std::string>& extra_env = {},
               const std::string& stderr_path = {});

    /** Gives the next start a pipe as standard input (otherwise /dev/null), for writeLine. */
    void feedInput() { m_feeds_input = true; }
    /** Writes `line` and a newline to the child's standard input; false without a pipe or on failure. */
    bool writeLine(const std::string& line);
    /** Closes the child's standard input (it reads its end). */
    void closeInput();

    /** Reads the next line of standard output (without the newline); false at its end or deadline. */
    bool readLine(std::string* line, std::chrono::milliseconds deadline);
    /** Reads lines until one starts with `prefix`; false at the end or deadline. */
    bool readUntil(const std::string& prefix, std::string* line, std::chrono::milliseconds deadline);
    /** Everything read so far. */
    const std::vector<std::string>& lines() const { return m_lines; }

    /** Sends `signal` to the child. */
    void signal(int signal_number) const;
    /** Holds the child (SIGSTOP) and returns once every thread of it is stopped (true), or false after
     *  `deadline`. A signal stops a process only as its threads next run, which a loaded machine may put
     *  off: until then the child still works. */
    bool stop(std::chrono::milliseconds deadline) const;
    /** Waits for the end, up to `deadline`; true with *exit_code (128 + signal for a signal). */
    bool wait(std::chrono::milliseconds deadline, int* exit_code);
    pid_t pid() const { return m_pid; }

private:
    pid_t m_pid = -1;
    int m_out = -1;
    int m_in = -1;
    bool m_feeds_input = false;
    std::string m_pending;
    std::vector<std::string> m_lines;
};

}  // namespace VELTRANO::TestBridge
