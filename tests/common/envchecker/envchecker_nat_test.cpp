// The NAT-type check and the IPv4 address log against the two port-check stand-ins on 127.0.0.1:7275
// and 127.0.0.2:7275, each answering external ports by a rule that plays a kind of NAT. The local ports
// are the fixed check ports from 15004 on.

#include <EnvCheckerStandins.h>
#include <InternalLogWatch.h>
#include <PrivateNetwork.h>
#include <QLEnvChecker.h>

#include <netc.h>

#include <gtest/gtest.h>

#include <memory>
#include <ostream>
#include <string>
#include <vector>

namespace {

// The check ports are fixed: another test program holding one would move every port this one sees.
[[maybe_unused]] const bool kPrivateNetwork = veltrano_test::usePrivateNetwork();

using qlenv::QLEnvChecker;
using qlenv::QLEnvParam;
using qlenv::QLEnvResult;
using veltrano::standin::PortRule;

class EnvNatChecks : public ::testing::Test {
protected:
    void SetUp() override {
        m_standins = std::make_unique<veltrano::standin::EnvCheckerStandins>();
        ASSERT_EQ(netc_initModule(), 0u);
    }
    void TearDown() override {
        netc_endModule();
        m_standins.reset();
    }
    std::unique_ptr<veltrano::standin::EnvCheckerStandins> m_standins;
};

struct NatCase {
    const char* name;
    PortRule server1;
    PortRule server2;
    QLEnvResult expected;
    std::size_t sockets_at_server2;  // A, B and, after a jump, C
};

void PrintTo(const NatCase& which, std::ostream* out) {
    *out << which.name;
}

class EnvNatType : public EnvNatChecks, public ::testing::WithParamInterface<NatCase> {};

TEST_P(EnvNatType, FromTheExternalPortsTheServersSaw) {
    const NatCase& which = GetParam();
    m_standins->startPortCheckServers(which.server1, which.server2);
    QLEnvChecker checker;
    QLEnvResult result;
    checker.check_nat_type(result, nullptr);  // the built-in servers of the deployment settings
    EXPECT_EQ(result.error, which.expected.error) << which.name;
    EXPECT_EQ(result.value, which.expected.value) << which.name;
    EXPECT_EQ(m_standins->seenPorts(1), std::vector<std::uint16_t>{15004}) << which.name;
    std::vector<std::uint16_t> expected_at_2 = {15004, 15005, 15006};
    expected_at_2.resize(which.sockets_at_server2);
    EXPECT_EQ(m_standins->seenPorts(2), expected_at_2) << which.name;
}

INSTANTIATE_TEST_SUITE_P(
    Rules, EnvNatType,
    ::testing::Values(
        NatCase{"port_preserving", PortRule::identity(), PortRule::identity(), {0, 0}, 2},
        NatCase{
            "per_server_jumping_by_10", PortRule{15004, 20000, 10}, PortRule{15004, 30000, 10}, {0, 3}, 3},
        NatCase{"same_port_jumping_by_10", PortRule{15004, 20000, 10}, PortRule{15004, 20000, 10}, {0, 1}, 3},
        NatCase{"per_server_offset_nearby", PortRule::identity(), PortRule{15004, 15104, 1}, {0, 2}, 2},
        NatCase{"b_equals_a_at_server_2", PortRule::identity(), PortRule{15004, 40000, 0}, {0, 4}, 2}),
    [](const auto& test_case) { return std::string(test_case.param.name); });

TEST_F(EnvNatChecks, SilentServersFailTheTest) {
    // Nothing listens on 127.0.0.3: the first port check waits its 1000 ms and fails.
    QLEnvChecker checker;
    QLEnvParam param;
    param.address1 = "127.0.0.3";
    param.address2 = "127.0.0.4";
    QLEnvResult result{0, 0};
    checker.check_nat_type(result, &param);
    EXPECT_EQ(result.error, -1);
    EXPECT_EQ(result.value, 4);
}

TEST_F(EnvNatChecks, NextPortSkipsABusyOne) {
    netc_sock_create taken{};
    taken.local.port = 15004;
    taken.local.addr.family = NETC_AF_INET4;
    const std::uint32_t busy = netc_createSock(&taken, nullptr);
    ASSERT_LT(static_cast<std::int32_t>(busy), 24);
    netc_sock_create create{};
    create.local.addr.family = NETC_AF_INET4;
    const std::int32_t sock = qlenv::create_sock_with_next_port(&create, nullptr);
    ASSERT_GE(sock, 0);
    EXPECT_EQ(create.local.port, 15005);
    EXPECT_EQ(netc_deleteSock(static_cast<std::uint32_t>(sock)), 0u);
    EXPECT_EQ(netc_deleteSock(busy), 0u);
    // After the last port the next is the first again.
    create.local.port = 15044;
    const std::int32_t again = qlenv::create_sock_with_next_port(&create, nullptr);
    ASSERT_GE(again, 0);
    EXPECT_EQ(create.local.port, 15004);
    EXPECT_EQ(netc_deleteSock(static_cast<std::uint32_t>(again)), 0u);
}

TEST_F(EnvNatChecks, Ipv4AddressIsLoggedAsTheServerSawIt) {
    m_standins->startPortCheckServers(PortRule::identity(), PortRule::identity());
    veltrano_test::LogCapture log;
    QLEnvChecker checker;
    QLEnvResult result;
    checker.log_ipv4addr(result);
    EXPECT_EQ(result.error, 0);
    EXPECT_EQ(result.value, 1);
    const auto lines = log.matching({"OTHER", "IPv4", " addr:127.0.0.1", " possibly NAT64:false"});
    EXPECT_EQ(lines.size(), 1u);
}

TEST_F(EnvNatChecks, Ipv4AddressLogWithoutAServerLogsNothing) {
    m_standins->set("portcheck_server_1", "127.0.0.3");
    veltrano_test::LogCapture log;
    QLEnvChecker checker;
    QLEnvResult result{0, 1};
    checker.log_ipv4addr(result);
    EXPECT_EQ(result.error, -1);
    EXPECT_EQ(result.value, 0);
    EXPECT_EQ(log.count("IPv4"), 0u);
}

}  // namespace
