// The round-trip probe between two ends that share one manual clock.

#include "rtp_loopback_support.h"

#include <rtp_rtt.h>

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

uint32_t g_now = 0;
uint32_t manualTick() {
    return g_now;
}

using rtp_loopback::load32;
using rtp_loopback::store32;

/** A received APP item over a copy of the sent data (the core's items point into its own buffer). */
struct Received {
    std::vector<uint8_t> data;
    RTP_RTCP_ITEM item{};
    explicit Received(const RTP_RTCP_ITEM& sent) : data(sent.data, sent.data + sent.length), item(sent) {
        item.data = data.data();
    }
};

class ProbeTest : public ::testing::Test {
protected:
    void SetUp() override {
        g_now = 1000;
        rtp_rtt_SetTickFunc(manualTick);
        ASSERT_EQ(rtp_rtt_Init(&m_a, nullptr), 0u);
        ASSERT_EQ(rtp_rtt_Init(&m_b, nullptr), 0u);
    }
    void TearDown() override { rtp_rtt_SetTickFunc(nullptr); }

    static Received make(RTP_RTT_OBJ& probe) {
        RTP_RTCP_ITEM item{};
        EXPECT_EQ(rtp_rtt_MakePayload(&probe, &item), 0u);
        return Received(item);
    }
    static uint32_t parse(RTP_RTT_OBJ& probe, const Received& received, RTP_RTT_DELAYS* delays = nullptr) {
        return rtp_rtt_ParsePayload(&probe, &received.item, 1, delays);
    }

    RTP_RTT_OBJ m_a{};
    RTP_RTT_OBJ m_b{};
};

TEST_F(ProbeTest, FirstProbeIsEightBytesOfNameAndTick) {
    const Received first = make(m_a);
    EXPECT_EQ(first.item.packet_type, 204);
    EXPECT_EQ(first.item.count, 1);
    EXPECT_EQ(first.item.padding, 0);
    ASSERT_EQ(first.item.length, 8u);
    EXPECT_EQ(std::memcmp(first.data.data(), "RTT ", 4), 0);
    EXPECT_EQ(load32(first.data.data() + 4), 1000u);
    EXPECT_EQ(m_a.started, 1);
    EXPECT_EQ(m_a.last_echo, 999u);

    EXPECT_EQ(parse(m_b, first), 0u) << "an 8-byte probe only arms the echo";
    EXPECT_EQ(m_b.echo_pending, 1);
    EXPECT_EQ(m_b.rtt_valid, 0);
}

TEST_F(ProbeTest, RoundTripSubtractsThePeersHoldingTime) {
    const Received a1 = make(m_a);  // A at 1000
    g_now = 1010;
    ASSERT_EQ(parse(m_b, a1), 0u);  // B receives at 1010
    g_now = 1030;
    const Received b1 = make(m_b);  // B echoes at 1030
    ASSERT_EQ(b1.item.length, 16u);
    EXPECT_EQ(load32(b1.data.data() + 8), 1000u) << "A's tick echoed";
    EXPECT_EQ(load32(b1.data.data() + 12), 1010u) << "B's arrival tick";
    EXPECT_EQ(m_b.echo_pending, 0);
    g_now = 1050;
    EXPECT_EQ(parse(m_a, b1), 1u);
    EXPECT_EQ(m_a.rtt_valid, 1);
    EXPECT_EQ(m_a.rtt_ms, 30u) << "(1050 - 1000) - (1030 - 1010)";

    // The same echo again, or an older one, gives nothing new.
    g_now = 1200;
    EXPECT_EQ(parse(m_a, b1), 0u);
    EXPECT_EQ(m_a.rtt_ms, 30u);
    Received older = b1;
    store32(older.data.data() + 8, 999);
    EXPECT_EQ(parse(m_a, older), 0u);
    EXPECT_EQ(m_a.rtt_ms, 30u);
}

TEST_F(ProbeTest, ZeroRoundTripIsReportedAsOne) {
    const Received a1 = make(m_a);
    ASSERT_EQ(parse(m_b, a1), 0u);
    const Received b1 = make(m_b);
    EXPECT_EQ(parse(m_a, b1), 1u);
    EXPECT_EQ(m_a.rtt_ms, 1u);
}

TEST_F(ProbeTest, EchoArrivingBeforeItWasSentIsIgnored) {
    g_now = 5000;
    const Received a1 = make(m_a);
    ASSERT_EQ(parse(m_b, a1), 0u);
    Received b1 = make(m_b);
    store32(b1.data.data() + 8, 6000);  // an own tick from the future
    EXPECT_EQ(parse(m_a, b1), 0u);
    EXPECT_EQ(m_a.rtt_valid, 0);
}

TEST_F(ProbeTest, NothingIsComputedBeforeTheOwnFirstProbe) {
    const Received a1 = make(m_a);
    ASSERT_EQ(parse(m_b, a1), 0u);
    const Received b1 = make(m_b);
    RTP_RTT_OBJ fresh{};
    ASSERT_EQ(rtp_rtt_Init(&fresh, nullptr), 0u);
    EXPECT_EQ(parse(fresh, b1), 0u);
    EXPECT_EQ(fresh.echo_pending, 1);
}

TEST_F(ProbeTest, ModeThreeCarriesTheDelaysWithFiveAndFourSwappedOnTheWire) {
    RTP_RTT_DELAYS mine{{10, 11, 12, 13, 14, 15, 16}};
    RTP_RTT_DELAYS theirs{{20, 21, 22, 23, 24, 25, 26}};
    ASSERT_EQ(rtp_rtt_Init(&m_a, &mine), 0u);
    ASSERT_EQ(rtp_rtt_Init(&m_b, &theirs), 0u);
    EXPECT_EQ(m_a.mode, 3);
    setRttRecvDelay(&m_b, 40);
    const Received a1 = make(m_a);
    EXPECT_EQ(a1.item.count, 3);
    ASSERT_EQ(a1.item.length, 8u) << "no echo yet";
    g_now = 1004;
    ASSERT_EQ(parse(m_b, a1), 0u);
    const Received b1 = make(m_b);
    ASSERT_EQ(b1.item.length, 44u);
    const uint32_t wire[7] = {40, 21, 22, 23, 25, 24, 26};
    for (uint32_t i = 0; i < 7; ++i) {
        EXPECT_EQ(load32(b1.data.data() + 16 + i * 4), wire[i]) << "word " << 4 + i;
    }
    g_now = 1010;
    RTP_RTT_DELAYS got{};
    ASSERT_EQ(parse(m_a, b1, &got), 1u);
    EXPECT_EQ(m_a.rtt_ms, 10u);
    const uint32_t expected[7] = {40, 21, 22, 23, 24, 25, 26};
    for (uint32_t i = 0; i < 7; ++i) {
        EXPECT_EQ(got.delay[i], expected[i]) << "delay " << i;
    }
}

TEST_F(ProbeTest, PlainModeReportsZeroDelays) {
    const Received a1 = make(m_a);
    ASSERT_EQ(parse(m_b, a1), 0u);
    const Received b1 = make(m_b);
    RTP_RTT_DELAYS got{{1, 1, 1, 1, 1, 1, 1}};
    ASSERT_EQ(parse(m_a, b1, &got), 1u);
    for (const uint32_t value : got.delay) {
        EXPECT_EQ(value, 0u);
    }
}

struct RefusedCase {
    const char* name;
    uint8_t mode;     // probe mode
    uint8_t subtype;  // of the packet
    uint8_t packet_type;
    uint32_t length;  // bytes of data
    const char* word0;
};

class RefusedProbe : public ::testing::TestWithParam<RefusedCase> {};

TEST_P(RefusedProbe, IsIgnored) {
    const RefusedCase& c = GetParam();
    RTP_RTT_OBJ probe{};
    RTP_RTT_DELAYS delays{};
    ASSERT_EQ(rtp_rtt_Init(&probe, c.mode == 3 ? &delays : nullptr), 0u);
    std::vector<uint8_t> data(48, 0);
    std::memcpy(data.data(), c.word0, 4);
    RTP_RTCP_ITEM item{0, c.subtype, c.packet_type, c.length, data.data()};
    EXPECT_EQ(rtp_rtt_ParsePayload(&probe, &item, 1, nullptr), 0xFFFFFFFFu);
    EXPECT_EQ(probe.echo_pending, 0);
}

const RefusedCase kRefused[] = {
    {"ModeOneWithModeThreeSize", 1, 1, 204, 44, "RTT "},
    {"ModeThreeWithModeOneEchoSize", 3, 3, 204, 16, "RTT "},
    {"WrongName", 1, 1, 204, 8, "RTX "},
    {"OtherSubtype", 1, 3, 204, 8, "RTT "},
    {"NotApp", 1, 1, 202, 8, "RTT "},
    {"NotWholeWords", 1, 1, 204, 10, "RTT "},
    {"ThreeWords", 1, 1, 204, 12, "RTT "},
};

INSTANTIATE_TEST_SUITE_P(Probe, RefusedProbe, ::testing::ValuesIn(kRefused),
                         [](const ::testing::TestParamInfo<RefusedCase>& param) { return param.param.name; });

TEST(ProbeArguments, MissingArgumentsAreRefused) {
    RTP_RTT_OBJ probe{};
    RTP_RTCP_ITEM item{};
    EXPECT_EQ(rtp_rtt_Init(nullptr, nullptr), 0xFADE0001u);
    EXPECT_EQ(rtp_rtt_MakePayload(nullptr, &item), 0xFADE0001u);
    EXPECT_EQ(rtp_rtt_MakePayload(&probe, nullptr), 0xFADE0001u);
    EXPECT_EQ(rtp_rtt_ParsePayload(nullptr, &item, 1, nullptr), 0xFADE0001u);
    EXPECT_EQ(rtp_rtt_ParsePayload(&probe, nullptr, 1, nullptr), 0xFADE0001u);
    EXPECT_EQ(rtp_rtt_ParsePayload(&probe, nullptr, 0, nullptr), 0xFFFFFFFFu) << "no items, no probe";
}

TEST(ProbeItems, FirstMatchingAppAmongOtherItemsIsTaken) {
    RTP_RTT_OBJ probe{};
    ASSERT_EQ(rtp_rtt_Init(&probe, nullptr), 0u);
    uint8_t bye[4] = {};
    uint8_t app[8] = {'R', 'T', 'T', ' ', 0, 0, 0, 7};
    RTP_RTCP_ITEM items[2] = {{0, 1, 203, 0, bye}, {0, 1, 204, 8, app}};
    EXPECT_EQ(rtp_rtt_ParsePayload(&probe, items, 2, nullptr), 0u);
    EXPECT_EQ(probe.peer_tick, 7u);
}

}  // namespace
