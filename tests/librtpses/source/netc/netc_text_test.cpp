// Address text conversion: printing, parsing and their round trip.
#include "netc.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <cctype>
#include <ostream>
#include <cstring>
#include <random>
#include <string>

namespace {

// Address from a text the system's own parser accepts; the expected bytes come from outside our code.
netc_addr systemAddress(NETC_AF family, const char* text) {
    netc_addr addr{};
    addr.family = family;
    EXPECT_EQ(inet_pton(family == NETC_AF_INET4 ? AF_INET : AF_INET6, text, addr.addr), 1) << text;
    return addr;
}

std::string toText(const netc_addr& addr) {
    char text[NETC_ADDR_TEXT_BYTES];
    uint32_t result = netc_ntop(&addr, text, sizeof text);
    return result == NETC_OK ? std::string(text) : "error " + std::string(netc_ErrorName(result));
}

struct NtopCase {
    NETC_AF family;
    const char* address;  // as the system parses it
    const char* text;     // as the layer prints it
};

void PrintTo(const NtopCase& c, std::ostream* os) {
    *os << c.text;
}

// Case name from its index and text (gtest allows only letters, digits and "_").
template <typename Case>
std::string caseName(const ::testing::TestParamInfo<Case>& info) {
    std::string name = std::to_string(info.index) + "_";
    for (const char* c = info.param.text; *c != '\0'; ++c) {
        name += std::isalnum(static_cast<unsigned char>(*c)) ? *c : '_';
    }
    return name;
}

class NtopTable : public ::testing::TestWithParam<NtopCase> {};

TEST_P(NtopTable, PrintsTheLayersForm) {
    const NtopCase& c = GetParam();
    EXPECT_EQ(toText(systemAddress(c.family, c.address)), c.text);
}

const NtopCase kNtopCases[] = {
    {NETC_AF_INET4, "192.0.2.1", "192.0.2.1"},
    {NETC_AF_INET4, "0.0.0.0", "0.0.0.0"},
    {NETC_AF_INET4, "255.255.255.255", "255.255.255.255"},
    {NETC_AF_INET6, "0:0:0:0:0:ffff:c000:0201", "::FFFF:192.0.2.1"},
    {NETC_AF_INET6, "1:0:0:0:2:0:0:0", "1::2:0:0:0"},  // the first of equal runs
    {NETC_AF_INET6, "2001:db8:0:0:0:0:0:1", "2001:DB8::1"},
    {NETC_AF_INET6, "1:0:0:2:0:0:0:3", "1:0:0:2::3"},  // the longest run, not the first
    {NETC_AF_INET6, "1:2:3:4:5:6:0:0", "1:2:3:4:5:6::"},
    {NETC_AF_INET6, "1:0:2:3:4:5:6:7", "1:0:2:3:4:5:6:7"},  // a single zero group stays
    {NETC_AF_INET6, "::", "::"},
    {NETC_AF_INET6, "::1", "::1"},
    {NETC_AF_INET6, "fe80::abcd:ef01", "FE80::ABCD:EF01"},
    {NETC_AF_INET6, "ffff:ffff:ffff:ffff:ffff:ffff:ffff:ffff", "FFFF:FFFF:FFFF:FFFF:FFFF:FFFF:FFFF:FFFF"},
};
INSTANTIATE_TEST_SUITE_P(Netc, NtopTable, ::testing::ValuesIn(kNtopCases), caseName<NtopCase>);

TEST(NetcNtop, RefusesBadArgumentsAndTooSmallBuffers) {
    netc_addr addr = systemAddress(NETC_AF_INET6, "2001:db8::1");
    char text[NETC_ADDR_TEXT_BYTES];
    EXPECT_EQ(netc_ntop(nullptr, text, sizeof text), NETC_ERR_BAD_ARGUMENT);
    EXPECT_EQ(netc_ntop(&addr, nullptr, sizeof text), NETC_ERR_BAD_ARGUMENT);
    EXPECT_EQ(netc_ntop(&addr, text, 0), NETC_ERR_BAD_ARGUMENT);
    netc_addr any = addr;
    any.family = NETC_AF_ANY;
    EXPECT_EQ(netc_ntop(&any, text, sizeof text), NETC_ERR_BAD_ARGUMENT);

    // "2001:DB8::1" is 11 characters: 11 bytes leave no room for the zero and nothing is written.
    std::memset(text, 'x', sizeof text);
    EXPECT_EQ(netc_ntop(&addr, text, 11), NETC_ERR_FAILED);
    EXPECT_EQ(text[0], 'x');
    EXPECT_EQ(netc_ntop(&addr, text, 12), NETC_OK);
    EXPECT_STREQ(text, "2001:DB8::1");
}

struct PtonCase {
    NETC_AF family;
    const char* text;
    const char* expected;  // system form of the address, or null when the text is refused
};

void PrintTo(const PtonCase& c, std::ostream* os) {
    *os << '"' << c.text << '"';
}

class PtonTable : public ::testing::TestWithParam<PtonCase> {};

TEST_P(PtonTable, AcceptsOnlyValidTexts) {
    const PtonCase& c = GetParam();
    netc_addr out;
    std::memset(&out, 0xAB, sizeof out);
    uint32_t result = netc_pton(c.family, c.text, &out);
    if (c.expected == nullptr) {
        EXPECT_EQ(result, NETC_ERR_FAILED) << c.text;
        return;
    }
    ASSERT_EQ(result, NETC_OK) << c.text;
    netc_addr expected = systemAddress(c.family, c.expected);
    EXPECT_EQ(out.family, c.family);
    EXPECT_EQ(std::memcmp(out.addr, expected.addr, sizeof out.addr), 0) << c.text;
    EXPECT_EQ(out.scope_id, 0u);
}

const PtonCase kPtonCases[] = {
    {NETC_AF_INET4, "192.0.2.1", "192.0.2.1"},
    {NETC_AF_INET4, "0.0.0.0", "0.0.0.0"},
    {NETC_AF_INET4, "255.255.255.255", "255.255.255.255"},
    {NETC_AF_INET4, "1.2.3", nullptr},
    {NETC_AF_INET4, "01.2.3.4", nullptr},
    {NETC_AF_INET4, "256.1.1.1", nullptr},
    {NETC_AF_INET4, "1.2.3.4.5", nullptr},
    {NETC_AF_INET4, "1.2.3.4 ", nullptr},
    {NETC_AF_INET4, "1..3.4", nullptr},
    {NETC_AF_INET4, "", nullptr},
    {NETC_AF_INET4, "::1", nullptr},
    {NETC_AF_INET6, "::", "::"},
    {NETC_AF_INET6, "::1", "::1"},
    {NETC_AF_INET6, "::ffff:10.0.0.1", "::ffff:10.0.0.1"},
    {NETC_AF_INET6, "::10.0.0.1", "::10.0.0.1"},
    {NETC_AF_INET6, "0:0:0:0:0:FFFF:10.0.0.1", "::ffff:10.0.0.1"},
    {NETC_AF_INET6, "2001:DB8::1", "2001:db8::1"},
    {NETC_AF_INET6, "1::", "1::"},
    {NETC_AF_INET6, "1:2:3:4:5:6:7:8", "1:2:3:4:5:6:7:8"},
    {NETC_AF_INET6, "1:2:3:4:5:6:7::", "1:2:3:4:5:6:7:0"},
    {NETC_AF_INET6, "aBcD::eF01", "abcd::ef01"},
    {NETC_AF_INET6, "1::2::3", nullptr},
    {NETC_AF_INET6, "1::ffff:10.0.0.1", nullptr},
    {NETC_AF_INET6, "ffff::10.0.0.1", nullptr},
    {NETC_AF_INET6, "::1:10.0.0.1", nullptr},
    {NETC_AF_INET6, "::ffff:10.0.0.1:1", nullptr},
    {NETC_AF_INET6, "::ffff:010.0.0.1", nullptr},
    {NETC_AF_INET6, "1:2:3:4:5:6:7", nullptr},
    {NETC_AF_INET6, "1:2:3:4:5:6:7:8:9", nullptr},
    {NETC_AF_INET6, "1:2:3:4:5:6:7:8::", nullptr},
    {NETC_AF_INET6, "1:2:3:4::5:6:7:8", nullptr},
    {NETC_AF_INET6, "10000::", nullptr},
    {NETC_AF_INET6, ":1::", nullptr},
    {NETC_AF_INET6, "1::2:", nullptr},
    {NETC_AF_INET6, ":::", nullptr},
    {NETC_AF_INET6, "::g", nullptr},
    {NETC_AF_INET6, "", nullptr},
    {NETC_AF_INET6, "10.0.0.1", nullptr},
};
INSTANTIATE_TEST_SUITE_P(Netc, PtonTable, ::testing::ValuesIn(kPtonCases), caseName<PtonCase>);

TEST(NetcPton, RefusesBadArguments) {
    netc_addr out{};
    EXPECT_EQ(netc_pton(NETC_AF_INET4, nullptr, &out), NETC_ERR_BAD_ARGUMENT);
    EXPECT_EQ(netc_pton(NETC_AF_INET4, "1.2.3.4", nullptr), NETC_ERR_BAD_ARGUMENT);
    EXPECT_EQ(netc_pton(NETC_AF_ANY, "1.2.3.4", &out), NETC_ERR_BAD_ARGUMENT);
    EXPECT_EQ(netc_pton(5, "1.2.3.4", &out), NETC_ERR_BAD_ARGUMENT);
}

// Every printed address parses back to itself; addresses with long zero runs come up often.
TEST(NetcText, RandomAddressesRoundTrip) {
    const unsigned seed = std::random_device{}();
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 random(seed);
    for (int i = 0; i < 2000; ++i) {
        netc_addr addr{};
        addr.family = i % 4 == 0 ? NETC_AF_INET4 : NETC_AF_INET6;
        int bytes = addr.family == NETC_AF_INET4 ? 4 : 16;
        for (int b = 0; b < bytes; b += 2) {
            bool is_zero_group = random() % 2 == 0;
            addr.addr[b] = is_zero_group ? 0 : static_cast<uint8_t>(random());
            addr.addr[b + 1] = is_zero_group ? 0 : static_cast<uint8_t>(random());
        }
        std::string text = toText(addr);
        netc_addr parsed{};
        ASSERT_EQ(netc_pton(addr.family, text.c_str(), &parsed), NETC_OK) << text;
        ASSERT_EQ(std::memcmp(parsed.addr, addr.addr, sizeof addr.addr), 0) << text;
    }
}

TEST(NetcErrors, NamesEveryCode) {
    EXPECT_STREQ(netc_ErrorName(NETC_OK), "NETC_OK");
    EXPECT_STREQ(netc_ErrorName(0xFACE0004u), "NETC_ERR_RESOURCES");
    EXPECT_STREQ(netc_ErrorName(0xFFFFFFFFu), "NETC_ERR_FAILED");
    EXPECT_STREQ(netc_ErrorName(0xFACE0005u), "unknown");
}

}  // namespace
