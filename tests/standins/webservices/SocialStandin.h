#pragma once

// Runs the local web services' "social" listener (social.py on Debian's python3) as a child process
// for C++ tests: HTTPS on 127.0.0.1 with a port of its choosing, stopped by pid when the object goes.

#include <ChildProcess.h>
#include <TestCa.h>

#include <cstdint>
#include <memory>
#include <string>

namespace veltrano::test {

class SocialStandin {
public:
    /**
     * Starts the listener with `certificate` and reads its first line (port and control key), waiting
     * at most 30 s. Throws std::runtime_error when it does not come; the child is then stopped.
     * `ca_cert_path` is the CA that control() trusts.
     */
    SocialStandin(const TestCertificate& certificate, const std::string& ca_cert_path);

    uint16_t port() const { return m_port; }
    /** "https://127.0.0.1:PORT". */
    std::string origin() const { return "https://127.0.0.1:" + std::to_string(m_port); }

    /**
     * POSTs `json_body` to /control/<command> with the control key and returns the answer body. Throws
     * std::runtime_error unless the answer is HTTP 200.
     */
    std::string control(const std::string& command, const std::string& json_body) const;

private:
    std::unique_ptr<ChildProcess> m_child;
    std::string m_ca_cert_path;
    std::string m_control_key;
    uint16_t m_port = 0;
};

}  // namespace veltrano::test
