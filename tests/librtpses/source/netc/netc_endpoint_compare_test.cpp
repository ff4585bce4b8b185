// Endpoint comparison: the sender a dual-stack socket reports must match the endpoint a caller named.
#include "netc_endpoint_compare.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <ostream>

namespace {

// The zeroed start matters for IPv4: inet_pton writes only four bytes, so the rest of the address
// field stays zero in both endpoints of a case.
netc_endpoint endpoint(NETC_AF family, const char* text, uint16_t port, uint32_t scope_id = 0) {
    netc_endpoint out{};
    out.port = port;
    out.addr.family = family;
    out.addr.scope_id = scope_id;
    EXPECT_EQ(inet_pton(family == NETC_AF_INET4 ? AF_INET : AF_INET6, text, out.addr.addr), 1) << text;
    return out;
}

struct CompareCase {
    const char* name;
    netc_endpoint a;
    netc_endpoint b;
    bool same;
};

// Without this, a failing case would be printed as the raw bytes of both endpoints instead of its
// name.
std::ostream& operator<<(std::ostream& out, const CompareCase& c) {
    return out << c.name;
}

class NetcSameEndpoint : public ::testing::TestWithParam<CompareCase> {};

// Both orders are tried because a case may hold the IPv4-mapped address on one side only, and the
// answer must not depend on which side that is.
TEST_P(NetcSameEndpoint, ComparesBothWays) {
    const CompareCase& c = GetParam();
    EXPECT_EQ(netc_sameEndpoint(&c.a, &c.b), c.same);
    EXPECT_EQ(netc_sameEndpoint(&c.b, &c.a), c.same);
}

// Two of these are identical byte for byte, yet the case built from them expects false: an unknown
// family matches nothing, not even itself.
netc_endpoint unknownFamily() {
    netc_endpoint out{};
    out.port = 5000;
    out.addr.family = 9;
    return out;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, NetcSameEndpoint,
    ::testing::Values(CompareCase{"same_v4", endpoint(NETC_AF_INET4, "127.0.0.1", 5000),
                                  endpoint(NETC_AF_INET4, "127.0.0.1", 5000), true},
                      CompareCase{"other_port", endpoint(NETC_AF_INET4, "127.0.0.1", 5000),
                                  endpoint(NETC_AF_INET4, "127.0.0.1", 5001), false},
                      CompareCase{"other_v4", endpoint(NETC_AF_INET4, "127.0.0.1", 5000),
                                  endpoint(NETC_AF_INET4, "127.0.0.2", 5000), false},
                      CompareCase{"mapped_is_v4", endpoint(NETC_AF_INET6, "::ffff:127.0.0.1", 5000),
                                  endpoint(NETC_AF_INET4, "127.0.0.1", 5000), true},
                      CompareCase{"mapped_other_v4", endpoint(NETC_AF_INET6, "::ffff:127.0.0.2", 5000),
                                  endpoint(NETC_AF_INET4, "127.0.0.1", 5000), false},
                      CompareCase{"same_v6", endpoint(NETC_AF_INET6, "::1", 5000),
                                  endpoint(NETC_AF_INET6, "::1", 5000), true},
                      CompareCase{"v6_other_scope", endpoint(NETC_AF_INET6, "fe80::1", 5000, 1),
                                  endpoint(NETC_AF_INET6, "fe80::1", 5000, 2), false},
                      CompareCase{"v6_is_not_v4", endpoint(NETC_AF_INET6, "::1", 5000),
                                  endpoint(NETC_AF_INET4, "0.0.0.1", 5000), false},
                      CompareCase{"unknown_family", unknownFamily(), unknownFamily(), false}),
    [](const ::testing::TestParamInfo<CompareCase>& case_info) { return std::string(case_info.param.name); });

}  // namespace
