// Offset estimation between the sender's RTP clock and the local clock, on a bare session object.

#include "rtp_aud_internal.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <numeric>
#include <random>

namespace {

constexpr uint32_t kRate = 48000;
// 48 clock units per millisecond, an exact division at this rate.
constexpr uint32_t kMs = kRate / 1000;

class OffsetTest : public ::testing::Test {
protected:
    // A bare object without session creation or sockets: the tests call the estimator directly and
    // read its fields. The first_packet flag is set after the reset so that the first timestamp is
    // not measured against a previous one.
    void SetUp() override {
        m_obj = std::make_unique<rtp_aud_obj>();
        m_obj->prm.recv_fmt = RTP_AUD_FMT{kRate, 2, 16};
        rtp_aud_reset_offset(*m_obj);
        m_obj->first_packet = 1;
    }

    /** Puts the estimate into tracking with `offset`, the last packet at `ts`. */
    void tracking(uint32_t offset, uint32_t ts) {
        m_obj->offset = offset;
        m_obj->offset_state = RTP_AUD_OFFSET_TRACKING;
        // With the flag cleared, the next packet is compared with `ts`, so a test has to continue
        // within 10 s of it unless it wants a jump.
        m_obj->first_packet = 0;
        m_obj->last_packet_ts = ts;
    }

    std::unique_ptr<rtp_aud_obj> m_obj;
};

// The delays are a shuffled run of 0 to 199, so each occurs once and the median is known whatever
// the order. Sorted index 100 holds 100, which gives an offset of 7000 + 100 * 10 = 8000.
TEST_F(OffsetTest, FirstTwoHundredPacketsGiveTheMedian) {
    std::vector<uint32_t> delays(RTP_AUD_OFFSET_SAMPLES);
    std::iota(delays.begin(), delays.end(), 0u);
    const uint32_t seed = 20261216;
    std::mt19937 random(seed);
    std::shuffle(delays.begin(), delays.end(), random);
    // The start lies 4096 units below the wrap, so the timestamp passes zero at index 18 (18 * 240
    // = 4320). The arrival time has wrapped from the first packet on, so the difference only works
    // modulo 2^32.
    uint32_t ts = 0xFFFFF000u;  // wraps on the way
    for (uint32_t i = 0; i < RTP_AUD_OFFSET_SAMPLES; ++i) {
        // Checked before each call, so the switch to tracking may happen only with the last
        // sample.
        EXPECT_EQ(m_obj->offset_state, RTP_AUD_OFFSET_COLLECTING) << "packet " << i << " seed " << seed;
        ASSERT_TRUE(rtp_aud_track_offset(*m_obj, ts, ts + 7000 + delays[i] * 10));
        ts += 240;
    }
    EXPECT_EQ(m_obj->offset_state, RTP_AUD_OFFSET_TRACKING);
    EXPECT_EQ(m_obj->offset, 7000u + 100 * 10) << "the 101st smallest; seed " << seed;
}

struct StepCase {
    const char* name;
    int32_t deviation_ms_x10;  // tenths of ms
    int32_t moved_units;       // offset change in receive-clock units
};

class OffsetStep : public OffsetTest, public ::testing::WithParamInterface<StepCase> {};

TEST_P(OffsetStep, MovesByAQuarterOfTheStep) {
    const StepCase& c = GetParam();
    const uint32_t offset = 100000;
    const uint32_t ts = 5000000;
    tracking(offset, ts - 240);
    // Multiplying first keeps the tenths: 400 * 48 / 10 = 1920 units for 40 ms. The arithmetic is
    // signed so that early cases stay negative, and the final cast lets them subtract through
    // unsigned wrap.
    const auto deviation = static_cast<uint32_t>(c.deviation_ms_x10 * static_cast<int32_t>(kMs) / 10);
    ASSERT_TRUE(rtp_aud_track_offset(*m_obj, ts, ts + offset + deviation));
    EXPECT_EQ(static_cast<int32_t>(m_obj->offset - offset), c.moved_units);
    // The deviation is what remains after the offset has moved: 40 ms late is 1920 units, the
    // offset takes 480, and 1440 are left.
    EXPECT_EQ(m_obj->current_deviation.load(), static_cast<int32_t>(deviation) - c.moved_units);
    EXPECT_EQ(m_obj->peak_deviation.load(), m_obj->current_deviation.load());
}

// A quarter of the deviation is taken, but late steps of 100 ms and 1999 ms stop at 12.5 ms (600
// units), where a quarter of 100 ms would be 25 ms. At 3 s late the full quarter applies again,
// and the early steps have no such limit. The negative entries cast kMs because -10 * kMs would be
// a huge unsigned value that cannot initialise an int32_t.
const StepCase kSteps[] = {
    {"Late40msMoves10ms", 400, 10 * kMs},
    {"Late100msMovesOnly12_5ms", 1000, 600},
    {"Late1999msMovesOnly12_5ms", 19990, 600},
    {"Late3sMoves750ms", 30000, 750 * kMs},
    {"Early40msMovesBack10ms", -400, -10 * static_cast<int32_t>(kMs)},
    {"Early100msMovesBack25ms", -1000, -25 * static_cast<int32_t>(kMs)},
    {"OnTimeStays", 0, 0},
};

INSTANTIATE_TEST_SUITE_P(Offset, OffsetStep, ::testing::ValuesIn(kSteps),
                         [](const ::testing::TestParamInfo<StepCase>& param) { return param.param.name; });

TEST_F(OffsetTest, PeakKeepsTheLargestMagnitude) {
    const uint32_t offset = 1000;
    uint32_t ts = 480000;
    tracking(offset, ts);
    ts += 240;
    // 40 ms early is -1920 units; the offset gives way by 480, so the recorded peak is -1440.
    ASSERT_TRUE(rtp_aud_track_offset(*m_obj, ts, ts + offset - 40 * kMs));
    const int32_t early = m_obj->peak_deviation.load();
    EXPECT_LT(early, 0);
    ts += 240;
    // Uses the object's offset, since the early packet has already moved it from 1000 to 520. The
    // 4 ms are then 192 units late.
    ASSERT_TRUE(rtp_aud_track_offset(*m_obj, ts, ts + m_obj->offset + 4 * kMs));
    EXPECT_EQ(m_obj->peak_deviation.load(), early) << "a smaller deviation does not replace the peak";
}

TEST_F(OffsetTest, JumpOfMoreThanTenSecondsDropsThePacketAndRestarts) {
    const uint32_t ts = 1000000;
    tracking(5000, ts);
    // The arrival advances together with the timestamp, so the deviation is zero and only the
    // timestamp distance of 480000 units is tested.
    EXPECT_TRUE(rtp_aud_track_offset(*m_obj, ts + 10 * kRate, ts + 10 * kRate + 5000))
        << "exactly 10 s is kept";
    EXPECT_EQ(m_obj->offset_state, RTP_AUD_OFFSET_TRACKING);

    const uint32_t last = ts + 10 * kRate;
    // A backward distance of 480001 units, one past the limit, so the limit holds in both
    // directions.
    EXPECT_FALSE(rtp_aud_track_offset(*m_obj, last - 10 * kRate - 1, last));
    EXPECT_EQ(m_obj->offset_state, RTP_AUD_OFFSET_COLLECTING);
    EXPECT_EQ(m_obj->offset, 0u);
    EXPECT_EQ(m_obj->sample_count, 0u);
    EXPECT_EQ(m_obj->last_packet_ts, last - 10 * kRate - 1) << "the new clock is the reference";
    // 240 units after the dropped packet's timestamp, hence no second jump. The count of 1 shows
    // that the dropped packet left no sample.
    EXPECT_TRUE(rtp_aud_track_offset(*m_obj, last - 10 * kRate + 239, last + 1));
    EXPECT_EQ(m_obj->sample_count, 1u);
}

// From 0 to 0x80000000 is 2^31 units, far beyond 10 s, so only the first_packet flag lets this
// packet through.
TEST_F(OffsetTest, FirstPacketAfterStartIsNeverAJump) {
    m_obj->last_packet_ts = 0;
    EXPECT_TRUE(rtp_aud_track_offset(*m_obj, 0x80000000u, 0x80001000u));
    EXPECT_EQ(m_obj->first_packet, 0);
    EXPECT_EQ(m_obj->sample_count, 1u);
}

// Only zero maps to success; 0xFADE0000 is an error in its own right. Several core codes share
// 0xFAAA0001, so the mapping cannot be reversed.
TEST(ResultMapping, CoreCodesBecomeAudioCodes) {
    const std::pair<uint32_t, uint32_t> cases[] = {
        {0x00000000u, 0x00000000u}, {0xFADE0000u, 0xFAAA0007u}, {0xFADE0001u, 0xFAAA0002u},
        {0xFADE0002u, 0xFAAA0001u}, {0xFADE0003u, 0xFAAA0001u}, {0xFADE0004u, 0xFAAA0004u},
        {0xFADE0009u, 0xFAAA0001u}, {0xFFFFFFFFu, 0xFAAA0001u},
    };
    for (const auto& [core, audio] : cases) {
        EXPECT_EQ(rtp_aud_FromRtpCore(core), audio) << std::hex << core;
    }
    EXPECT_STREQ(rtp_aud_ErrorName(0xFAAA0006u), "RTP_AUD_ERR_BUSY");
    EXPECT_STREQ(rtp_aud_ErrorName(0xFADE0001u), "RTP_AUD_UNKNOWN");
}

// The encoder takes its width from send_fmt and the decoder from recv_fmt. They differ here, 16
// against 24 bits, so a mix-up would show in the output.
TEST(LinearCodec, SwapsToNetworkOrderWithTheSessionsWidths) {
    auto obj = std::make_unique<rtp_aud_obj>();
    obj->prm.send_fmt = RTP_AUD_FMT{48000, 1, 16};
    obj->prm.recv_fmt = RTP_AUD_FMT{48000, 1, 24};
    const uint8_t in[6] = {1, 2, 3, 4, 5, 6};
    uint8_t out[6] = {};
    // Five bytes are two 16-bit samples and one odd byte, which must stay unconsumed.
    RTP_AUD_CODEC_IO io{obj.get(), in, 5, 0, out, sizeof(out), 0};
    ASSERT_EQ(rtp_aud_linear_change_byteorder_e(&io), 0u);
    EXPECT_EQ(io.consumed, 4u) << "whole 16-bit samples only";
    EXPECT_EQ(out[0], 2);
    EXPECT_EQ(out[1], 1);
    io = RTP_AUD_CODEC_IO{obj.get(), in, 6, 0, out, sizeof(out), 0};
    ASSERT_EQ(rtp_aud_linear_change_byteorder_d(&io), 0u);
    EXPECT_EQ(io.produced, 6u);
    EXPECT_EQ(out[0], 3);
    EXPECT_EQ(out[2], 1);
    obj->prm.recv_fmt.bits = 12;
    EXPECT_EQ(rtp_aud_linear_change_byteorder_d(&io), RTP_AUD_ERR_GENERAL);
    io.ctx = nullptr;
    EXPECT_EQ(rtp_aud_linear_change_byteorder_e(&io), RTP_AUD_ERR_GENERAL);
}

}  // namespace

namespace {

/** A window of transit times, given in ms against a base; how the arrivals spread over it. */
struct SpreadCase {
    const char* name;
    std::vector<double> transits_ms;
    uint32_t spread_ms;
};

class ArrivalSpread : public OffsetTest, public ::testing::WithParamInterface<SpreadCase> {};

TEST_P(ArrivalSpread, CoversNearlyAllPacketsFromTheEarliest) {
    const SpreadCase& c = GetParam();
    // Only 256 units below the wrap, so transits of 6 ms and more pass zero while smaller ones do
    // not.
    const uint32_t base = 0xFFFFFF00u;  // the transit wraps within the window
    for (double ms : c.transits_ms) {
        // The step through int64_t is needed because converting a negative double straight to an
        // unsigned type is undefined. For -12 ms it gives -576, which then wraps to a subtraction.
        rtp_aud_note_transit(*m_obj, base + static_cast<uint32_t>(static_cast<int64_t>(ms * kMs)));
    }
    uint32_t packets = 0;
    EXPECT_EQ(rtp_aud_take_spread(*m_obj, &packets), c.spread_ms);
    EXPECT_EQ(packets, c.transits_ms.size());
    EXPECT_EQ(rtp_aud_take_spread(*m_obj, &packets), 0u) << "reading starts a new window";
    EXPECT_EQ(packets, 0u);
}

std::vector<double> uniform(uint32_t count, double spread_ms, uint32_t seed) {
    std::mt19937 random(seed);
    std::uniform_real_distribution<double> delay(0.0, spread_ms);
    std::vector<double> out(count);
    for (double& v : out) {
        // With a spread of 20 the values are 0 to 19, which is why the expected result is 19.
        v = std::floor(delay(random));  // whole ms: the window counts in 1 ms steps
    }
    return out;
}

std::vector<double> withOutliers(std::vector<double> transits, uint32_t count, double ms) {
    for (uint32_t i = 0; i < count; ++i) {
        // Overwrites entries 10, 47 and so on instead of adding any, so the packet count stays the
        // same. The vector must have more than 10 + (count - 1) * 37 entries.
        transits[10 + i * 37] = ms;
    }
    return transits;
}

// Bins are counted from the first packet, which need not be the earliest: in the case 5, 0, -12, 2
// the spread runs from -12 to 5, so 17. One late packet in 1125 is left out and two are covered,
// so the cut-off lies between those shares; in the windows of four packets nothing is left out.
const SpreadCase kSpreadCases[] = {
    {"Steady", std::vector<double>(1000, 3.0), 0},
    {"Uniform20ms", uniform(1125, 20.0, 7), 19},
    {"FractionsCountInWholeMsFromTheFirst", {0.5, 1.9, -0.2, 3.4}, 3},  // bins -1 .. 2
    {"EarlierThanTheFirst", {5.0, 0.0, -12.0, 2.0}, 17},
    {"OneOutlierIn1125IsLeftToConcealment", withOutliers(uniform(1125, 5.0, 3), 1, 200.0), 4},
    {"TwoOutliersIn1125AreCovered", withOutliers(uniform(1125, 5.0, 3), 2, 200.0), 200},
};

INSTANTIATE_TEST_SUITE_P(Windows, ArrivalSpread, ::testing::ValuesIn(kSpreadCases),
                         [](const ::testing::TestParamInfo<SpreadCase>& param) { return param.param.name; });

}  // namespace
