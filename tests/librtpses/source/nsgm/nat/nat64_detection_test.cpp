// NAT64 detection in a namespace without IPv4: the manager resolves the well-known name through the
// namespace's own hosts file and reports what it found as usage event kind 5.
#include <ChildProcess.h>
#include <NetnsTestSkip.h>
#include <NetnsTopology.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <ostream>
#include <sstream>
#include <string>

namespace {

std::string lower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    return text;
}

struct Nat64Case {
    const char* name;
    const char* hosts_line;  // none: the name does not resolve
    const char* reported;    // the prefix as the usage event shows it (its first 8 bytes)
};

void PrintTo(const Nat64Case& c, std::ostream* os) {
    *os << c.name;
}

class Nat64DetectionTest : public ::testing::TestWithParam<Nat64Case> {};

TEST_P(Nat64DetectionTest, ReportsThePrefixAsUsageEventKind5) {
    VELTRANO_SKIP_WITHOUT_NAMED_NETNS();
    const Nat64Case c = GetParam();
    veltrano::test::NetnsTopology topology;
    std::vector<std::string> hosts;
    if (c.hosts_line != nullptr) {
        hosts.push_back(c.hosts_line);
    }
    topology.add("v6only", hosts);
    topology.add("gateway");
    topology.link("v6only", "eth0", "gateway", "eth0");
    topology.ip("v6only", "-6 addr add 2001:db8:64::2/64 dev eth0 nodad");
    topology.ip("gateway", "-6 addr add 2001:db8:64::1/64 dev eth0 nodad");
    topology.ip("v6only", "-6 route add default via 2001:db8:64::1");
    veltrano::test::ChildProcess member(topology.command("v6only", {NAT64_MEMBER}));
    ASSERT_TRUE(member.waitForOutput("done", std::chrono::seconds(40))) << member.output();
    std::istringstream lines(member.output());
    std::string line;
    int kind5 = 0;
    while (std::getline(lines, line)) {
        std::istringstream words(line);
        std::string tag, module, address;
        int kind = 0;
        long long code = -1;
        if (words >> tag >> kind >> module >> address >> code && tag == "usage" && kind == 5) {
            ++kind5;
            EXPECT_EQ(module, "nsgm");
            EXPECT_EQ(lower(address), c.reported) << line;
            EXPECT_EQ(code, 0) << line;
        }
    }
    EXPECT_EQ(kind5, 1) << member.output();
}

INSTANTIATE_TEST_SUITE_P(
    Hosts, Nat64DetectionTest,
    ::testing::Values(Nat64Case{"WellKnownPrefix", "64:ff9b::c000:aa ipv4only.arpa", "64:ff9b::"},
                      Nat64Case{"NoNat64", nullptr, "::"}),
    [](const ::testing::TestParamInfo<Nat64Case>& param_info) { return param_info.param.name; });

}  // namespace
