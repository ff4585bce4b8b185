#pragma once
// The member-ID service of the local web services for C++ tests, started once per test program: a
// deployment file trusts the run's test CA and names the test client, its secret and the service as the
// web service's default base address; the helpers play the browser of a login.

#include <DeploymentParams.h>
#include <LoginBrowser.h>
#include <TempFolder.h>
#include <WebServicesProcess.h>

#include <gtest/gtest.h>
#include <picojson.h>

#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace veltrano_test {

inline constexpr const char* kClientId = "veltrano-test-client";

/** The member-ID service of the local web services, trusted and configured through one deployment file. */
class MemberIdService {
public:
    static MemberIdService& shared() {
        static MemberIdService service;
        return service;
    }
    veltrano::test::WebServicesProcess& process() { return *m_process; }
    std::string base() const { return m_process->apiBase(); }
    std::string control(const std::string& command, const std::string& body = "{}") {
        return m_process->control("member-id/" + command, body);
    }
    /** The requests of one endpoint path since the last clear. */
    std::vector<veltrano::test::LoggedRequest> requestsTo(const std::string& path) const {
        std::vector<veltrano::test::LoggedRequest> out;
        for (auto& request : m_process->requests()) {
            if (request.path == path) {
                out.push_back(request);
            }
        }
        return out;
    }
    /**
     * Rewrites the deployment file: the test CA's trust, the test client of the production environment,
     * the service as the default base, the Korean inquiry page, and `extra_members` (JSON members or "").
     */
    void deploy(const std::string& extra_members) {
        const std::string path = m_folder.file("deployment.json");
        std::ofstream(path, std::ios::trunc)
            << "{\"trusted_CAs\":" << picojson::value(m_trust.ca.certPath()).serialize()
            << ",\"api_client_id_prod\":\"" << kClientId << "\",\"api_client_secret_prod\":\"s3cret&x=1\""
            << ",\"web_api_default_base_uri\":" << picojson::value(m_process->apiBase()).serialize()
            << ",\"member_id_kr_inquiry_uri\":\"https://help.example/kr\""
            << (extra_members.empty() ? "" : "," + extra_members) << "}";
        qlconstparam::setDeploymentFile(path);
        control("deployment", "{\"path\":" + picojson::value(path).serialize() + "}");
    }
    std::string deploymentPath() const { return m_folder.file("deployment.json"); }

    void reset() {
        m_process->clear();
        control("clear");
        control("next-user", R"({"user_id": "user-1", "new_user": false})");
    }

private:
    MemberIdService() : m_folder("qllogin"), m_trust(m_folder.path().string()) {
        m_process =
            std::make_unique<veltrano::test::WebServicesProcess>(m_trust.server, m_trust.ca.certPath());
        deploy("");
    }
    TempFolder m_folder;
    veltrano::test::WebServicesTrust m_trust;
    std::unique_ptr<veltrano::test::WebServicesProcess> m_process;
};

/** Plays the browser: GETs the authorize address and answers the 302's "Location". */
inline std::string browse(const std::string& authorize) {
    std::string location;
    EXPECT_EQ(-302, followAuthorize(authorize, &location));  // never the address: it carries the state
    EXPECT_FALSE(location.empty()) << "no Location";
    return location;
}

}  // namespace veltrano_test
