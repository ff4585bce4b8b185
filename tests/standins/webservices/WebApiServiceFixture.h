#pragma once
// The local web services for the web client's tests, started once per test program, trusted through a
// deployment file of the run's test CA.

#include <DeploymentParams.h>
#include <TempFolder.h>
#include <WebServicesProcess.h>

#include <picojson.h>

#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace veltrano_test {

class WebApiService {
public:
    static WebApiService& shared() {
        static WebApiService service;
        return service;
    }

    veltrano::test::WebServicesProcess& process() { return *m_process; }
    std::string base() const { return m_process->apiBase(); }

    /** The request lines a call wrote itself: without the lines libcurl adds (host, accept, length). */
    static std::vector<std::string> ownLines(const veltrano::test::LoggedRequest& request) {
        std::vector<std::string> out;
        for (const std::string& line : request.headers) {
            if (line.rfind("Host:", 0) != 0 && line.rfind("Accept:", 0) != 0 &&
                line.rfind("Content-Length:", 0) != 0) {
                out.push_back(line);
            }
        }
        return out;
    }

    /** Rewrites the deployment file: the test CA's trust plus `extra_members` (JSON members, or ""). */
    void deploy(const std::string& extra_members) {
        const std::string path = m_folder.file("deployment.json");
        std::ofstream(path, std::ios::trunc)
            << "{\"trusted_CAs\":" + picojson::value(m_trust.ca.certPath()).serialize() +
                   (extra_members.empty() ? "" : "," + extra_members) + "}";
        qlconstparam::setDeploymentFile(path);
    }

private:
    WebApiService() : m_folder("webapi"), m_trust(m_folder.path().string()) {
        m_process =
            std::make_unique<veltrano::test::WebServicesProcess>(m_trust.server, m_trust.ca.certPath());
        deploy("");
    }

    TempFolder m_folder;
    veltrano::test::WebServicesTrust m_trust;
    std::unique_ptr<veltrano::test::WebServicesProcess> m_process;
};

}  // namespace veltrano_test
