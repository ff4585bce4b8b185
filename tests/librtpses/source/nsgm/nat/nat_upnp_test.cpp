// Port mapping through a real gateway: miniupnpd in NAT A's namespace (external interface "wan",
// listening on the LAN), with nftables chains of its own made there. Both routers allocate random
// ports, which defeats punching; with UPnP on at A the member connection goes through A's mapping, once
// over UPnP IGD and once with only NAT-PMP. Everything stays inside the test's namespaces.
#include "NatLabFixture.h"

#include <ChildProcess.h>
#include <NatTopology.h>
#include <NetnsTestSkip.h>
#include <TempFolder.h>

#include <gtest/gtest.h>

#include <unistd.h>

#include <fstream>
#include <sstream>
#include <string>
#include <thread>

namespace nat_test {
namespace {

using veltrano::test::NatKind;
using veltrano::test::NatTopology;
using veltrano::test::NatTopologyConfig;

constexpr const char* kMiniupnpd = "/usr/sbin/miniupnpd";
constexpr const char* kTable = "vtupnp";

// The chains miniupnpd fills, in a table of their own; the filter chain accepts by default so that the
// router's own forwarding stays as the topology made it.
std::string miniupnpdChains() {
    return std::string("table inet ") + kTable +
           " {\n"
           "  chain forward { type filter hook forward priority 0; policy accept; jump miniupnpd; }\n"
           "  chain miniupnpd { }\n"
           "  chain prerouting { type nat hook prerouting priority -100; policy accept; jump "
           "prerouting_miniupnpd; }\n"
           "  chain postrouting { type nat hook postrouting priority 100; policy accept; jump "
           "postrouting_miniupnpd; }\n"
           "  chain prerouting_miniupnpd { }\n"
           "  chain postrouting_miniupnpd { }\n"
           "}\n";
}

// The router's WAN address is a documentation address, which miniupnpd refuses as external address; it
// is told another one, which only appears in its answers (the mappings match on the interface). The
// client knows the version 1 WAN connection services, so the gateway describes itself as version 1.
std::string miniupnpdConfig(const std::string& folder, bool upnp) {
    return std::string("ext_ifname=wan\n") + "ext_ip=11.0.0.11\n" + "listening_ip=lan\n" + "http_port=0\n" +
           "enable_upnp=" + (upnp ? "yes" : "no") + "\n" + "enable_natpmp=yes\n" + "secure_mode=yes\n" +
           "system_uptime=yes\n" + "ipv6_disable=yes\n" + "ext_perform_stun=no\n" +
           "force_igd_desc_v1=yes\n" + "uuid=3d3cec3a-8cf0-11e0-98ee-001a6bd2d07b\n" +
           "lease_file=" + folder + "/leases\n" + "upnp_table_name=" + kTable + "\n" +
           "upnp_nat_table_name=" + kTable + "\n" + "upnp_forward_chain=miniupnpd\n" +
           "upnp_nat_chain=prerouting_miniupnpd\n" + "upnp_nat_postrouting_chain=postrouting_miniupnpd\n" +
           "allow 1024-65535 10.0.1.0/24 1024-65535\n" + "deny 0-65535 0.0.0.0/0 0-65535\n";
}

struct UpnpCase {
    const char* name;
    bool upnp;         // false: the gateway does NAT-PMP only
    bool member_upnp;  // false: A leaves UPnP off (the punching case as it is)
};

void PrintTo(const UpnpCase& c, std::ostream* os) {
    *os << c.name;
}

class NatUpnpTest : public NatLabFixture, public ::testing::WithParamInterface<UpnpCase> {
protected:
    void TearDown() override {
        m_members.clear();  // their managers release what they mapped while the gateway still runs
        m_gateway.reset();  // then the gateway, before the namespace it runs in goes
        NatLabFixture::TearDown();
        m_folder.reset();
    }
    std::string dnatRules() {
        return m_lab->topology().exec(NatTopology::natRole(0),
                                      std::string("nft list chain inet ") + kTable + " prerouting_miniupnpd");
    }
    std::unique_ptr<veltrano_test::TempFolder> m_folder;
    std::unique_ptr<veltrano::test::ChildProcess> m_gateway;
};

size_t count(const std::string& text, const std::string& needle) {
    size_t n = 0;
    for (size_t at = text.find(needle); at != std::string::npos; at = text.find(needle, at + 1)) {
        ++n;
    }
    return n;
}

TEST_P(NatUpnpTest, RandomSymmetricBothConnectsOnlyThroughAMappingAtA) {
    VELTRANO_SKIP_WITHOUT_NAMED_NETNS();
    if (access(kMiniupnpd, X_OK) != 0) {
        GTEST_SKIP() << "miniupnpd is not installed (Debian package miniupnpd-nftables)";
    }
    const UpnpCase c = GetParam();
    NatTopologyConfig config;
    config.nat_a = NatKind::kRandomSymmetric;
    config.nat_b = NatKind::kRandomSymmetric;
    ASSERT_NO_THROW(build(config));

    // The real gateway lookup inside a member's namespace.
    veltrano::test::ChildProcess probe(m_lab->inMember(0, {NSGM_SOURCE_ADDR_PROBE}));
    ASSERT_TRUE(probe.waitForOutput("gateway ", std::chrono::seconds(20))) << probe.output();
    EXPECT_TRUE(probe.waitForOutput("gateway 00000000 10.0.1.1\n", std::chrono::seconds(5)))
        << probe.output();

    m_folder = std::make_unique<veltrano_test::TempFolder>("nat-upnp");
    const std::string conf = m_folder->path().string() + "/miniupnpd.conf";
    std::ofstream(conf) << miniupnpdConfig(m_folder->path().string(), c.upnp);
    ASSERT_NO_THROW(m_lab->topology().nft(NatTopology::natRole(0), miniupnpdChains()));
    m_gateway = std::make_unique<veltrano::test::ChildProcess>(m_lab->topology().command(
        NatTopology::natRole(0),
        {kMiniupnpd, "-f", conf, "-d", "-P", m_folder->path().string() + "/miniupnpd.pid"}));
    ASSERT_TRUE(m_gateway->waitForOutput("Listening for NAT-PMP", std::chrono::seconds(20)))
        << m_gateway->output();

    ASSERT_NO_FATAL_FAILURE(startStandins());
    // Starts grant the second chance, so that a member out of retries tries again while its peer maps a
    // port; without a mapping both still fail (the punching case's outcome).
    m_rendezvous->writeLine("start_mode 1");
    std::vector<std::string> with_upnp = managerArgs(false);
    if (c.member_upnp) {
        with_upnp.insert(with_upnp.end(), {"--upnp", "1"});
    }
    startMember(0, with_upnp);
    startMember(1, managerArgs(false));
    if (!c.member_upnp) {
        // Without a mapping the random ports on both sides defeat punching, gateway or not.
        for (const auto& member : m_members) {
            ASSERT_TRUE(member->waitForOutput("done", std::chrono::seconds(170))) << member->output();
            EXPECT_EQ(lineAfter(member->output(), "event").rfind("3 ", 0), 0u) << member->output();
        }
        m_gateway->readAvailable();
        EXPECT_EQ(m_gateway->output().find("SSDP M-SEARCH"), std::string::npos) << m_gateway->output();
        EXPECT_EQ(count(dnatRules(), "dnat"), 0u) << dnatRules();
        return;
    }
    ASSERT_TRUE(m_members[0]->waitForOutput("upnp NSGM_OK", std::chrono::seconds(30)))
        << m_members[0]->output();
    for (const auto& member : m_members) {
        ASSERT_TRUE(member->waitForOutput("export ", std::chrono::seconds(170)))
            << member->output() << logTail(0, 150) << logTail(1, 150) << m_gateway->output();
        EXPECT_EQ(lineAfter(member->output(), "event").rfind("1 ", 0), 0u) << member->output();
    }
    // A's mapping: the worker's outcome in A's log, and the server took the mapped port from A's join.
    const std::string log_a = logTail(0, 100000);
    const std::string outcome = "port mapping ret srcort mport]:0 ";
    const size_t at = log_a.find(outcome);
    ASSERT_NE(at, std::string::npos) << log_a;
    long local_port = 0;
    long mapped = 0;
    std::istringstream(log_a.substr(at + outcome.size())) >> local_port >> mapped;
    EXPECT_GT(mapped, 0) << log_a.substr(at, 200);
    // A port with a mapping asks no port check: the mapped port is already known.
    EXPECT_EQ(log_a.find("nsgm send portcheck server", at), std::string::npos) << log_a.substr(at);
    m_rendezvous->readAvailable();
    bool start_with_mapped_base = false;
    std::istringstream notes(m_rendezvous->output());
    std::string line;
    while (std::getline(notes, line)) {
        std::istringstream words(line);
        std::string tag, what;
        long to = 0, other = 0, index = 0, base = 0;
        if (words >> tag >> what >> to >> other >> index >> base && tag == "note" && what == "start" &&
            base == mapped) {
            start_with_mapped_base = true;
        }
    }
    EXPECT_TRUE(start_with_mapped_base) << mapped << "\n" << m_rendezvous->output();
    EXPECT_GE(count(dnatRules(), "dnat"), 1u) << dnatRules();
    m_gateway->readAvailable();
    // Over UPnP the mapping is a SOAP action; with UPnP off in the gateway it is a NAT-PMP request.
    EXPECT_EQ(m_gateway->output().find("AddPortMapping") != std::string::npos, c.upnp) << m_gateway->output();
    EXPECT_EQ(m_gateway->output().find("NAT-PMP port mapping request") != std::string::npos, !c.upnp)
        << m_gateway->output();

    const auto received = handOver();
    EXPECT_GE(received.first, 475) << m_members[0]->output();
    EXPECT_GE(received.second, 475) << m_members[1]->output();
    for (const auto& member : m_members) {
        EXPECT_TRUE(member->waitForOutput("done", std::chrono::seconds(60))) << member->output();
    }
    // A's manager ended: its worker removed every mapping.
    EXPECT_EQ(count(dnatRules(), "dnat"), 0u) << dnatRules() << m_gateway->output();
}

INSTANTIATE_TEST_SUITE_P(Gateways, NatUpnpTest,
                         ::testing::Values(UpnpCase{"UpnpIgd", true, true},
                                           UpnpCase{"NatPmpOnly", false, true},
                                           UpnpCase{"UpnpOffAtTheMember", true, false}),
                         [](const ::testing::TestParamInfo<UpnpCase>& param_info) {
                             return param_info.param.name;
                         });

}  // namespace
}  // namespace nat_test
