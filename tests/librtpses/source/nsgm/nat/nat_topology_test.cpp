// The NAT routers of the namespace topology behave as the member-connection cases need: probes in the
// members' namespaces send through their router to observers on the public network, which print the
// source address and port the router gave each flow and send the datagram back.
#include <ChildProcess.h>
#include <NatTopology.h>
#include <NetnsTestSkip.h>

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <ostream>
#include <set>
#include <sstream>
#include <string>

namespace {

using veltrano::test::ChildProcess;
using veltrano::test::NatKind;
using veltrano::test::NatTopology;
using veltrano::test::NatTopologyConfig;

struct Seen {
    std::string address;
    int port = 0;
};

/** "seen TEXT ADDRESS PORT" lines of an observer, by text. */
std::map<std::string, Seen> seenLines(const std::string& output) {
    std::map<std::string, Seen> seen;
    std::istringstream in(output);
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream words(line);
        std::string tag, text;
        Seen s;
        if (words >> tag >> text >> s.address >> s.port && tag == "seen") {
            seen[text] = s;
        }
    }
    return seen;
}

/** Runs a probe sender in a namespace; true when its datagram came back. */
bool sendAndHearBack(const std::vector<std::string>& in_namespace, std::string* output = nullptr) {
    std::string command;
    for (const auto& word : in_namespace) {
        command += word + " ";
    }
    std::string out;
    veltrano::test::runShell(command, &out);
    if (output != nullptr) {
        *output = out;
    }
    return out.find("echo ") != std::string::npos;
}

std::vector<std::string> probeSend(int local_port, const std::string& address, int port,
                                   const std::string& text, int wait_ms) {
    return {NAT_UDP_PROBE,        "send", std::to_string(local_port), address,
            std::to_string(port), text,   std::to_string(wait_ms)};
}

struct NatCase {
    const char* name;
    NatKind kind;
};

void PrintTo(const NatCase& c, std::ostream* os) {
    *os << c.name;
}

class NatRouterTest : public ::testing::TestWithParam<NatCase> {};

// Member A sends from two local ports to two public addresses (four flows, made one after the other);
// member B (always port-preserving) sends from one port. Every flow's datagram comes back through the
// router, and the source ports the public side sees follow the router's kind.
TEST_P(NatRouterTest, MapsEachFlowAsItsKindSays) {
    VELTRANO_SKIP_WITHOUT_NAMED_NETNS();
    const NatCase c = GetParam();
    NatTopologyConfig config;
    config.nat_a = c.kind;
    config.nat_b = NatKind::kPortPreserving;
    NatTopology lab(config);
    std::vector<std::unique_ptr<ChildProcess>> observers;
    for (const char* address : {NatTopology::kPublicAddress1, NatTopology::kPublicAddress2}) {
        observers.push_back(
            std::make_unique<ChildProcess>(lab.inPublic({NAT_UDP_PROBE, "observe", address, "7000"})));
        ASSERT_TRUE(observers.back()->waitForOutput("ready")) << observers.back()->output();
    }
    const std::vector<std::pair<int, const char*>> flows = {{15000, NatTopology::kPublicAddress1},
                                                            {15000, NatTopology::kPublicAddress2},
                                                            {15001, NatTopology::kPublicAddress1},
                                                            {15001, NatTopology::kPublicAddress2}};
    for (size_t i = 0; i < flows.size(); ++i) {
        std::string out;
        const std::string text = "a" + std::to_string(i);
        EXPECT_TRUE(sendAndHearBack(
            lab.inMember(0, probeSend(flows[i].first, flows[i].second, 7000, text, 5000)), &out))
            << "flow " << i << ": " << out;
    }
    EXPECT_TRUE(
        sendAndHearBack(lab.inMember(1, probeSend(15000, NatTopology::kPublicAddress1, 7000, "b0", 5000))));
    for (auto& observer : observers) {
        observer->readAvailable();
    }
    auto seen = seenLines(observers[0]->output());
    const auto seen2 = seenLines(observers[1]->output());
    seen.insert(seen2.begin(), seen2.end());
    ASSERT_EQ(seen.count("b0"), 1u) << observers[0]->output();
    EXPECT_EQ(seen["b0"].address, NatTopology::wanAddress(1));
    EXPECT_EQ(seen["b0"].port, 15000) << "masquerade keeps a free port";

    std::vector<int> ports;
    for (size_t i = 0; i < flows.size(); ++i) {
        const std::string text = "a" + std::to_string(i);
        ASSERT_EQ(seen.count(text), 1u) << observers[0]->output() << observers[1]->output();
        EXPECT_EQ(seen[text].address, NatTopology::wanAddress(0)) << "the LAN address never shows";
        ports.push_back(seen[text].port);
    }
    switch (c.kind) {
        case NatKind::kPortPreserving:
            EXPECT_EQ(ports, (std::vector<int>{15000, 15000, 15001, 15001}));
            break;
        case NatKind::kSequentialSymmetric:
            // Each new flow takes the next port of the range, whatever its local port.
            for (size_t i = 0; i < ports.size(); ++i) {
                EXPECT_GE(ports[i], NatTopology::kSequentialBasePort);
                EXPECT_LT(ports[i], NatTopology::kSequentialBasePort + NatTopology::kSequentialPortCount);
                if (i > 0) {
                    const int step = (ports[i] - ports[i - 1] + NatTopology::kSequentialPortCount) %
                                     NatTopology::kSequentialPortCount;
                    EXPECT_EQ(step, 1) << "flow " << i;
                }
            }
            break;
        case NatKind::kRandomSymmetric:
            for (const int port : ports) {
                EXPECT_GE(port, NatTopology::kRandomLowPort);
                EXPECT_LE(port, NatTopology::kRandomHighPort);
            }
            break;
    }
}

INSTANTIATE_TEST_SUITE_P(Kinds, NatRouterTest,
                         ::testing::Values(NatCase{"PortPreserving", NatKind::kPortPreserving},
                                           NatCase{"SequentialSymmetric", NatKind::kSequentialSymmetric},
                                           NatCase{"RandomSymmetric", NatKind::kRandomSymmetric}),
                         [](const ::testing::TestParamInfo<NatCase>& param_info) {
                             return param_info.param.name;
                         });

// IPv6 goes untranslated through the routers, whose firewalls let in only what answers a flow from inside.
TEST(NatRouterIpv6Test, FirewallLetsInOnlyAnswers) {
    VELTRANO_SKIP_WITHOUT_NAMED_NETNS();
    NatTopologyConfig config;
    config.nat_a = NatKind::kRandomSymmetric;
    config.nat_b = NatKind::kRandomSymmetric;
    config.ipv6 = true;
    NatTopology lab(config);
    ChildProcess observer(lab.inPublic({NAT_UDP_PROBE, "observe", NatTopology::kPublicIpv6, "7000"}));
    ASSERT_TRUE(observer.waitForOutput("ready")) << observer.output();
    ChildProcess member_b(lab.inMember(1, {NAT_UDP_PROBE, "observe", "::", "5001"}));
    ASSERT_TRUE(member_b.waitForOutput("ready")) << member_b.output();

    std::string out;
    EXPECT_TRUE(
        sendAndHearBack(lab.inMember(0, probeSend(5000, NatTopology::kPublicIpv6, 7000, "a6", 5000)), &out))
        << out;
    observer.readAvailable();
    const auto seen = seenLines(observer.output());
    ASSERT_EQ(seen.count("a6"), 1u) << observer.output();
    EXPECT_EQ(seen.at("a6").address, NatTopology::memberIpv6(0));
    EXPECT_EQ(seen.at("a6").port, 5000);

    // Nothing from outside starts a flow toward member B: from the public network or from member A.
    EXPECT_FALSE(sendAndHearBack(lab.topology().command(
        NatTopology::kPublic, probeSend(7001, NatTopology::memberIpv6(1), 5001, "unsolicited", 1500))));
    EXPECT_FALSE(
        sendAndHearBack(lab.inMember(0, probeSend(5002, NatTopology::memberIpv6(1), 5001, "from-a", 1500))));
    member_b.readAvailable();
    EXPECT_EQ(member_b.output().find("seen"), std::string::npos) << member_b.output();

    // Both members sending to each other at once open both firewalls: a hole punched over IPv6. (Each
    // probe takes the other's datagram, which carries the same text, as its echo.)
    ChildProcess punch_a(lab.inMember(0, probeSend(6000, NatTopology::memberIpv6(1), 6001, "punch", 10000)));
    ChildProcess punch_b(lab.inMember(1, probeSend(6001, NatTopology::memberIpv6(0), 6000, "punch", 10000)));
    EXPECT_TRUE(punch_a.waitForOutput("echo punch", std::chrono::seconds(15))) << punch_a.output();
    EXPECT_TRUE(punch_b.waitForOutput("echo punch", std::chrono::seconds(15))) << punch_b.output();
}

}  // namespace
