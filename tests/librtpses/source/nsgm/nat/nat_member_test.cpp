// Two member processes behind two NAT routers. With a known path (the routers' mappings shown by the
// probes), the hand-over alone: port keeper, then the engine's DTLS-SRTP media path across the NATs.
// With the manager: the member connection through the rendezvous and port-check stand-ins for each kind
// of NAT, then the same hand-over on the exported path.
#include "NatLabFixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>

#include <ostream>
#include <sstream>
#include <string>

namespace nat_test {
namespace {

using veltrano::test::NatKind;
using veltrano::test::NatTopology;
using veltrano::test::NatTopologyConfig;

constexpr int kCounted = 500;
constexpr int kEnoughArrived = 475;  // 95 %

struct Export {
    std::string local_addr;
    int local_port = 0;
    std::string member_addr;
    int member_port = 0;
};

Export exportOf(const std::string& output) {
    Export e;
    std::istringstream words(lineAfter(output, "export"));
    words >> e.local_addr >> e.local_port >> e.member_addr >> e.member_port;
    // The socket layer writes IPv6 in capitals.
    for (std::string* address : {&e.local_addr, &e.member_addr}) {
        std::transform(address->begin(), address->end(), address->begin(),
                       [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    }
    return e;
}

// ---- the hand-over on a known path ----

struct KnownPathCase {
    const char* name;
    bool ipv6;
};

void PrintTo(const KnownPathCase& c, std::ostream* os) {
    *os << c.name;
}

class NatKnownPathTest : public NatLabFixture, public ::testing::WithParamInterface<KnownPathCase> {};

// The routers keep a free port (masquerade), so each member's path is its own port toward the other
// router's address and the same port. Neither router lets the other in before its own member has sent:
// the port keeper's first datagrams open the way while the fingerprints are exchanged.
TEST_P(NatKnownPathTest, HandOverCarriesDtlsSrtpBothWays) {
    VELTRANO_SKIP_WITHOUT_NAMED_NETNS();
    const KnownPathCase c = GetParam();
    NatTopologyConfig config;
    config.ipv6 = c.ipv6;
    ASSERT_NO_THROW(build(config));
    for (int side = 0; side < 2; ++side) {
        const int other = 1 - side;
        const std::string local = c.ipv6 ? "[" + NatTopology::memberIpv6(side) + "]:15000"
                                         : NatTopology::memberAddress(side) + ":15000";
        const std::string remote = c.ipv6 ? "[" + NatTopology::memberIpv6(other) + "]:15000"
                                          : NatTopology::wanAddress(other) + ":15000";
        startMember(side, {"--local", local, "--remote", remote});
    }
    const auto received = handOver();
    EXPECT_GE(received.first, kEnoughArrived) << m_members[0]->output();
    EXPECT_GE(received.second, kEnoughArrived) << m_members[1]->output();
    EXPECT_LE(received.first, kCounted);
    EXPECT_LE(received.second, kCounted);
    for (const auto& member : m_members) {
        EXPECT_EQ(lineAfter(member->output(), "dtls"), "succeeded");
        EXPECT_EQ(countLines(member->output(), "error"), 0u) << member->output();
    }
}

INSTANTIATE_TEST_SUITE_P(Paths, NatKnownPathTest,
                         ::testing::Values(KnownPathCase{"Ipv4ThroughPortPreservingNat", false},
                                           KnownPathCase{"Ipv6ThroughStatefulFirewalls", true}),
                         [](const ::testing::TestParamInfo<KnownPathCase>& param_info) {
                             return param_info.param.name;
                         });

// ---- the member connection through the manager ----

struct ManagerCase {
    const char* name;
    NatKind nat_a;
    NatKind nat_b;
    bool ipv6;
    bool connects;
};

void PrintTo(const ManagerCase& c, std::ostream* os) {
    *os << c.name;
}

class NatMemberConnectionTest : public NatLabFixture, public ::testing::WithParamInterface<ManagerCase> {};

TEST_P(NatMemberConnectionTest, ConnectsOrFailsAsTheNatsAllow) {
    VELTRANO_SKIP_WITHOUT_NAMED_NETNS();
    const ManagerCase c = GetParam();
    NatTopologyConfig config;
    config.nat_a = c.nat_a;
    config.nat_b = c.nat_b;
    config.ipv6 = c.ipv6;
    ASSERT_NO_THROW(build(config));
    ASSERT_NO_FATAL_FAILURE(startStandins());
    for (int side = 0; side < 2; ++side) {
        startMember(side, managerArgs(c.ipv6));
    }
    const auto outcome_deadline = std::chrono::seconds(170);
    for (const auto& member : m_members) {
        ASSERT_TRUE(member->waitForOutput("joined ", std::chrono::seconds(60))) << member->output();
    }
    if (!c.connects) {
        // Both give up the member together, once each, and stay in their group with its sockets closed.
        for (const auto& member : m_members) {
            ASSERT_TRUE(member->waitForOutput("done", outcome_deadline))
                << member->output() << logTail(0, 150) << logTail(1, 150);
            const std::string out = member->output();
            EXPECT_EQ(countLines(out, "event"), 1u) << out;
            EXPECT_EQ(lineAfter(out, "event").rfind("3 ", 0), 0u) << out;
            EXPECT_EQ(lineAfter(out, "still_joined"), "1") << out;
            std::istringstream sockets(out.substr(out.find("sockets ")));
            std::string tag;
            int at_join = 0;
            int after = 0;
            sockets >> tag >> at_join;
            const size_t second = out.find("sockets ", out.find("sockets ") + 1);
            ASSERT_NE(second, std::string::npos) << out;
            std::istringstream later(out.substr(second));
            later >> tag >> after;
            EXPECT_LE(after, at_join) << "the member's port sockets stay open: " << out;
        }
        return;
    }
    for (const auto& member : m_members) {
        ASSERT_TRUE(member->waitForOutput("export ", outcome_deadline))
            << member->output() << logTail(0, 150) << logTail(1, 150);
        EXPECT_EQ(countLines(member->output(), "event"), 1u) << member->output();
        EXPECT_EQ(lineAfter(member->output(), "event").rfind("1 ", 0), 0u) << member->output();
    }
    const Export a = exportOf(m_members[0]->output());
    const Export b = exportOf(m_members[1]->output());
    if (c.ipv6) {
        EXPECT_EQ(a.local_addr, NatTopology::memberIpv6(0)) << m_members[0]->output();
        EXPECT_EQ(a.member_addr, NatTopology::memberIpv6(1)) << m_members[0]->output();
        EXPECT_EQ(b.local_addr, NatTopology::memberIpv6(1)) << m_members[1]->output();
        EXPECT_EQ(b.member_addr, NatTopology::memberIpv6(0)) << m_members[1]->output();
    } else {
        EXPECT_EQ(a.local_addr, NatTopology::memberAddress(0));
        EXPECT_EQ(a.member_addr, NatTopology::wanAddress(1));
        EXPECT_EQ(b.local_addr, NatTopology::memberAddress(1));
        EXPECT_EQ(b.member_addr, NatTopology::wanAddress(0));
    }
    if (c.nat_a == NatKind::kSequentialSymmetric) {
        // B reaches A at a port of A's range that A's join did not have: the prediction found it.
        EXPECT_GE(b.member_port, NatTopology::kSequentialBasePort);
        EXPECT_LT(b.member_port, NatTopology::kSequentialBasePort + NatTopology::kSequentialPortCount);
        // "note start TO OTHER INDEX BASE MODE": the base ports the server saw and sent in the starts.
        m_rendezvous->readAvailable();
        std::istringstream notes(m_rendezvous->output());
        std::string line;
        int a_bases = 0;
        while (std::getline(notes, line)) {
            std::istringstream words(line);
            std::string tag, what;
            long to = 0, other = 0, index = 0, base = 0;
            if (words >> tag >> what >> to >> other >> index >> base && tag == "note" && what == "start" &&
                base >= NatTopology::kSequentialBasePort &&
                base < NatTopology::kSequentialBasePort + NatTopology::kSequentialPortCount) {
                ++a_bases;
                EXPECT_NE(b.member_port, base) << "B must learn a port of A's range other than A's base";
            }
        }
        EXPECT_GE(a_bases, 1) << m_rendezvous->output();
    }
    const auto received = handOver();
    EXPECT_GE(received.first, kEnoughArrived) << m_members[0]->output();
    EXPECT_GE(received.second, kEnoughArrived) << m_members[1]->output();
}

INSTANTIATE_TEST_SUITE_P(
    Cases, NatMemberConnectionTest,
    ::testing::Values(ManagerCase{"PortPreservingBoth", NatKind::kPortPreserving, NatKind::kPortPreserving,
                                  false, true},
                      ManagerCase{"SequentialSymmetricA", NatKind::kSequentialSymmetric,
                                  NatKind::kPortPreserving, false, true},
                      ManagerCase{"RandomSymmetricBoth", NatKind::kRandomSymmetric, NatKind::kRandomSymmetric,
                                  false, false},
                      ManagerCase{"RandomSymmetricBothWithIpv6", NatKind::kRandomSymmetric,
                                  NatKind::kRandomSymmetric, true, true}),
    [](const ::testing::TestParamInfo<ManagerCase>& param_info) { return param_info.param.name; });

}  // namespace
}  // namespace nat_test
