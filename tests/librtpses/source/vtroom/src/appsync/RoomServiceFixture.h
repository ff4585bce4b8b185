#pragma once

// One local room service per test suite, with a test CA made for the run and trusted through the
// deployment parameter "trusted_CAs".

#include <DeploymentParams.h>
#include <RoomServiceProcess.h>
#include <TempFolder.h>
#include <TestCa.h>

#include <picojson.h>

#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <string>

namespace veltrano_test {

class RoomServiceEnvironment {
public:
    RoomServiceEnvironment() : m_folder("appsync-service") {
        m_ca = std::make_unique<veltrano::test::TestCa>(m_folder.path().string());
        m_certificate = m_ca->issue("localhost", {"127.0.0.1"});
        m_service = std::make_unique<veltrano::test::RoomServiceProcess>(m_certificate);
        m_service->setControlTrust(m_ca->certPath());
        trustTestCa();
    }
    ~RoomServiceEnvironment() { qlconstparam::setDeploymentFile(""); }
    RoomServiceEnvironment(const RoomServiceEnvironment&) = delete;
    RoomServiceEnvironment& operator=(const RoomServiceEnvironment&) = delete;

    /** Deployment parameters that trust the run's test CA. */
    void trustTestCa() {
        writeDeployment("{\"trusted_CAs\":" + picojson::value(m_ca->certPath()).serialize() + "}");
    }

    /** Deployment parameters without an extra CA: only the system's roots. */
    void trustSystemOnly() { writeDeployment("{}"); }

    veltrano::test::RoomServiceProcess& service() { return *m_service; }
    const veltrano::test::TestCa& ca() const { return *m_ca; }
    const TempFolder& folder() const { return m_folder; }
    std::string endpoint() const { return "https://" + m_service->host() + "/graphql"; }

    std::string control(const std::string& command, const std::string& body = "{}") {
        return m_service->control(command, body);
    }

    /** Every GraphQL request the service received since the last clearRequests. */
    picojson::array requests() {
        picojson::value answer;
        const std::string text = control("requests");
        EXPECT_EQ(picojson::parse(answer, text), "");
        return answer.get("requests").get<picojson::array>();
    }

private:
    void writeDeployment(const std::string& json) {
        const std::string path = m_folder.file("deployment.json");
        std::ofstream(path, std::ios::trunc) << json;
        qlconstparam::setDeploymentFile(path);
    }

    TempFolder m_folder;
    std::unique_ptr<veltrano::test::TestCa> m_ca;
    veltrano::test::TestCertificate m_certificate;
    std::unique_ptr<veltrano::test::RoomServiceProcess> m_service;
};

}  // namespace veltrano_test
