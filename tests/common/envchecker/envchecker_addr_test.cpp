// The IPv6 address log in network namespaces made for the test: link-local addresses stay out of the
// log, others are logged with their last byte cleared.

#include <NetnsRunner.h>

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <strings.h>
#include <vector>

namespace {

struct ProbeOutput {
    std::string result;
    std::vector<std::string> logs;
};

ProbeOutput parse(const std::string& output) {
    ProbeOutput parsed;
    std::istringstream lines(output);
    for (std::string line; std::getline(lines, line);) {
        if (line.rfind("result ", 0) == 0) {
            parsed.result = line.substr(7);
        } else if (line.rfind("log ", 0) == 0) {
            parsed.logs.push_back(line.substr(4));
        }
    }
    return parsed;
}

/** A veth pair whose only IPv6 address is `address` on vt0 (no automatic link-local addresses). */
std::vector<std::string> interfaceWith(const std::string& address) {
    return {
        "link add vt0 type veth peer name vt1",
        "link set vt0 addrgenmode none",
        "link set vt1 addrgenmode none",
        "link set vt0 up",
        "link set vt1 up",
        "-6 addr add " + address + " dev vt0 nodad",
    };
}

class EnvAddressLog : public ::testing::Test {
protected:
    void SetUp() override {
        if (!veltrano::test::netnsAvailable()) {
            if (veltrano::test::netnsRequired()) {
                FAIL() << "namespaces are required here (VELTRANO_REQUIRE_NETNS=1) but cannot be made";
            }
            GTEST_SKIP() << "no unprivileged user and network namespaces on this machine";
        }
    }
};

TEST_F(EnvAddressLog, LinkLocalOnlyLogsNothingButCounts) {
    const auto run = veltrano::test::runInNetns(interfaceWith("fe80::1/64"), {ENVCHECKER_ADDR_PROBE});
    ASSERT_TRUE(run.ran) << run.output;
    ASSERT_EQ(run.exit_code, 0) << run.output;
    const ProbeOutput probe = parse(run.output);
    EXPECT_EQ(probe.result, "0 1") << run.output;
    EXPECT_TRUE(probe.logs.empty()) << run.output;
}

TEST_F(EnvAddressLog, GlobalAddressIsLoggedWithoutItsLastByte) {
    const auto run =
        veltrano::test::runInNetns(interfaceWith("2001:db8::1:2345/64"), {ENVCHECKER_ADDR_PROBE});
    ASSERT_TRUE(run.ran) << run.output;
    ASSERT_EQ(run.exit_code, 0) << run.output;
    const ProbeOutput probe = parse(run.output);
    EXPECT_EQ(probe.result, "0 1") << run.output;
    ASSERT_EQ(probe.logs.size(), 1u) << run.output;
    const std::string& line = probe.logs[0];
    EXPECT_NE(line.find("OTHER"), std::string::npos) << line;
    // vt0 is one of the two links the namespace has; which index the socket layer gives it is its own.
    EXPECT_TRUE(line.find(" netc_if:1") != std::string::npos || line.find(" netc_if:2") != std::string::npos)
        << line;
    // The socket layer writes hexadecimal digits in upper case.
    const std::string field = " addr:";
    const size_t at = line.find(field);
    ASSERT_NE(at, std::string::npos) << line;
    const std::string address = line.substr(at + field.size(), std::string("2001:db8::1:2300").size());
    EXPECT_EQ(strcasecmp(address.c_str(), "2001:db8::1:2300"), 0) << line;
    EXPECT_EQ(line.find("2345"), std::string::npos) << line;
}

TEST_F(EnvAddressLog, NoIpv6AtAllLeavesTheValueAtZero) {
    const auto run =
        veltrano::test::runInNetns({"link add vt0 type veth peer name vt1", "link set vt0 addrgenmode none",
                                    "link set vt1 addrgenmode none", "link set vt0 up", "link set vt1 up"},
                                   {ENVCHECKER_ADDR_PROBE});
    ASSERT_TRUE(run.ran) << run.output;
    const ProbeOutput probe = parse(run.output);
    EXPECT_EQ(probe.result, "0 0") << run.output;
    EXPECT_TRUE(probe.logs.empty()) << run.output;
}

}  // namespace
