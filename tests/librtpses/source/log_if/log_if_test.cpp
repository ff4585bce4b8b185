/*
 * Reports sent with log_send_neterror are captured here through an event sink and checked field by
 * field. The fixture installs record_event with its own vector as the user pointer, so a report is
 * copied into that vector while the call runs and the test reads the copy afterwards. Tests that
 * expect a module name call log_if_init first, because the name stays blank until then. The cases
 * cover the record layout, address masking, module names and calls that deliver nothing.
 */
#include <log_if.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <ostream>
#include <string>
#include <vector>

namespace {

/* What the sink saw of one record, copied out while the call lasted. */
struct RecordedEvent {
    std::string category;
    std::string event_name;
    std::string account_system;
    int32_t value = 0;
    std::map<std::string, std::string> strings;
    std::map<std::string, int64_t> integers;
    // Counted apart from the maps: a field name sent twice would collapse to one map entry but
    // still raise the count.
    size_t string_count = 0;
    size_t integer_count = 0;
};

// Both field arrays are read up to the first entry with a null name, or to their end when they are
// full.
int32_t record_event(const log_if_event_record* record, void* user) {
    auto* events = static_cast<std::vector<RecordedEvent>*>(user);
    RecordedEvent event;
    event.category = record->category;
    event.event_name = record->event_name;
    event.account_system = record->account_system;
    event.value = record->value;
    for (const log_if_string_field& field : record->strings) {
        if (field.name == nullptr || field.value == nullptr) {
            break;
        }
        event.strings[field.name] = field.value;
        ++event.string_count;
    }
    for (const log_if_integer_field& field : record->integers) {
        if (field.name == nullptr) {
            break;
        }
        event.integers[field.name] = field.value;
        ++event.integer_count;
    }
    events->push_back(event);
    return 0;
}

netc_addr address(NETC_AF family, const char* text) {
    netc_addr out{};
    EXPECT_EQ(netc_pton(family, text, &out), NETC_OK) << text;
    return out;
}

class LogIfTest : public ::testing::Test {
protected:
    void SetUp() override { log_if_set_event_sink(record_event, &m_events); }
    // The sink holds a pointer to m_events, so it is removed before the fixture and its vector are
    // destroyed.
    void TearDown() override { log_if_set_event_sink(nullptr, nullptr); }
    std::vector<RecordedEvent> m_events;
};

TEST_F(LogIfTest, ReportBeforeInitCarriesEmptyModuleName) {
    /* Each test runs in its own process, so the table is still empty here. */
    const netc_addr remote = address(NETC_AF_INET4, "198.51.100.7");
    log_send_neterror(LOG_MODULE_NSGM, 3, &remote, 0x10, 1, 2);
    ASSERT_EQ(m_events.size(), 1u);
    EXPECT_EQ(m_events[0].strings.at("target_module"), "");
}

TEST_F(LogIfTest, RecordHasTheFixedLayout) {
    log_if_init();
    const netc_addr remote = address(NETC_AF_INET4, "203.0.113.45");
    // The last id has its top bit set: it must widen to 4294967295 in the 64-bit field, where a
    // sign extension would give -1.
    log_send_neterror(LOG_MODULE_RTP_AUD, 5, &remote, 0xFACE0004u, 7, 0xFFFFFFFFu);
    ASSERT_EQ(m_events.size(), 1u);
    const RecordedEvent& event = m_events[0];
    EXPECT_EQ(event.category, "debug");
    EXPECT_EQ(event.event_name, "internal_error");
    EXPECT_EQ(event.account_system, "None");
    EXPECT_EQ(event.value, 5);
    EXPECT_EQ(event.string_count, 2u);
    EXPECT_EQ(event.strings.at("target_module"), "rtp_aud");
    EXPECT_EQ(event.strings.at("remote_ip_upper"), "203.0.0.0");
    EXPECT_EQ(event.integer_count, 3u);
    EXPECT_EQ(event.integers.at("local_rtpsesid"), 7);
    EXPECT_EQ(event.integers.at("remote_rtpsesid"), 0xFFFFFFFFll);
    EXPECT_EQ(event.integers.at("error_code"), 0xFACE0004ll);
}

struct MaskCase {
    NETC_AF family;
    const char* address;
    const char* masked;
};

void PrintTo(const MaskCase& c, std::ostream* out) {
    *out << c.address;
}

class LogIfMaskTest : public LogIfTest, public ::testing::WithParamInterface<MaskCase> {};

TEST_P(LogIfMaskTest, RemoteAddressKeepsOnlyItsUpperHalf) {
    log_if_init();
    const MaskCase& c = GetParam();
    netc_addr remote = address(c.family, c.address);
    // A scope id is set so that one leaking into the text would show: fe80::1 must come out as
    // "FE80::" with no suffix.
    remote.scope_id = 3;
    log_send_neterror(LOG_MODULE_RTP_SES, 1, &remote, 0, 0, 0);
    ASSERT_EQ(m_events.size(), 1u);
    EXPECT_EQ(m_events[0].strings.at("remote_ip_upper"), c.masked);
}

const MaskCase kMaskCases[] = {
    {NETC_AF_INET4, "203.0.113.45", "203.0.0.0"},
    {NETC_AF_INET4, "10.1.255.255", "10.1.0.0"},
    {NETC_AF_INET6, "2001:db8:1:2:3:4:5:6", "2001:DB8:1:2::"},
    {NETC_AF_INET6, "fe80::1", "FE80::"},
};

// Test names may hold only letters, digits and underscores, so "fe80::1" becomes "fe80__1".
std::string mask_name(const ::testing::TestParamInfo<MaskCase>& info) {
    std::string name = info.param.address;
    for (char& c : name) {
        c = (c == '.' || c == ':') ? '_' : c;
    }
    return name;
}

INSTANTIATE_TEST_SUITE_P(Addresses, LogIfMaskTest, ::testing::ValuesIn(kMaskCases), mask_name);

TEST_F(LogIfTest, ModuleNamesAndUnknownModule) {
    log_if_init();
    const netc_addr remote = address(NETC_AF_INET4, "192.0.2.1");
    // The closing 9 is no known module; its report must still arrive, with an empty name.
    const LOG_MODULE_TYPE modules[] = {LOG_MODULE_NSGM, LOG_MODULE_RTP_AUD, LOG_MODULE_RTP_SES,
                                       LOG_MODULE_AUDFILE, 9};
    for (LOG_MODULE_TYPE module : modules) {
        log_send_neterror(module, 2, &remote, 0, 0, 0);
    }
    ASSERT_EQ(m_events.size(), 5u);
    const char* expected[] = {"nsgm", "rtp_aud", "rtp_ses", "audfile", ""};
    for (size_t i = 0; i < 5; ++i) {
        EXPECT_EQ(m_events[i].strings.at("target_module"), expected[i]) << i;
    }
}

// A null address stops the report even with a sink installed; the second half has a valid address
// but no sink, and must simply return.
TEST_F(LogIfTest, NoAddressSendsNothingAndNoSinkDropsQuietly) {
    log_if_init();
    log_send_neterror(LOG_MODULE_NSGM, 1, nullptr, 0, 0, 0);
    EXPECT_TRUE(m_events.empty());
    log_if_set_event_sink(nullptr, nullptr);
    const netc_addr remote = address(NETC_AF_INET4, "192.0.2.1");
    log_send_neterror(LOG_MODULE_NSGM, 1, &remote, 0, 0, 0);
    EXPECT_TRUE(m_events.empty());
}

}  // namespace
