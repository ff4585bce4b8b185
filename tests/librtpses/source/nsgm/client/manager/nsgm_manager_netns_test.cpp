// The source-address lookup with the real system calls, inside namespaces of the test's own: a dummy
// interface with IPv4 and IPv6 default routes, where connecting a datagram socket sends nothing.
#include <NetnsRunner.h>

#include <gtest/gtest.h>

#include <sstream>
#include <map>

namespace {

// Reads the output as triples split on white space, so line ends carry no meaning and reading
// stops at the first incomplete triple. A name that appears twice keeps its last values.
std::map<std::string, std::pair<std::string, std::string>> parse(const std::string& output) {
    std::map<std::string, std::pair<std::string, std::string>> lines;
    std::istringstream in(output);
    std::string name, code, address;
    while (in >> name >> code >> address) {
        lines[name] = {code, address};
    }
    return lines;
}

TEST(NsgmSourceAddrNetnsTest, FindsBothFamiliesOnTheDefaultRoutes) {
    // A machine that cannot make namespaces skips the test, unless the environment demands them.
    // Then it fails, so a skip cannot pass for a success there.
    if (!veltrano::test::netnsAvailable()) {
        if (veltrano::test::netnsRequired()) {
            FAIL() << "namespaces are required here (VELTRANO_REQUIRE_NETNS=1) but cannot be made";
        }
        GTEST_SKIP() << "no unprivileged user and network namespaces on this machine";
    }
    const auto setup = veltrano::test::dummyInterfaceWithDefaultRoutes("vt0", "10.99.0.2/24", "10.99.0.1",
                                                                       "fd00:99::2/64", "fd00:99::1");
    const auto result = veltrano::test::runInNetns(setup, {NSGM_SOURCE_ADDR_PROBE});
    ASSERT_TRUE(result.ran) << result.output;
    ASSERT_EQ(result.exit_code, 0) << result.output;
    const auto lines = parse(result.output);
    // Checked fatally first, with the whole output in the message: at() below throws for a missing
    // name, which would say far less.
    ASSERT_EQ(lines.count("v4"), 1u) << result.output;
    EXPECT_EQ(lines.at("v4"), std::make_pair(std::string("00000000"), std::string("10.99.0.2")));
    // The comparison is textual, so the upper-case hexadecimal digits count: the address was set
    // up as fd00:99::2 and comes back as FD00:99::2.
    EXPECT_EQ(lines.at("v6"), std::make_pair(std::string("00000000"), std::string("FD00:99::2")));
    EXPECT_EQ(lines.at("v4_loopback"), std::make_pair(std::string("00000000"), std::string("127.0.0.1")));
    EXPECT_EQ(lines.at("family0").first, "FAEE0001");
    EXPECT_EQ(lines.at("gateway").second, "10.99.0.1");
}

TEST(NsgmSourceAddrNetnsTest, WithoutRoutesNothingIsFound) {
    if (!veltrano::test::netnsAvailable()) {
        if (veltrano::test::netnsRequired()) {
            FAIL() << "namespaces are required here (VELTRANO_REQUIRE_NETNS=1) but cannot be made";
        }
        GTEST_SKIP() << "no unprivileged user and network namespaces on this machine";
    }
    // The pair of interfaces gets no address and no route, so neither family has a way out. The
    // exit code is left unchecked here, since the lookups are expected to fail and only the
    // printed codes matter.
    const auto result =
        veltrano::test::runInNetns({"link add vt0 type veth peer name vt0p"}, {NSGM_SOURCE_ADDR_PROBE});
    ASSERT_TRUE(result.ran) << result.output;
    const auto lines = parse(result.output);
    ASSERT_EQ(lines.count("v4"), 1u) << result.output;
    EXPECT_NE(lines.at("v4").first, "00000000");
    EXPECT_NE(lines.at("v6").first, "00000000");
}

}  // namespace
