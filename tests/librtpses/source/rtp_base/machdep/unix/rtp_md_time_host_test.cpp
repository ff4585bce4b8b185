/*
 * Checks the millisecond tick, the system time, the error texts and the choice of a hardware
 * address. The tick and address rules are tested through internal functions that take their input
 * as arguments, so wrap-arounds and odd interface lists need no special machine. Tables of named
 * cases drive both. Tests on the real clock and the real interfaces follow with looser checks,
 * because their values depend on the host.
 */
#include "rtp_md.h"
#include "rtp_md_internal.h"

#include <gtest/gtest.h>

#include <ostream>

#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>
#include <netpacket/packet.h>
#include <sys/socket.h>
#include <array>
#include <cstring>
#include <string>
#include <vector>

namespace {

// ---- Tick ----

struct WrapCase {
    // Two clock readings and the tick distance between them. For the second wrap, 2 * 4294967 s
    // lies 592 ms short of 2 * 2^32 ms, and 5 s later the tick is 4408: 592 + 4408 = 5000.
    const char* name;
    uint64_t earlier_sec, earlier_nsec;
    uint64_t later_sec, later_nsec;
    uint32_t expected_interval_ms;
};

void PrintTo(const WrapCase& c, std::ostream* out) {
    *out << c.name;
}

// 2^32 ms is 4294967 s + 296 ms.
const WrapCase kWrapCases[] = {
    {"no_wrap", 10, 0, 10, 250000000, 250},
    {"just_before_to_just_after", 4294967, 295000000, 4294967, 305000000, 10},
    {"exactly_at_wrap", 4294967, 295999999, 4294967, 296000000, 1},
    {"long_after_second_wrap", 2 * 4294967ull, 0, 2 * 4294967ull + 5, 500000, 5000},
    {"sub_millisecond_truncated", 3, 999999, 3, 1999999, 1},
};

class RtpMdTickWrap : public ::testing::TestWithParam<WrapCase> {};

TEST_P(RtpMdTickWrap, IntervalIsRightAsThirtyTwoBitDifference) {
    const WrapCase& c = GetParam();
    const uint32_t earlier = rtp_md_tick_from_clock(c.earlier_sec, c.earlier_nsec);
    const uint32_t later = rtp_md_tick_from_clock(c.later_sec, c.later_nsec);
    // Unsigned subtraction cancels one wrap. From 4294967.295 s to 4294967.305 s the ticks are
    // 0xFFFFFFFF and 9, and 9 - 0xFFFFFFFF is 10 modulo 2^32.
    EXPECT_EQ(static_cast<uint32_t>(later - earlier), c.expected_interval_ms);
}

INSTANTIATE_TEST_SUITE_P(Cases, RtpMdTickWrap, ::testing::ValuesIn(kWrapCases),
                         [](const ::testing::TestParamInfo<WrapCase>& param_info) {
                             return param_info.param.name;
                         });

TEST(RtpMdTime, TickIsTheTruncatedMillisecondCount) {
    EXPECT_EQ(rtp_md_tick_from_clock(4294967, 295000000), 0xFFFFFFFFu);
    EXPECT_EQ(rtp_md_tick_from_clock(4294967, 296000000), 0u);
    // 2999999 ns is one short of 3 ms and counts as 2, giving 1000 + 2.
    EXPECT_EQ(rtp_md_tick_from_clock(1, 2999999), 1002u);
}

TEST(RtpMdTime, SleepLastsAtLeastItsTimeOnTickAndSystime) {
    RTP_MD_TIME before{};
    ASSERT_EQ(rtp_md_get_systime(&before), RTP_MD_OK);
    // The tick readings sit inside the two system time readings, so both spans cover the whole
    // sleep.
    const uint32_t tick_before = rtp_md_get_tick();
    EXPECT_EQ(rtp_md_sleep(30), RTP_MD_OK);
    const uint32_t tick_after = rtp_md_get_tick();
    RTP_MD_TIME after{};
    ASSERT_EQ(rtp_md_get_systime(&after), RTP_MD_OK);

    // Truncating both ends cannot lose a millisecond here: 5.9 ms to 35.9 ms gives ticks 5 and 35,
    // still 30 apart.
    EXPECT_GE(static_cast<uint32_t>(tick_after - tick_before), 30u);
    EXPECT_LT(before.usec, 1000000u);
    EXPECT_LT(after.usec, 1000000u);
    // Widened first, since seconds * 1000000 no longer fits 32 bits from 4295 s on.
    const uint64_t before_us = uint64_t{before.sec} * 1000000u + before.usec;
    const uint64_t after_us = uint64_t{after.sec} * 1000000u + after.usec;
    EXPECT_GE(after_us - before_us, 30000u);
}

TEST(RtpMdModule, KeptEntriesAnswerAsDocumented) {
    EXPECT_EQ(rtp_md_initialize(nullptr), RTP_MD_OK);
    EXPECT_EQ(rtp_md_start_periodic_timer(10, nullptr), RTP_MD_ERR_NOTAVAIL);
    rtp_md_stop_periodic_timer();
    rtp_md_finalize();
    EXPECT_STREQ(rtp_md_error_name(RTP_MD_ERR_NOTAVAIL), "RTP_MD_ERR_NOTAVAIL");
    EXPECT_STREQ(rtp_md_error_name(0xFADE0004u), "RTP_MD_ERR_NORESOURCE");
    EXPECT_STREQ(rtp_md_error_name(0x12345678u), "RTP_MD_UNKNOWN");
    EXPECT_STREQ(rtp_md_error_message(RTP_MD_ERR_BADPARAM), "bad argument");
}

// ---- Hardware address, over interface lists built here ----

struct FakeInterface {
    const char* name;
    unsigned int flags;
    int family;  // AF_PACKET for a link-layer entry
    std::array<uint8_t, 6> mac;
};

constexpr unsigned int kEthernetFlags = IFF_UP | IFF_BROADCAST | IFF_MULTICAST;

// Builds the linked list that getifaddrs would return. Entries point at each other and into
// m_addresses, so both vectors get their final size in the constructor and never grow. Names are
// borrowed, not copied, and must outlive the list; the tables use string literals.
class FakeInterfaceList {
public:
    explicit FakeInterfaceList(const std::vector<FakeInterface>& interfaces)
        : m_entries(interfaces.size()), m_addresses(interfaces.size()) {
        for (size_t i = 0; i < interfaces.size(); ++i) {
            // sockaddr_storage is large and aligned enough for every address family, so the
            // link-layer form can be laid over it.
            sockaddr_storage& storage = m_addresses[i];
            std::memset(&storage, 0, sizeof(storage));
            if (interfaces[i].family == AF_PACKET) {
                auto* link = reinterpret_cast<sockaddr_ll*>(&storage);
                link->sll_family = AF_PACKET;
                link->sll_halen = 6;
                std::memcpy(link->sll_addr, interfaces[i].mac.data(), 6);
            } else {
                // Only the family is set, so an AF_INET row carries no hardware address at all.
                storage.ss_family = static_cast<sa_family_t>(interfaces[i].family);
            }
            ifaddrs& entry = m_entries[i];
            std::memset(&entry, 0, sizeof(entry));
            entry.ifa_name = const_cast<char*>(interfaces[i].name);
            entry.ifa_flags = interfaces[i].flags;
            entry.ifa_addr = reinterpret_cast<sockaddr*>(&storage);
            // The last entry ends the list with null; with no interfaces at all, head() returns
            // null instead.
            entry.ifa_next = i + 1 < interfaces.size() ? &m_entries[i + 1] : nullptr;
        }
    }
    const ifaddrs* head() const { return m_entries.empty() ? nullptr : &m_entries[0]; }

private:
    std::vector<ifaddrs> m_entries;
    std::vector<sockaddr_storage> m_addresses;
};

// The interface that must be skipped comes first and, unless its address is all zero, carries
// kEth1. A missing filter would therefore return an address other than the expected kEth0.
struct MacCase {
    const char* name;
    std::vector<FakeInterface> interfaces;
    uint32_t expected_result;
    std::array<uint8_t, 6> expected_mac;
};

void PrintTo(const MacCase& c, std::ostream* out) {
    *out << c.name;
}

// Fills the output before the call. Finding it unchanged after a failure proves that nothing was
// written.
const std::array<uint8_t, 6> kUntouched = {0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE};
const std::array<uint8_t, 6> kEth0 = {0x02, 0x11, 0x22, 0x33, 0x44, 0x55};
const std::array<uint8_t, 6> kEth1 = {0x02, 0xAA, 0xBB, 0xCC, 0xDD, 0xEE};
const std::array<uint8_t, 6> kZero = {0, 0, 0, 0, 0, 0};

const MacCase kMacCases[] = {
    {"first_qualifying_wins",
     {{"eth0", kEthernetFlags, AF_PACKET, kEth0}, {"eth1", kEthernetFlags, AF_PACKET, kEth1}},
     RTP_MD_OK,
     kEth0},
    {"skips_loopback",
     {{"lo", kEthernetFlags | IFF_LOOPBACK, AF_PACKET, kEth1}, {"eth0", kEthernetFlags, AF_PACKET, kEth0}},
     RTP_MD_OK,
     kEth0},
    {"skips_all_zero_address",
     {{"dummy0", kEthernetFlags, AF_PACKET, kZero}, {"eth0", kEthernetFlags, AF_PACKET, kEth0}},
     RTP_MD_OK,
     kEth0},
    {"skips_point_to_point",
     {{"tun0", kEthernetFlags | IFF_POINTOPOINT, AF_PACKET, kEth1},
      {"eth0", kEthernetFlags, AF_PACKET, kEth0}},
     RTP_MD_OK,
     kEth0},
    {"skips_entry_without_multicast",
     {{"eth9", IFF_UP | IFF_BROADCAST, AF_PACKET, kEth1}, {"eth0", kEthernetFlags, AF_PACKET, kEth0}},
     RTP_MD_OK,
     kEth0},
    {"skips_non_link_layer_entry",
     {{"eth0", kEthernetFlags, AF_INET, kEth1}, {"eth0", kEthernetFlags, AF_PACKET, kEth0}},
     RTP_MD_OK,
     kEth0},
    {"down_interface_still_counts",
     {{"eth0", IFF_BROADCAST | IFF_MULTICAST, AF_PACKET, kEth0}},
     RTP_MD_OK,
     kEth0},
    {"none_qualifies",
     {{"lo", IFF_UP | IFF_LOOPBACK, AF_PACKET, kZero}, {"dummy0", kEthernetFlags, AF_PACKET, kZero}},
     RTP_MD_ERR_FAIL,
     kUntouched},
    {"empty_list", {}, RTP_MD_ERR_FAIL, kUntouched},
};

class RtpMdMacAddr : public ::testing::TestWithParam<MacCase> {};

TEST_P(RtpMdMacAddr, PicksTheFirstEthernetLikeInterface) {
    const MacCase& c = GetParam();
    // Named and kept for the whole test because head() points into it.
    const FakeInterfaceList list(c.interfaces);
    std::array<uint8_t, 6> mac = kUntouched;
    EXPECT_EQ(rtp_md_pick_macaddr(list.head(), mac.data()), c.expected_result);
    EXPECT_EQ(mac, c.expected_mac);
}

INSTANTIATE_TEST_SUITE_P(Cases, RtpMdMacAddr, ::testing::ValuesIn(kMacCases),
                         [](const ::testing::TestParamInfo<MacCase>& param_info) {
                             return param_info.param.name;
                         });

TEST(RtpMdMacAddrHost, RealListGivesANonZeroAddressOrFails) {
    std::array<uint8_t, 6> mac = kUntouched;
    const uint32_t result = rtp_md_get_macaddr(mac.data());
    // Whether the host has a suitable interface is unknown, so both outcomes pass, each with its
    // own condition: a non-zero address on success, an untouched buffer on failure.
    if (result == RTP_MD_OK) {
        EXPECT_NE(mac, kZero);
    } else {
        EXPECT_EQ(result, RTP_MD_ERR_FAIL);
        EXPECT_EQ(mac, kUntouched);
    }
}

}  // namespace
