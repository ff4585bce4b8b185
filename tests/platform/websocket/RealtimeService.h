#pragma once

// The local room service with its real-time endpoint for the WebSocket tests: a test CA made for this run,
// a server certificate for "localhost" and 127.0.0.1, the CA trusted through the deployment parameter
// "trusted_CAs", and a short ka interval. Stopped by pid when the object goes.

#include <DeploymentParams.h>
#include <RoomServiceProcess.h>
#include <TempFolder.h>
#include <TestCa.h>

#include <picojson.h>

#include <fstream>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace veltrano_test {

class RealtimeService {
public:
    struct Options {
        std::string certificateName = "localhost";
        std::vector<std::string> ipSans = {"127.0.0.1"};
        bool isCaTrusted = true;
        std::string kaMs = "300";
    };

    RealtimeService() : RealtimeService(Options{}) {}

    explicit RealtimeService(const Options& options)
        : m_folder("veltrano-realtime"),
          m_ca(m_folder.path().string()),
          m_certificate(m_ca.issue(options.certificateName, options.ipSans)) {
        const std::string deployment = m_folder.file("deployment.json");
        std::ofstream file(deployment);
        file << "{\"trusted_CAs\":" << picojson::value(options.isCaTrusted ? m_ca.certPath() : "").serialize()
             << "}";
        file.close();
        qlconstparam::setDeploymentFile(deployment);
        m_process = std::make_unique<veltrano::test::RoomServiceProcess>(
            m_certificate, std::vector<std::string>{"--ka-ms", options.kaMs});
        m_process->setControlTrust(m_ca.certPath());
    }
    ~RealtimeService() {
        m_process.reset();
        qlconstparam::setDeploymentFile("");
    }
    RealtimeService(const RealtimeService&) = delete;
    RealtimeService& operator=(const RealtimeService&) = delete;

    std::string realtimeUrl() const {
        return "wss://127.0.0.1:" + std::to_string(m_process->port()) + "/graphql/realtime";
    }
    uint16_t port() const { return m_process->port(); }

    /** The control command's answer, parsed; throws when the service refused it. */
    picojson::value control(const std::string& command, const std::string& body = "{}") const {
        picojson::value answer;
        const std::string error = picojson::parse(answer, m_process->control(command, body));
        if (!error.empty()) {
            throw std::runtime_error("control answer is not JSON: " + error);
        }
        return answer;
    }

    void addToken(const std::string& token, const std::string& userId) const {
        picojson::object body;
        body["token"] = picojson::value(token);
        body["userId"] = picojson::value(userId);
        control("addToken", picojson::value(body).serialize());
    }

    /** The service's open real-time connections (decoded header, frames received, subscriptions). */
    picojson::array connections() const {
        return control("realtimeConnections").get("connections").get<picojson::array>();
    }

private:
    TempFolder m_folder;
    veltrano::test::TestCa m_ca;
    veltrano::test::TestCertificate m_certificate;
    std::unique_ptr<veltrano::test::RoomServiceProcess> m_process;
};

}  // namespace veltrano_test
