// Plain computations of the member connections: port prediction, NAT64 prefixes and the usage-event code
// of a member report.
#include <nsgm_internal.h>
#include <nsgm_nat64.h>

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace nsgm_connect_test {
namespace {

struct PredictionCase {
    const char* name;
    uint16_t base;
    std::vector<uint16_t> expected;  // 0: that try is skipped
};

void PrintTo(const PredictionCase& c, std::ostream* os) {
    *os << c.name;
}

const PredictionCase kPredictions[] = {
    {"base_40000", 40000, {40000, 40001, 40002, 40003, 39997, 39998, 39999,  // the window around the base
                           40000, 40001, 40002, 40003, 39997, 39998, 39999,  // again
                           40007, 40008, 40009, 40010, 40004, 40005, 40006,  // seven above, twice
                           40007, 40008, 40009, 40010, 40004, 40005, 40006,
                           40014, 40015, 40016, 40017, 40011, 40012, 40013,  // fourteen above, twice
                           40014, 40015, 40016, 40017, 40011, 40012, 40013,
                           40000, 40001, 40002, 40003, 39997, 39998, 39999}},  // and from the start
    // Near the top a port above 65535 is skipped, and the offset still moves on to the window below.
    {"base_65534", 65534, {65534, 65535, 0,     0,     65531, 65532, 65533, 65534, 65535, 0,    0,
                           65531, 65532, 65533, 65534, 65535, 0,     0,     65531, 65532, 65533}},
    // A shifted window that would pass 65535 falls back to the base window.
    {"base_65526_shift_falls_back", 65526, {65526, 65527, 65528, 65529, 65523, 65524, 65525, 65526, 65527,
                                            65528, 65529, 65523, 65524, 65525, 65533, 65534, 65535, 65529,
                                            65530, 65531, 65532, 65533, 65534, 65535, 65529, 65530, 65531,
                                            65532, 65526, 65527, 65528, 65529, 65523, 65524, 65525}},
    {"base_2_skips_port_0_and_below", 2, {2, 3, 4, 5, 0, 0, 1}},
};

class PredictionTest : public ::testing::TestWithParam<PredictionCase> {};

TEST_P(PredictionTest, PortsInOrder) {
    const PredictionCase& c = GetParam();
    nsgm_trial_rec trial{};
    trial.base_port = c.base;
    for (size_t i = 0; i < c.expected.size(); ++i) {
        EXPECT_EQ(nsgm_predict_port(trial), c.expected[i]) << "try " << i + 1;
    }
}

INSTANTIATE_TEST_SUITE_P(Bases, PredictionTest, ::testing::ValuesIn(kPredictions),
                         [](const auto& case_info) { return std::string(case_info.param.name); });

netc_addr v6(const char* text) {
    netc_addr a{};
    EXPECT_EQ(netc_pton(NETC_AF_INET6, text, &a), 0u) << text;
    return a;
}

netc_addr v4(const char* text) {
    netc_addr a{};
    EXPECT_EQ(netc_pton(NETC_AF_INET4, text, &a), 0u) << text;
    return a;
}

struct EmbedCase {
    uint32_t prefix_bytes;
    const char* prefix;
    const char* embedded;  // 192.0.2.33 in that prefix (the examples of RFC 6052 section 2.4)
};

const EmbedCase kEmbeddings[] = {
    {4, "2001:db8::", "2001:db8:c000:221::"},
    {5, "2001:db8:100::", "2001:db8:1c0:2:21::"},
    {6, "2001:db8:122::", "2001:db8:122:c000:2:2100::"},
    {7, "2001:db8:122:300::", "2001:db8:122:3c0:0:221::"},
    {9, "2001:db8:122:344::", "2001:db8:122:344:c0:2:2100:0"},
    {12, "2001:db8:122:344::", "2001:db8:122:344::c000:221"},
};

class EmbedTest : public ::testing::TestWithParam<EmbedCase> {};

TEST_P(EmbedTest, EmbedsAndExtracts) {
    const EmbedCase& c = GetParam();
    const netc_addr prefix = v6(c.prefix);
    const netc_addr address = v4("192.0.2.33");
    netc_addr out{};
    ASSERT_EQ(nsgm_nat64_embed(&prefix, c.prefix_bytes, &address, &out), 0u);
    const netc_addr expected = v6(c.embedded);
    EXPECT_EQ(std::memcmp(out.addr, expected.addr, 16), 0);
    EXPECT_EQ(out.family, NETC_AF_INET6);
    netc_addr back{};
    ASSERT_TRUE(nsgm_nat64_extract(&prefix, c.prefix_bytes, &out, &back));
    EXPECT_EQ(back.family, NETC_AF_INET4);
    EXPECT_EQ(std::memcmp(back.addr, address.addr, 4), 0);
}

INSTANTIATE_TEST_SUITE_P(Lengths, EmbedTest, ::testing::ValuesIn(kEmbeddings), [](const auto& case_info) {
    return "bytes_" + std::to_string(case_info.param.prefix_bytes);
});

TEST(Nat64Test, RefusesWhatItCannotEmbed) {
    const netc_addr prefix = v6("64:ff9b::");
    const netc_addr address = v4("192.0.2.1");
    netc_addr out = v6("::1");
    const netc_addr untouched = out;
    EXPECT_EQ(nsgm_nat64_embed(&prefix, 8, &address, &out), 0xFAEE0001u);
    EXPECT_EQ(nsgm_nat64_embed(&address, 12, &address, &out), 0xFAEE0001u);
    EXPECT_EQ(nsgm_nat64_embed(&prefix, 12, &prefix, &out), 0xFAEE0001u);
    EXPECT_EQ(nsgm_nat64_embed(nullptr, 12, &address, &out), 0xFAEE0001u);
    EXPECT_EQ(std::memcmp(&out, &untouched, sizeof out), 0);
    netc_addr back{};
    const netc_addr outside = v6("2001:db8::c000:201");
    EXPECT_FALSE(nsgm_nat64_extract(&prefix, 12, &outside, &back));
}

TEST(Nat64Test, FindsTheWellKnownPrefixAmongTheAnswers) {
    struct Case {
        std::vector<const char*> answers;
        const char* prefix;  // null: none
        uint32_t bytes;
    };
    const Case cases[] = {
        {{"64:ff9b::c000:aa"}, "64:ff9b::", 12},
        {{"2001:db8::1", "64:ff9b::c000:ab"}, "64:ff9b::", 12},
        {{"2001:db8:122:344:c0:0:aa00:0"}, "2001:db8:122:344::", 9},
        {{"2001:db8:c000:aa::"}, "2001:db8::", 4},
        {{"::ffff:192.0.0.170"}, nullptr, 0},  // IPv4-mapped does not count
        {{"64:ff9b::c000:ac"}, nullptr, 0},    // not a well-known address
        {{"2001:db8::1"}, nullptr, 0},
    };
    for (const auto& c : cases) {
        std::vector<netc_addr> answers;
        for (const char* text : c.answers) {
            answers.push_back(v6(text));
        }
        netc_addr prefix{};
        uint32_t bytes = 0;
        const uint32_t result =
            nsgm_nat64_find_prefix(answers.data(), static_cast<uint32_t>(answers.size()), &prefix, &bytes);
        if (c.prefix == nullptr) {
            EXPECT_EQ(result, 0xFFFFFFFFu) << c.answers[0];
            continue;
        }
        ASSERT_EQ(result, 0u) << c.answers.back();
        EXPECT_EQ(bytes, c.bytes) << c.answers.back();
        const netc_addr expected = v6(c.prefix);
        EXPECT_EQ(std::memcmp(prefix.addr, expected.addr, 16), 0) << c.answers.back();
    }
}

// The handle records are large; one lives for the whole test program.
nsgm_handle_rec& scratchHandle() {
    static auto* h = new nsgm_handle_rec();
    return *h;
}

TEST(Nat64Test, TriesToIpv4MembersGoToTheEmbeddedAddress) {
    nsgm_handle_rec& h = scratchHandle();
    h.nat64_prefix = v6("64:ff9b::");
    h.nat64_prefix_bytes = 12;
    const netc_addr member = v4("192.0.2.1");
    const netc_addr sent_to = nsgm_nat64_apply(h, member);
    const netc_addr expected = v6("64:ff9b::c000:201");
    EXPECT_EQ(sent_to.family, NETC_AF_INET6);
    EXPECT_EQ(std::memcmp(sent_to.addr, expected.addr, 16), 0);
    // IPv6 members and handles without prefix are left alone.
    const netc_addr native = v6("2001:db8::5");
    EXPECT_EQ(std::memcmp(nsgm_nat64_apply(h, native).addr, native.addr, 16), 0);
    h.nat64_prefix_bytes = 0;
    EXPECT_EQ(nsgm_nat64_apply(h, member).family, NETC_AF_INET4);
}

struct CodeCase {
    const char* name;
    uint32_t reason;
    int32_t budget;
    uint32_t port_index;
    bool v6_target;
    uint16_t mapped_port;
    uint32_t mapping_flag;
    bool no_retry;
    uint32_t other_connected;
    uint32_t state;
    uint32_t tries;
    uint32_t expected;
};

void PrintTo(const CodeCase& c, std::ostream* os) {
    *os << c.name;
}

const CodeCase kCodes[] = {
    {"reason_only", 3, -1, 0, false, 0, 0, false, 0, 1, 0, 0x00100003u},
    {"budget_plus_one", 1, 2, 0, false, 0, 0, false, 0, 2, 0, 0x00200031u},
    {"port_index", 2, 0, 5, false, 0, 0, false, 0, 3, 0, 0x00300512u},
    {"ipv6_target", 0, 0, 0, true, 0, 0, false, 0, 6, 0, 0x00601010u},
    {"mapped_port", 0, 0, 0, false, 4000, 0, false, 0, 6, 0, 0x00602010u},
    {"mapping_flag", 0, 0, 0, false, 0, 1, false, 0, 6, 0, 0x00604010u},
    {"no_retry", 0, -1, 0, false, 0, 0, true, 0, 6, 0, 0x00608000u},
    {"connected_members_with_itself", 2, 1, 0, false, 0, 0, false, 3, 7, 0, 0x00740022u},
    {"tries_received", 3, 2, 1, false, 0, 0, false, 0, 2, 200, 0xC8200133u},
    {"tries_capped_at_255", 3, 2, 1, false, 0, 0, false, 0, 2, 1000, 0xFF200133u},
};

class CodeTest : public ::testing::TestWithParam<CodeCase> {};

TEST_P(CodeTest, PacksTheFields) {
    const CodeCase& c = GetParam();
    nsgm_handle_rec& h = scratchHandle();
    for (auto& m : h.members) {
        nsgm_reset_member(m);
    }
    nsgm_reset_trial(h);
    nsgm_member_rec& m = h.members[0];
    m.state = c.state;
    h.trial.member = 0;
    h.trial.budget = c.budget;
    h.trial.port_index = c.port_index;
    nsgm_port_rec& p = m.ports[c.port_index];
    if (c.v6_target) {
        p.v6_target.family = NETC_AF_INET6;
    }
    p.mapped_port = c.mapped_port;
    p.mapping_flag = c.mapping_flag;
    p.no_retry = c.no_retry;
    p.received_tries = c.tries;
    for (uint32_t i = 0; i < c.other_connected; ++i) {
        h.members[1 + i].state = NSGM_MEMBER_CONNECTED;
    }
    EXPECT_EQ(nsgm_member_event_code(h, m, c.reason), c.expected);
}

INSTANTIATE_TEST_SUITE_P(Fields, CodeTest, ::testing::ValuesIn(kCodes),
                         [](const auto& case_info) { return std::string(case_info.param.name); });

}  // namespace
}  // namespace nsgm_connect_test
