#pragma once

#include <chrono>
#include <string>
#include <vector>

namespace veltrano::test {

/**
 * A child process (no shell) with its standard input on a pipe and its standard output and error on
 * another; ended with SIGTERM by pid and reaped when destroyed. `environment` entries ("NAME=value") are
 * added to this process's environment for the child.
 */
class ChildProcess {
public:
    explicit ChildProcess(const std::vector<std::string>& argv,
                          const std::vector<std::string>& environment = {});
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;
    ChildProcess(ChildProcess&&) = delete;
    ChildProcess& operator=(ChildProcess&&) = delete;

    /** Reads until the output holds `needle`, the child closes its output or the deadline passes. */
    bool waitForOutput(const std::string& needle,
                       std::chrono::milliseconds deadline = std::chrono::seconds(20));
    /** Reads what is there now without waiting. */
    void readAvailable();
    void writeLine(const std::string& line);
    const std::string& output() const { return m_output; }

private:
    int m_pid = -1;
    int m_out = -1;
    int m_in = -1;
    bool m_eof = false;
    std::string m_output;
};

}  // namespace veltrano::test
