// A receive buffer that a packet finds full: the packet is stored whole, the oldest unread audio goes
// with a cross-fade over the join, the fill comes back to the target and every such drop is counted.
// The audio is a sine whose period is no whole number of samples, so that a drop of any length would
// jump in the output unless the join is faded.

#include "rtp_aud_buf_fixture.h"

#include <algorithm>
#include <cstdlib>
#include <cmath>
#include <cstdint>
#include <ostream>
#include <vector>

namespace {

constexpr double kPeriod = 48.7;  // samples
constexpr double kLevel = 0.5;
constexpr uint32_t kReadFrames = 128;

/** The level of channel c: each channel its own, so that a channel mixed up shows. */
double levelOf(uint32_t c) {
    return c == 0 ? kLevel : -0.8 * kLevel;
}

/** Largest step between neighbouring samples of the sine, and the most a linear cross-fade of `length`
 *  samples between two stretches of it adds to a step: the two differ by at most twice the level. */
double allowedStep(double level, uint32_t xfade) {
    constexpr double kPi = 3.14159265358979323846;
    return std::abs(level) * (2.0 * kPi / kPeriod + 2.0 / static_cast<double>(xfade)) + 1e-12;
}

struct OverflowCase {
    const char* name;
    uint32_t rate;
    uint32_t max_delay_ms;  // the ring's size
    uint32_t delay_ms;      // the target and the limit (ten times the target)
    uint8_t channels;
    uint8_t intpol;
    uint32_t packet;  // frames of the packet that finds no room
    uint32_t slack;   // frames free below the limit when it comes (less than the packet)
    uint32_t reads;   // blocks read before the buffer fills up, moving the read position round the ring
    friend void PrintTo(const OverflowCase& c, std::ostream* os) { *os << c.name; }
};

class RecvBufOverflowTest : public RecvBufTest, public ::testing::WithParamInterface<OverflowCase> {
protected:
    /** Writes the next `frames` of each channel's sine. */
    void write(uint32_t index, uint32_t frames) {
        std::vector<std::vector<double>> planes;
        std::vector<const double*> pointers;
        for (uint32_t c = 0; c < m_channels; ++c) {
            planes.push_back(sine(frames, m_written, kPeriod, levelOf(c)));
        }
        for (const auto& plane : planes) {
            pointers.push_back(plane.data());
        }
        ASSERT_EQ(rtp_aud_buf_add(index, pointers.data(), frames, 0), 0u);
        m_written += frames;
    }

    /** Reads one block of every channel onto the output kept. */
    void read(uint32_t index, uint32_t frames) {
        std::vector<std::vector<double>> planes(m_channels, std::vector<double>(frames, 99.0));
        std::vector<double*> pointers;
        for (auto& plane : planes) {
            pointers.push_back(plane.data());
        }
        ASSERT_EQ(rtp_aud_buf_get(index, pointers.data(), frames), 0u);
        for (uint32_t c = 0; c < m_channels; ++c) {
            m_out[c].insert(m_out[c].end(), planes[c].begin(), planes[c].end());
        }
    }

    uint32_t m_channels = 1;
    size_t m_written = 0;  // sine samples written per channel
    std::vector<double> m_out[2];
};

// Fills the buffer up to `slack` below its limit while nothing is read, then writes the packet that
// finds no room; then reads all there is. Twice, so that the second drop is counted on top of the first.
TEST_P(RecvBufOverflowTest, APacketWithoutRoomDropsTheOldestAudioWithACrossFade) {
    const OverflowCase& c = GetParam();
    m_channels = c.channels;
    const uint32_t index = create(c.rate, c.max_delay_ms, c.channels, 0, c.intpol);
    ASSERT_EQ(rtp_aud_buf_setdelay(index, c.delay_ms), 0u);
    const RTP_AUD_BUF* b = record(index);
    const uint32_t xfade = c.rate * 5 / 1000;

    write(index, b->target + kReadFrames);
    for (uint32_t r = 0; r < c.reads; ++r) {
        write(index, kReadFrames);
        read(index, kReadFrames);
    }
    for (uint32_t round = 1; round <= 2; ++round) {
        SCOPED_TRACE("overflow " + std::to_string(round));
        write(index, b->limit - c.slack - fill(index));
        uint32_t cuts = 0;
        uint32_t dropped = 0;
        ASSERT_EQ(rtp_aud_buf_getoverflowcnt(index, &cuts, &dropped), 0u);
        EXPECT_EQ(cuts, round - 1) << "filling up to the limit drops nothing";
        const uint32_t dropped_before = dropped;
        const uint32_t fill_before = fill(index);
        ASSERT_EQ(fill_before, b->limit - c.slack);

        const std::vector<double> newest = sine(c.packet, m_written, kPeriod, levelOf(0));
        write(index, c.packet);
        ASSERT_EQ(rtp_aud_buf_getoverflowcnt(index, &cuts, &dropped), 0u);
        EXPECT_EQ(cuts, round);
        EXPECT_EQ(dropped - dropped_before, fill_before + c.packet - fill(index))
            << "the count is what left the buffer unread";
        EXPECT_LE(fill(index), std::max(b->target, xfade + c.packet)) << "back at the target";
        EXPECT_NE(b->mode, RTP_AUD_BUF_MODE_FULL);
        for (uint32_t k = 1; k <= c.packet; ++k) {
            ASSERT_EQ(tail(index, k), newest[c.packet - k]) << "frame " << c.packet - k << " of the packet";
        }
        // Read down to a little above one block: below that the reader would conceal.
        while (fill(index) > kReadFrames + 16) {
            read(index, kReadFrames);
        }
    }

    for (uint32_t ch = 0; ch < c.channels; ++ch) {
        const std::vector<double>& out = m_out[ch];
        const double allowed = allowedStep(levelOf(ch), xfade);
        double largest = 0.0;
        size_t at = 0;
        for (size_t k = 1; k < out.size(); ++k) {
            if (std::abs(out[k] - out[k - 1]) > largest) {
                largest = std::abs(out[k] - out[k - 1]);
                at = k;
            }
        }
        EXPECT_LE(largest, allowed) << "channel " << ch << ": the step at output sample " << at;
        EXPECT_TRUE(std::none_of(out.begin(), out.end(), [&](double v) { return std::abs(v) > kLevel; }));
    }
    EXPECT_EQ(rtp_aud_buf_delete(index), 0u);
}

const OverflowCase kOverflows[] = {
    {"Packet128AtTheLimit", 48000, 10, 10, 1, 0, 128, 0, 3},
    {"Packet128OneFrameFree", 48000, 10, 10, 1, 0, 128, 1, 3},
    {"Packet128HalfFits", 48000, 10, 10, 1, 0, 128, 64, 7},
    {"PacketOfTheTarget", 48000, 10, 10, 1, 0, 480, 200, 5},
    {"PacketLongerThanTheTarget", 48000, 5, 5, 1, 0, 1024, 1000, 2},
    {"RingLargerThanTheLimit", 48000, 40, 10, 1, 0, 128, 30, 11},
    {"WithConcealment", 48000, 10, 10, 1, 1, 128, 5, 3},
    {"Stereo8kHz", 8000, 20, 20, 2, 0, 160, 100, 9},
    {"Stereo8kHzWithConcealment", 8000, 60, 20, 2, 1, 160, 0, 20},
};

INSTANTIATE_TEST_SUITE_P(Overflows, RecvBufOverflowTest, ::testing::ValuesIn(kOverflows),
                         [](const ::testing::TestParamInfo<OverflowCase>& test) { return test.param.name; });

// Audio dropped for a packet without room left the stream as if read: the drift measurement, which
// compares what was read with what came in, sees two clocks that agree and corrects nothing.
TEST_F(RecvBufTest, DroppedAudioDoesNotLookLikeDrift) {
    const uint32_t index = create(48000, 10);  // target 480, limit 4800
    ASSERT_EQ(add(index, constant(960, 0.25)), 0u);
    uint32_t result = 0;
    for (uint32_t block = 0; block < 9000; ++block) {
        // Every 1000 blocks the reader misses 40 cycles, which then arrive at once and overflow.
        if (block % 1000 < 40) {
            ASSERT_EQ(add(index, constant(128, 0.25)), 0u);
            continue;
        }
        ASSERT_EQ(add(index, constant(128, 0.25)), 0u);
        get(index, 128, &result);
        ASSERT_EQ(result, 0u);
    }
    uint32_t cuts = 0;
    uint32_t dropped = 0;
    ASSERT_EQ(rtp_aud_buf_getoverflowcnt(index, &cuts, &dropped), 0u);
    EXPECT_GE(cuts, 9u) << "the scenario overflows";
    EXPECT_GT(record(index)->written, 1000000u) << "a window was measured";
    // What is buffered lags the reader by a thousandth of the window at most; the 40000 samples dropped
    // would look like a reader 4 % slow and correct one sample in every 192.
    const int32_t step = record(index)->drift_step;
    EXPECT_TRUE(step == 0 || std::abs(step) >= 1000) << step;
    EXPECT_EQ(rtp_aud_buf_delete(index), 0u);
}

TEST_F(RecvBufTest, OverflowCountNeedsABufferInUseAndBothOutputs) {
    uint32_t cuts = 7;
    uint32_t dropped = 7;
    EXPECT_EQ(rtp_aud_buf_getoverflowcnt(3, &cuts, &dropped), RTP_AUD_BUF_ERR_PARAM);
    const uint32_t index = create(48000, 10);
    EXPECT_EQ(rtp_aud_buf_getoverflowcnt(index, nullptr, &dropped), RTP_AUD_BUF_ERR_PARAM);
    EXPECT_EQ(rtp_aud_buf_getoverflowcnt(index, &cuts, nullptr), RTP_AUD_BUF_ERR_PARAM);
    EXPECT_EQ(cuts, 7u);
    ASSERT_EQ(rtp_aud_buf_getoverflowcnt(index, &cuts, &dropped), 0u);
    EXPECT_EQ(cuts, 0u);
    EXPECT_EQ(dropped, 0u);
    EXPECT_EQ(rtp_aud_buf_clearintpolcnt(index), 0u);
    EXPECT_EQ(rtp_aud_buf_delete(index), 0u);
}

}  // namespace
