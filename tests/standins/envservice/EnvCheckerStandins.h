/*
 * Gives a test one object that builds the whole surroundings of the checker and keeps both sides
 * in agreement. The constructor makes a certificate, starts the env service with it and writes the
 * resulting addresses and secrets to a JSON file, which it names as the process-wide deployment
 * file. Each later change of a setting rewrites that file. The port-check servers start only on
 * request and use the same secrets; their answer hooks note the sender ports under a mutex, where
 * the test thread reads them.
 */
#pragma once
// Everything the environment checker talks to, on loopback: a test CA made with the openssl program,
// the HTTPS env service on 127.0.0.1 and [::1], and (on request) the two port-check servers on
// 127.0.0.1:7275 and 127.0.0.2:7275 with test keys; plus the deployment settings file that points the
// checker at them and trusts the CA. Tests that start the port-check servers hold the fixed-port lock.

#include "EnvServiceStandin.h"

#include <DeploymentParams.h>
#include <PortCheckRules.h>
#include <PortCheckStandin.h>
#include <TempFolder.h>
#include <TestCa.h>

#include <botan/hex.h>

#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace veltrano::standin {

class EnvCheckerStandins {
public:
    static constexpr const char* kRequestSecret = "env-test-request-secret";
    static constexpr const char* kAddressSecret = "env-test-address-secret";
    // 64 hex digits for a key of 32 bytes. The checker gets this text through the settings file,
    // the port-check servers get the decoded bytes.
    static constexpr const char* kResponseSecretHex =
        "000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f";

    EnvCheckerStandins()
        : m_folder("envchecker"),
          m_ca(m_folder.path().string()),
          m_certificate(m_ca.issue("localhost", {"127.0.0.1", "::1"})),
          m_service(EnvServiceConfig{m_certificate.cert_path, m_certificate.key_path}) {
        // The URLs are asked of the running service, so it has to be built before this map is
        // filled.
        m_settings = {
            {"trusted_CAs", m_ca.certPath()},
            {"request_secret", kRequestSecret},
            {"request_secret__for_GIP", kAddressSecret},
            {"response_secret", kResponseSecretHex},
            {"portcheck_server_1", "127.0.0.1"},
            {"portcheck_server_2", "127.0.0.2"},
            {"envchecker_rs4_uri", m_service.url(EnvFamily::kIPv4, "/")},
            {"envchecker_rs6_uri", m_service.url(EnvFamily::kIPv6, "/")},
            {"envchecker_linests_uri", m_service.url(EnvFamily::kIPv4, "/calc_condition")},
            {"envchecker_linests_prm_uri",
             m_service.url(EnvFamily::kIPv4, "/comm/static/calc_parameters.json")},
            {"envchecker_upnp_dst", "127.0.0.1"},
        };
        writeSettings();
    }
    // The deployment file is a setting of the whole process, so it is reset before the folder that
    // holds the file goes.
    ~EnvCheckerStandins() { qlconstparam::setDeploymentFile(""); }
    EnvCheckerStandins(const EnvCheckerStandins&) = delete;
    EnvCheckerStandins& operator=(const EnvCheckerStandins&) = delete;

    EnvServiceStandin& service() { return m_service; }
    veltrano_test::TempFolder& folder() { return m_folder; }
    veltrano::test::TestCa& ca() { return m_ca; }

    /** Changes one deployment setting (and rewrites the file). */
    void set(const std::string& name, const std::string& value) {
        // Adds the name if it is new and replaces its value otherwise; there is no way here to
        // take a name out again.
        m_settings[name] = value;
        writeSettings();
    }

    /**
     * Starts the port-check servers 1 (127.0.0.1:7275) and 2 (127.0.0.2:7275) answering by the rules.
     * Each records the sender ports it saw.
     */
    void startPortCheckServers(const PortRule& rule1, const PortRule& rule2) {
        // Old servers have to go first, because the new ones use the same two addresses and the
        // same fixed port.
        m_portcheck.clear();
        m_portcheck.push_back(startServer("127.0.0.1", rule1, 0));
        m_portcheck.push_back(startServer("127.0.0.2", rule2, 1));
    }
    void stopPortCheckServers() { m_portcheck.clear(); }

    /** The sender ports server 1 or 2 saw, in order. */
    std::vector<std::uint16_t> seenPorts(int server) const {
        // The server number is 1 or 2 and maps to index 0 or 1. The lists outlive
        // stopPortCheckServers, so they can be read after the servers have stopped; the next start
        // empties them.
        std::lock_guard<std::mutex> lock(m_seen_mutex);
        return m_seen[server - 1];
    }

private:
    void writeSettings() {
        const std::string path = m_folder.file("deployment.json");
        std::ofstream out(path, std::ios::trunc);
        out << "{";
        bool first = true;
        for (const auto& [name, value] : m_settings) {
            // Names and values are written as they are, without JSON escaping, so they must not
            // contain quotes or backslashes.
            out << (first ? "" : ",") << "\"" << name << "\":\"" << value << "\"";
            first = false;
        }
        out << "}";
        // Closed before the path is handed over, so that a reader finds the complete text and not
        // a part still in the buffer.
        out.close();
        qlconstparam::setDeploymentFile(path);
    }

    std::unique_ptr<PortCheckStandin> startServer(const std::string& address, const PortRule& rule,
                                                  int index) {
        PortCheckConfig config;
        config.address = address;
        config.port = 7275;
        config.request_keys = {kRequestSecret, kAddressSecret};
        // Goes with request_keys by position: the first name belongs to the first key.
        config.request_key_names = {"request_secret", "request_secret__for_GIP"};
        const std::vector<std::uint8_t> key = Botan::hex_decode(kResponseSecretHex);
        std::copy(key.begin(), key.end(), config.answer_key.begin());
        const PortCheckAnswerHook by_rule = portRuleHook(rule);
        {
            // Emptied before the server exists, so no port it sees can be lost.
            std::lock_guard<std::mutex> lock(m_seen_mutex);
            m_seen[index].clear();
        }
        // The rule is captured by value because the hook is used long after this function has
        // returned. The lock covers only the note of the port; the rule runs outside it.
        config.answer_hook = [this, by_rule, index](const PortCheckRequest& request) {
            {
                std::lock_guard<std::mutex> lock(m_seen_mutex);
                m_seen[index].push_back(request.port);
            }
            return by_rule(request);
        };
        return std::make_unique<PortCheckStandin>(config);
    }

    // The first four members are built in this order, each from the one before it: the CA in the
    // folder, the certificate from the CA, the service with the certificate. Moving one would use
    // a member that is not built yet.
    veltrano_test::TempFolder m_folder;
    veltrano::test::TestCa m_ca;
    veltrano::test::TestCertificate m_certificate;
    EnvServiceStandin m_service;
    std::map<std::string, std::string> m_settings;
    std::vector<std::unique_ptr<PortCheckStandin>> m_portcheck;
    mutable std::mutex m_seen_mutex;
    std::vector<std::uint16_t> m_seen[2];
};

}  // namespace veltrano::standin
