#pragma once

// Runs the local web services (webservices.py) as a child process for C++ tests: HTTPS on 127.0.0.1 with
// ports of their choosing, stopped by pid when the object goes.

#include <ChildProcess.h>
#include <TestCa.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace veltrano::test {

/** One request as the service logged it; the access token appears only masked ("<token N>"). */
struct LoggedRequest {
    std::string method;
    std::string path;
    std::string query;
    std::vector<std::string> headers;
    std::string body;
};

class WebServicesProcess {
public:
    /**
     * Starts Debian's /usr/bin/python3 with webservices.py and `certificate`, and reads its first line
     * (ports and control key), waiting at most 30 s. `ca_cert_path` is what control() trusts. Throws
     * std::runtime_error when that python3 is missing or lacks the modules, or the line does not come.
     */
    WebServicesProcess(const TestCertificate& certificate, const std::string& ca_cert_path);

    uint16_t apiPort() const { return m_api_port; }
    /** "https://127.0.0.1:PORT", the base address of the REST service. */
    std::string apiBase() const { return "https://127.0.0.1:" + std::to_string(m_api_port); }

    /** The analytics event collector's port and base address (its control commands: "collector/..."). */
    uint16_t collectorPort() const { return m_collector_port; }
    std::string collectorBase() const { return "https://127.0.0.1:" + std::to_string(m_collector_port); }

    /** POSTs `json_body` to /control/<command>; the answer body. Throws unless HTTP 200. */
    std::string control(const std::string& command, const std::string& json_body = "{}") const;

    /** Issues `token` (control "token"); its number in the masked log is returned. */
    int issueToken(const std::string& token) const;
    void revokeToken(const std::string& token) const;
    /** Queues one answer for `path` (its JSON: status, body, headers, delay_s, drop, interim, count). */
    void queueAnswer(const std::string& answer_json) const;
    /** The requests received since the last clear(), oldest first. */
    std::vector<LoggedRequest> requests() const;
    /** Forgets the logged requests and the queued answers. */
    void clear() const;

private:
    std::unique_ptr<ChildProcess> m_child;
    std::string m_ca_cert_path;
    std::string m_control_key;
    uint16_t m_api_port = 0;
    uint16_t m_collector_port = 0;
};

/** Makes a test CA in `folder` and a server certificate for 127.0.0.1 from it. */
struct WebServicesTrust {
    explicit WebServicesTrust(const std::string& folder)
        : ca(folder, "VELTRANO Web Test CA"), server(ca.issue("localhost", {"127.0.0.1"})) {}
    TestCa ca;
    TestCertificate server;
};

}  // namespace veltrano::test
