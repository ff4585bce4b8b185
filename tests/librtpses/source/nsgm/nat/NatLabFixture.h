#pragma once
// The NAT lab of the member-connection tests: the namespace topology, a test CA with the rendezvous
// stand-in's certificate, the deployment file every process reads, the stand-ins on the public network
// and the member processes, with the line protocol of the member program.

#include <ChildProcess.h>
#include <NatTopology.h>
#include <NetnsTestSkip.h>
#include <TempFolder.h>
#include <TestCa.h>

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

namespace nat_test {

inline const std::string kServerName = "rendezvous.test";
inline constexpr uint16_t kRendezvousPort = 7274;
inline constexpr uint16_t kPortCheckPort = 7275;
inline const std::vector<std::string> kMemberTexts = {"member-a", "member-b"};

/** The rest of the first line of `output` that starts with `key` and a space; empty when none. */
std::string lineAfter(const std::string& output, const std::string& key);
/** How many lines of `output` start with `key` and a space. */
size_t countLines(const std::string& output, const std::string& key);

/** The certificates and the deployment file (trust, port-check keys), made once per test. */
class LabFiles {
public:
    LabFiles();
    const std::string& deploymentFile() const { return m_deployment; }
    const veltrano::test::TestCertificate& serverCert() const { return m_server; }
    /** A folder for one member's internal log. */
    std::string logFolder(const std::string& member) const;

private:
    veltrano_test::TempFolder m_folder{"nat-lab"};
    std::unique_ptr<veltrano::test::TestCa> m_ca;
    veltrano::test::TestCertificate m_server;
    std::string m_deployment;
};

class NatLabFixture : public ::testing::Test {
protected:
    /** Builds the topology (throws on a failed step). */
    void build(const veltrano::test::NatTopologyConfig& config);
    /** The rendezvous stand-in at 198.51.100.1:7274 and the port checks at .1:7275 and .2:7275. */
    void startStandins();
    /** A member program in the namespace of `side` with these arguments (besides texts and files). */
    veltrano::test::ChildProcess& startMember(int side, const std::vector<std::string>& args);
    /** Arguments for a member connection through the manager. */
    static std::vector<std::string> managerArgs(bool ipv6_ext);

    /**
     * The hand-over on both members once they printed their "export" line: fingerprints passed across,
     * DTLS-SRTP, 500 counted SRTP packets each way. Returns the packets each side received.
     */
    std::pair<int, int> handOver();

    /** The last lines of a member's internal log, for failure messages. */
    std::string logTail(int side, size_t lines = 80) const;

    std::unique_ptr<LabFiles> m_files;
    std::unique_ptr<veltrano::test::NatTopology> m_lab;
    std::unique_ptr<veltrano::test::ChildProcess> m_rendezvous;
    std::vector<std::unique_ptr<veltrano::test::ChildProcess>> m_portchecks;
    std::vector<std::unique_ptr<veltrano::test::ChildProcess>> m_members;

    void TearDown() override;
};

}  // namespace nat_test
