#pragma once

// Runs the local room service (server.js) as a child process for C++ tests: HTTPS on 127.0.0.1 (or an
// address of a network namespace it is started in) with a port of its choosing, stopped by pid when the
// object goes.

#include <TestCa.h>

#include <cstdint>
#include <string>
#include <sys/types.h>
#include <vector>

namespace veltrano::test {

/** Where the service runs: by default on 127.0.0.1 of the test's own network. */
struct RoomServiceLaunch {
    std::vector<std::string> prefix;  // the command line is started through this (ip netns exec NAME)
    std::string address = "127.0.0.1";
    std::string control_netns;  // the named namespace control() connects from; empty: the test's own
};

class RoomServiceProcess {
public:
    /**
     * Starts `node server.js --cert ... --key ...` plus `extra_args` and reads its first line (port and
     * control key), waiting at most 30 s. Throws std::runtime_error when node cannot start or the line
     * does not come; the child is then stopped.
     */
    explicit RoomServiceProcess(const TestCertificate& certificate,
                                const std::vector<std::string>& extra_args = {},
                                const RoomServiceLaunch& launch = {});
    ~RoomServiceProcess();
    RoomServiceProcess(const RoomServiceProcess&) = delete;
    RoomServiceProcess& operator=(const RoomServiceProcess&) = delete;
    RoomServiceProcess(RoomServiceProcess&&) = delete;
    RoomServiceProcess& operator=(RoomServiceProcess&&) = delete;

    uint16_t port() const { return m_port; }
    const std::string& controlKey() const { return m_control_key; }
    pid_t pid() const { return m_pid; }

    /** "ADDRESS:PORT" (127.0.0.1 unless launched elsewhere), the host part of the service's endpoints. */
    std::string host() const { return m_address + ":" + std::to_string(m_port); }

    /**
     * POSTs `json_body` to /control/<command> with the control key, trusting `ca_cert_path`, and returns
     * the answer body. Throws std::runtime_error unless the answer is HTTP 200.
     */
    std::string control(const std::string& command, const std::string& json_body) const;

    /** The CA certificate that control() trusts; by default none, so set it before control(). */
    void setControlTrust(const std::string& ca_cert_path) { m_ca_cert_path = ca_cert_path; }

    /** Sends SIGTERM and reaps the child; true when it ended. Called by the destructor. */
    bool stop();

private:
    std::string controlHere(const std::string& command, const std::string& json_body) const;

    pid_t m_pid = -1;
    int m_stdin_fd = -1;
    uint16_t m_port = 0;
    std::string m_control_key;
    std::string m_ca_cert_path;
    std::string m_address;
    std::string m_control_netns;
};

/** The folder holding server.js. */
std::string roomServiceFolder();

}  // namespace veltrano::test
