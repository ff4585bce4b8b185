#include "rtp_aud_buf_fixture.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <random>

namespace {

constexpr uint32_t kRefused = 0xFAAA0001u;
constexpr uint32_t kBadParam = 0xFAAA0002u;
constexpr uint32_t kNoResource = 0xFAAA0004u;

struct ThresholdCase {
    uint32_t rate;
    uint32_t delay_ms;
    uint32_t target, low, high, limit;
};

class ThresholdTest : public RecvBufTest, public ::testing::WithParamInterface<ThresholdCase> {};

TEST_P(ThresholdTest, DelaySetsTargetBandAndLimit) {
    const ThresholdCase& c = GetParam();
    const uint32_t index = create(c.rate, c.delay_ms);
    const RTP_AUD_BUF* b = record(index);
    EXPECT_EQ(b->target, c.target);
    EXPECT_EQ(b->low, c.low);
    EXPECT_EQ(b->high, c.high);
    EXPECT_EQ(b->limit, c.limit);
    EXPECT_EQ(b->size, c.limit + 1);
    EXPECT_EQ(b->mode, RTP_AUD_BUF_MODE_BUFFERING);

    // Setting the same delay later on a larger buffer gives the same thresholds; the ring keeps its size.
    const uint32_t larger = create(c.rate, c.delay_ms * 4);
    ASSERT_EQ(rtp_aud_buf_setdelay(larger, c.delay_ms), 0u);
    EXPECT_EQ(record(larger)->target, c.target);
    EXPECT_EQ(record(larger)->high, c.high);
    EXPECT_EQ(record(larger)->limit, c.limit);
    EXPECT_EQ(record(larger)->size, 4 * c.limit + 1);
}

INSTANTIATE_TEST_SUITE_P(Rates, ThresholdTest,
                         ::testing::Values(ThresholdCase{48000, 40, 1920, 1440, 2400, 19200},
                                           // high would be 30, only 6 above the target: widened to 36
                                           ThresholdCase{8000, 3, 24, 18, 36, 240},
                                           ThresholdCase{44100, 20, 882, 661, 1102, 8820}));

// The delay asked for a margin keeps at least that margin buffered where the fill may rest without a
// correction, the lower edge of the band, at every rate; a millisecond less would not.
TEST_F(RecvBufTest, TheDelayForAMarginKeepsItAtTheLowerEdgeOfTheBand) {
    for (uint32_t margin_ms : {1u, 3u, 8u, 9u, 31u, 100u}) {
        const uint32_t delay_ms = rtp_aud_buf_delay_for_margin(margin_ms);
        SCOPED_TRACE(margin_ms);
        EXPECT_GT(delay_ms, margin_ms);
        for (uint32_t rate : {8000u, 44100u, 48000u}) {
            RTP_AUD_BUF_THRESHOLDS at{};
            RTP_AUD_BUF_THRESHOLDS below{};
            ASSERT_TRUE(rtp_aud_buf_compute_thresholds(rate, delay_ms, &at));
            ASSERT_TRUE(rtp_aud_buf_compute_thresholds(rate, delay_ms - 1, &below));
            EXPECT_GE(at.low, margin_ms * rate / 1000) << rate;
            EXPECT_LT(below.low, margin_ms * rate / 1000) << rate;
        }
    }
    EXPECT_EQ(rtp_aud_buf_delay_for_margin(8), 11u) << "5 ms of spread and a 3 ms cycle";
    EXPECT_EQ(rtp_aud_buf_delay_for_margin(0xFFFFFFFFu), 0u) << "more than any buffer holds";
}

TEST_F(RecvBufTest, BadArgumentsAreRefusedAndChangeNothing) {
    RTP_AUD_BUF_PRM prm = params(48000, 40);
    EXPECT_EQ(rtp_aud_buf_create(nullptr), kBadParam);
    for (auto change :
         {+[](RTP_AUD_BUF_PRM& p) { p.max_delay = 0; }, +[](RTP_AUD_BUF_PRM& p) { p.rate = 0; },
          +[](RTP_AUD_BUF_PRM& p) { p.channels = 0; }, +[](RTP_AUD_BUF_PRM& p) { p.channels = 9; },
          +[](RTP_AUD_BUF_PRM& p) { p.bits = 12; }, +[](RTP_AUD_BUF_PRM& p) { p.max_delay = 10000000; }}) {
        RTP_AUD_BUF_PRM bad = prm;
        change(bad);
        EXPECT_EQ(rtp_aud_buf_create(&bad), kBadParam);
    }
    const uint32_t index = rtp_aud_buf_create(&prm);
    ASSERT_EQ(index, 0u);  // failed creations left the table free
    ASSERT_EQ(rtp_aud_buf_setdelay(index, 20), 0u);
    EXPECT_EQ(rtp_aud_buf_setdelay(index, 0), kBadParam);
    EXPECT_EQ(rtp_aud_buf_setdelay(index, 41), kBadParam);
    EXPECT_EQ(record(index)->target, 960u);

    uint32_t mode = 0;
    for (uint32_t bad_index : {1u, 39u, 40u, 0xFFFFFFFFu}) {
        EXPECT_EQ(rtp_aud_buf_getstate(bad_index, &mode), kBadParam);
        EXPECT_EQ(rtp_aud_buf_setdelay(bad_index, 10), kBadParam);
        EXPECT_EQ(rtp_aud_buf_delete(bad_index), kBadParam);
        EXPECT_EQ(rtp_aud_buf_get_L16(bad_index, nullptr, 0), kBadParam);
    }
    EXPECT_EQ(rtp_aud_buf_getstate(index, nullptr), kBadParam);
    EXPECT_STREQ(rtp_aud_buf_ErrorName(kNoResource), "RTP_AUD_BUF_ERR_NO_RESOURCE");
}

TEST_F(RecvBufTest, FortyBuffersAtMostAndTheLowestFreeIndexIsReused) {
    for (uint32_t i = 0; i < RTP_AUD_BUF_COUNT; ++i) {
        ASSERT_EQ(create(8000, 10), i);
    }
    const RTP_AUD_BUF_PRM prm = params(8000, 10);
    EXPECT_EQ(rtp_aud_buf_create(&prm), kNoResource);
    ASSERT_EQ(rtp_aud_buf_delete(7), 0u);
    ASSERT_EQ(rtp_aud_buf_delete(3), 0u);
    EXPECT_EQ(rtp_aud_buf_delete(3), kBadParam);
    EXPECT_EQ(rtp_aud_buf_create(&prm), 3u);
    EXPECT_EQ(rtp_aud_buf_create(&prm), 7u);
}

TEST_F(RecvBufTest, PlaysOnlyFromTheTarget) {
    const uint32_t index = create(48000, 40);
    ASSERT_EQ(rtp_aud_buf_setinterval(index, 3), 0u);
    ASSERT_EQ(add(index, constant(1919, 0.25)), 0u);
    uint32_t result = 0;
    get(index, 256, &result);
    EXPECT_EQ(result, kRefused);
    EXPECT_EQ(record(index)->read, 256u);  // a refused read still counts
    EXPECT_EQ(fill(index), 1919u);

    // Ready once one render interval is buffered on top of the target: 1920 + 96.
    uint32_t mode = 0;
    ASSERT_EQ(add(index, constant(96, 0.25)), 0u);
    ASSERT_EQ(rtp_aud_buf_getstate(index, &mode), 0u);
    EXPECT_EQ(mode, RTP_AUD_BUF_MODE_BUFFERING);
    ASSERT_EQ(add(index, constant(1, 0.25)), 0u);
    record(index)->drift_ratio = 1.5;
    ASSERT_EQ(rtp_aud_buf_getstate(index, &mode), 0u);
    EXPECT_EQ(mode, RTP_AUD_BUF_MODE_STEADY);
    EXPECT_EQ(record(index)->mode, RTP_AUD_BUF_MODE_BUFFERING);  // reported, not entered
    EXPECT_EQ(record(index)->drift_ratio, 1.0);                  // the drift measurement restarts
    EXPECT_EQ(record(index)->read, 0u);

    const std::vector<double> out = get(index, 256, &result);
    ASSERT_EQ(result, 0u);
    EXPECT_EQ(record(index)->mode, RTP_AUD_BUF_MODE_STEADY);
    EXPECT_EQ(record(index)->mode_since, now_ms);
    // The first audio played fades in over 5 ms.
    EXPECT_EQ(out[0], 0.0);
    EXPECT_DOUBLE_EQ(out[120], 0.25 * 120 / 240);
    EXPECT_EQ(out[240], 0.25);
}

TEST_F(RecvBufTest, UnderrunPlaysWhatThereIsFadedOutThenSilence) {
    const uint32_t index = create(48000, 40);
    ASSERT_EQ(add(index, constant(2020, 0.5)), 0u);
    uint32_t result = 0;
    get(index, 1920, &result);
    ASSERT_EQ(result, 0u);
    ASSERT_EQ(fill(index), 100u);

    const std::vector<double> out = get(index, 256, &result);
    ASSERT_EQ(result, 0u);
    for (uint32_t k = 0; k < 100; ++k) {
        // 5 ms would be 240 samples; the fade reaches back only to the start of the buffer.
        ASSERT_DOUBLE_EQ(out[k], 0.5 * (99.0 - k) / 100.0) << k;
    }
    for (uint32_t k = 100; k < 256; ++k) {
        ASSERT_EQ(out[k], 0.0) << k;
    }
    EXPECT_EQ(record(index)->mode, RTP_AUD_BUF_MODE_BUFFERING);

    ASSERT_EQ(add(index, constant(1920, 0.5)), 0u);
    const std::vector<double> next = get(index, 256, &result);
    ASSERT_EQ(result, 0u);
    EXPECT_EQ(next[0], 0.0);
    EXPECT_DOUBLE_EQ(next[60], 0.5 * 60 / 240);
    EXPECT_EQ(next[240], 0.5);
}

struct DriftCase {
    double ratio;
    int32_t step;
};

class DriftStepTest : public ::testing::TestWithParam<DriftCase> {};

TEST_P(DriftStepTest, StepIsTheTruncatedReciprocalOfTheDeviation) {
    EXPECT_EQ(rtp_aud_buf_drift_step(GetParam().ratio), GetParam().step);
}

INSTANTIATE_TEST_SUITE_P(Ratios, DriftStepTest,
                         ::testing::Values(DriftCase{1.0, 0}, DriftCase{1.001, 1000},
                                           DriftCase{1.0001, 10000},
                                           // the double quotient is just below 1000 in magnitude
                                           DriftCase{0.999, -999}, DriftCase{1.003, 333},
                                           DriftCase{1.01, 192},  // 99 raised to the minimum
                                           DriftCase{0.99, -192}, DriftCase{1.0 + 1e-15, 2147483647}));

TEST_F(RecvBufTest, DriftMeasurementAfterAMillionSamplesCorrectsByInserting) {
    const uint32_t index = create(48000, 100);
    ASSERT_EQ(rtp_aud_buf_setdelay(index, 40), 0u);
    ASSERT_EQ(add(index, constant(2016, 0.1)), 0u);
    uint32_t mode = 0;
    ASSERT_EQ(rtp_aud_buf_getstate(index, &mode), 0u);
    ASSERT_EQ(mode, 0u);
    const std::vector<double> packet = constant(1000, 0.1);
    for (int i = 0; i < 1000; ++i) {
        uint32_t result = 0;
        get(index, 1001, &result);
        ASSERT_EQ(result, 0u);
        ASSERT_EQ(add(index, packet), 0u);
    }
    // The reader took 1.001 samples for every one written.
    const RTP_AUD_BUF* b = record(index);
    const double expected_ratio = (2.0 * 1.0 + 1001000.0 / 1000000.0) / 3.0;
    EXPECT_EQ(b->drift_ratio, expected_ratio);
    EXPECT_EQ(b->drift_step, rtp_aud_buf_drift_step(expected_ratio));
    EXPECT_GT(b->drift_step, 2990);
    EXPECT_EQ(b->written_window, 0u);

    // Inserting: while packets and reads keep pace, fewer samples leave the buffer than are played.
    const uint32_t before = fill(index);
    const uint32_t played = 30 * 256;
    for (int i = 0; i < 30; ++i) {
        ASSERT_EQ(add(index, constant(256, 0.1)), 0u);
        get(index, 256);
    }
    const uint32_t consumed = before + played - fill(index);
    EXPECT_EQ(consumed, played - played / static_cast<uint32_t>(b->drift_step))
        << "one sample per drift step";
}

TEST_F(RecvBufTest, DrainingDropsOneSamplePerIntervalSmoothly) {
    const uint32_t index = create(48000, 40, 1, /*adjust=*/1);
    const std::vector<double> ramp = [] {
        std::vector<double> r(6000);
        for (size_t k = 0; k < r.size(); ++k) {
            r[k] = 1e-4 * static_cast<double>(k);
        }
        return r;
    }();
    ASSERT_EQ(add(index, ramp), 0u);
    get(index, 240);  // plays (fade-in), enters steady at the current tick
    ASSERT_EQ(record(index)->mode, RTP_AUD_BUF_MODE_STEADY);
    now_ms += 50;
    get(index, 240);  // still at or above high: draining
    ASSERT_EQ(record(index)->mode, RTP_AUD_BUF_MODE_DRAINING);
    EXPECT_EQ(record(index)->adj_interval, 192u);  // 50 ms x 48 / 480 / 2 = 2, raised to the minimum

    const uint32_t before = fill(index);
    const uint32_t first = record(index)->rd;
    const std::vector<double> out = get(index, 256);
    EXPECT_EQ(before - fill(index), 257u);  // 48 samples played as 47
    EXPECT_EQ(out[0], ramp[first]);
    EXPECT_EQ(out[46], ramp[first + 47]);
    EXPECT_EQ(out[47], ramp[first + 48]);
    for (uint32_t j = 1; j < 46; ++j) {
        // Hermite interpolation reproduces a straight line: output j sits at input j x 47 / 46.
        ASSERT_NEAR(out[j], 1e-4 * (first + j * 47.0 / 46.0), 1e-12) << j;
    }
}

// Two channels on different lines: each is resampled from its own samples at the same points.
TEST_F(RecvBufTest, DrainingDropsAtTheSamePointsOnEveryChannel) {
    const uint32_t index = create(48000, 40, 2, /*adjust=*/1);
    std::vector<double> up(6000);
    std::vector<double> down(6000);
    for (size_t k = 0; k < up.size(); ++k) {
        up[k] = 1e-4 * static_cast<double>(k);
        down[k] = 0.5 - 2e-4 * static_cast<double>(k);
    }
    const double* in[2] = {up.data(), down.data()};
    ASSERT_EQ(rtp_aud_buf_add(index, in, static_cast<uint32_t>(up.size()), 0), 0u);
    std::vector<double> left(256);
    std::vector<double> right(256);
    double* out[2] = {left.data(), right.data()};
    ASSERT_EQ(rtp_aud_buf_get(index, out, 240), 0u);
    now_ms += 50;
    ASSERT_EQ(rtp_aud_buf_get(index, out, 240), 0u);
    ASSERT_EQ(record(index)->mode, RTP_AUD_BUF_MODE_DRAINING);

    const uint32_t first = record(index)->rd;
    ASSERT_EQ(rtp_aud_buf_get(index, out, 256), 0u);
    EXPECT_EQ(left[0], up[first]);
    EXPECT_EQ(right[0], down[first]);
    EXPECT_EQ(left[46], up[first + 47]);
    EXPECT_EQ(right[46], down[first + 47]);
    EXPECT_EQ(right[47], down[first + 48]);
    for (uint32_t j = 1; j < 46; ++j) {
        const double at = first + j * 47.0 / 46.0;
        ASSERT_NEAR(left[j], 1e-4 * at, 1e-12) << j;
        ASSERT_NEAR(right[j], 0.5 - 2e-4 * at, 1e-12) << j;
    }
}

TEST_F(RecvBufTest, FillingInsertsOneSamplePerInterval) {
    const uint32_t index = create(48000, 40, 1, /*adjust=*/1);
    ASSERT_EQ(add(index, constant(2000, 0.3)), 0u);
    now_ms += 10000;
    get(index, 560);  // steady, then at the low mark (1440): filling
    ASSERT_EQ(record(index)->mode, RTP_AUD_BUF_MODE_STEADY);
    now_ms += 10000;
    get(index, 10);
    ASSERT_EQ(record(index)->mode, RTP_AUD_BUF_MODE_FILLING);
    // 10 s x 48000 / 1000 / 480 / 2 = 500
    EXPECT_EQ(record(index)->adj_interval, 500u);

    const uint32_t before = fill(index);
    get(index, 256);
    EXPECT_EQ(before - fill(index), 256u);  // below the interval: nothing yet
    const std::vector<double> out = get(index, 256);
    EXPECT_EQ(before - fill(index), 256u + 255u);  // 48 samples played as 49
    for (double s : out) {
        ASSERT_NEAR(s, 0.3, 1e-12);
    }
    ASSERT_EQ(add(index, constant(1500, 0.3)), 0u);
    get(index, 256);
    EXPECT_EQ(record(index)->mode, RTP_AUD_BUF_MODE_STEADY);
}

TEST_F(RecvBufTest, SixteenBitReadLimitsOvershootToFullScale) {
    const uint32_t index = create(8000, 10);
    ASSERT_EQ(add(index, {1.5, -1.5, 1.0, -1.0, 0.5, -0.5, 1.0001, -1.00004}), 0u);
    ASSERT_EQ(add(index, constant(80, 0.0)), 0u);
    record(index)->fade_in_on_read = 0;
    int16_t out[8] = {};
    ASSERT_EQ(rtp_aud_buf_get_L16(index, out, sizeof out), 0u);
    const int16_t expected[8] = {32767, -32768, 32767, -32767, 16383, -16383, 32767, -32768};
    EXPECT_EQ(0, std::memcmp(out, expected, sizeof out));
}

TEST_F(RecvBufTest, CorrectionOvershootOfASquareWaveIsClippedNotWrapped) {
    // Interpolating across the edges of a full-scale square wave overshoots beyond 1.0. Two buffers
    // get the same audio and reads; one is read as doubles, the other as 16-bit samples.
    std::vector<double> square(4000);
    for (size_t k = 0; k < square.size(); ++k) {
        square[k] = ((k / 6) % 2 == 0) ? 1.0 : -1.0;
    }
    const uint32_t plain = create(48000, 40, 1, /*adjust=*/1);
    const uint32_t pcm16 = create(48000, 40, 1, /*adjust=*/1);
    for (uint32_t index : {plain, pcm16}) {
        ASSERT_EQ(add(index, square), 0u);
        get(index, 240);  // steady
        get(index, 240);  // above high: draining, one drop every 192 samples read
        ASSERT_EQ(record(index)->mode, RTP_AUD_BUF_MODE_DRAINING);
    }
    bool overshot = false;
    for (int round = 0; round < 4; ++round) {
        const std::vector<double> exact = get(plain, 256);
        int16_t out[256];
        ASSERT_EQ(rtp_aud_buf_get_L16(pcm16, out, sizeof out), 0u);
        for (size_t k = 0; k < 256; ++k) {
            const double scaled = exact[k] * 32767.0;
            overshot = overshot || std::fabs(exact[k]) > 1.0;
            const int16_t expected = scaled >= 32767.0    ? int16_t{32767}
                                     : scaled <= -32768.0 ? int16_t{-32768}
                                                          : static_cast<int16_t>(scaled);
            ASSERT_EQ(out[k], expected) << "round " << round << " sample " << k << " value " << exact[k];
        }
    }
    EXPECT_TRUE(overshot) << "the scenario should interpolate beyond full scale";
}

TEST_F(RecvBufTest, SixteenBitEntryPointsCheckLengthsAndHandleLongPackets) {
    const uint32_t index = create(48000, 200, 2);
    ASSERT_EQ(rtp_aud_buf_setdelay(index, 50), 0u);
    std::vector<int16_t> pcm(2 * 5000);
    for (size_t k = 0; k < pcm.size(); ++k) {
        pcm[k] = static_cast<int16_t>((k * 37) % 60000 - 30000);
    }
    EXPECT_EQ(rtp_aud_buf_add_L16(index, pcm.data(), 6, 0, 0), kRefused);  // not whole frames
    EXPECT_EQ(rtp_aud_buf_add_L16(index, pcm.data(), 8, 3, 0), kRefused);  // odd gap
    EXPECT_EQ(rtp_aud_buf_add_L16(index, nullptr, 8, 0, 0), kRefused);
    EXPECT_EQ(rtp_aud_buf_get_L16(index, pcm.data(), 6), kRefused);
    EXPECT_EQ(rtp_aud_buf_get_L16(index, nullptr, 8), kRefused);

    // 5000 frames go in and come out in steps of the 2048-frame work area, nothing lost.
    ASSERT_EQ(rtp_aud_buf_add_L16(index, pcm.data(), static_cast<uint32_t>(pcm.size() * 2), 0, 0), 0u);
    EXPECT_EQ(fill(index), 5000u);
    EXPECT_EQ(record(index)->written, 5000u);
    record(index)->fade_in_on_read = 0;
    std::vector<int16_t> back(pcm.size());
    ASSERT_EQ(rtp_aud_buf_get_L16(index, back.data(), static_cast<uint32_t>(back.size() * 2)), 0u);
    for (size_t k = 0; k < pcm.size(); ++k) {
        // x / 32767 * 32767 truncated can land one below.
        ASSERT_LE(std::abs(back[k] - pcm[k]), 1) << k;
    }
    EXPECT_EQ(record(index)->read, 5000u);

    // A history-only write converts the gap in bytes to frames.
    ASSERT_EQ(rtp_aud_buf_add_L16(index, pcm.data(), 400, 0, 1), 0u);
    EXPECT_EQ(record(index)->hist[0].total, 100u);
    ASSERT_EQ(rtp_aud_buf_add_L16(index, pcm.data(), 400, -200, 1), 0u);  // 50 frames overlap
    EXPECT_EQ(record(index)->hist[1].total, 150u);
    EXPECT_EQ(fill(index), 0u);
}

// The 16-bit entry points convert stereo in vector runs; every frame must come out as the one-at-a-time
// conversion gives it, whatever the packet length: x / 32767 in, and x * 32767 limited and truncated out.
TEST_F(RecvBufTest, StereoSixteenBitConversionMatchesTheScalarFormula) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double edges[] = {1.0,
                            -1.0,
                            1.0001,
                            -1.00004,
                            32766.5 / 32767.0,
                            -32767.5 / 32767.0,
                            nan,
                            0.0,
                            -0.0,
                            std::numeric_limits<double>::infinity(),
                            -std::numeric_limits<double>::infinity()};
    std::mt19937 rng(42);
    std::uniform_int_distribution<int> any16(-32768, 32767);
    std::uniform_real_distribution<double> level(-1.1, 1.1);
    // Past the 50 ms target, so reads play at once; what follows the frames under test is silence.
    constexpr uint32_t kPadding = 4000;
    auto playing_buffer = [this] {
        const uint32_t index = create(48000, 200, 2);
        EXPECT_EQ(rtp_aud_buf_setdelay(index, 50), 0u);
        record(index)->fade_in_on_read = 0;
        return index;
    };
    const std::vector<int16_t> silence16(2 * kPadding, 0);
    const std::vector<double> silence(kPadding, 0.0);
    for (uint32_t frames : {1u, 3u, 4u, 7u, 128u, 333u}) {
        const uint32_t in16 = playing_buffer();
        std::vector<int16_t> pcm(2 * frames);
        for (size_t k = 0; k < pcm.size(); ++k) {
            pcm[k] = static_cast<int16_t>(k % 5 == 0 ? (k % 2 == 0 ? -32768 : 32767) : any16(rng));
        }
        ASSERT_EQ(rtp_aud_buf_add_L16(in16, pcm.data(), frames * 4, 0, 0), 0u);
        ASSERT_EQ(rtp_aud_buf_add_L16(in16, silence16.data(), kPadding * 4, 0, 0), 0u);
        std::vector<double> left(frames), right(frames);
        double* planes[2] = {left.data(), right.data()};
        ASSERT_EQ(rtp_aud_buf_get(in16, planes, frames), 0u);
        for (uint32_t k = 0; k < frames; ++k) {
            ASSERT_EQ(left[k], pcm[2 * k] / 32767.0) << frames << " " << k;
            ASSERT_EQ(right[k], pcm[2 * k + 1] / 32767.0) << frames << " " << k;
        }

        const uint32_t out16 = playing_buffer();
        for (uint32_t k = 0; k < frames; ++k) {
            left[k] = k % 3 == 0 ? edges[(k / 3) % std::size(edges)] : level(rng);
            right[k] = k % 4 == 1 ? edges[(k / 4 + 5) % std::size(edges)] : level(rng);
        }
        const double* in[2] = {left.data(), right.data()};
        ASSERT_EQ(rtp_aud_buf_add(out16, in, frames, 0), 0u);
        const double* pad[2] = {silence.data(), silence.data()};
        ASSERT_EQ(rtp_aud_buf_add(out16, pad, kPadding, 0), 0u);
        std::vector<int16_t> out(2 * frames, 99);
        ASSERT_EQ(rtp_aud_buf_get_L16(out16, out.data(), frames * 4), 0u);
        auto expected = [](double x) {
            const double scaled = x * 32767.0;
            if (std::isnan(scaled)) {
                return int16_t{0};
            }
            return scaled >= 32767.0    ? int16_t{32767}
                   : scaled <= -32768.0 ? int16_t{-32768}
                                        : static_cast<int16_t>(scaled);
        };
        for (uint32_t k = 0; k < frames; ++k) {
            ASSERT_EQ(out[2 * k], expected(left[k])) << frames << " " << k << " " << left[k];
            ASSERT_EQ(out[2 * k + 1], expected(right[k])) << frames << " " << k << " " << right[k];
        }
    }
}

// The receiving thread feeds each packet to both paths with one conversion; what the buffer then plays,
// conceals and counts must be what the two separate calls give, through losses, overlaps, packets for the
// histories alone and a packet longer than the work area.
TEST_F(RecvBufTest, BothPathsFromOneConversionPlayAsTwoSeparateWrites) {
    const uint32_t separate = create(48000, 200, 2, 1, 1);
    const uint32_t joined = create(48000, 200, 2, 1, 1);
    for (const uint32_t index : {separate, joined}) {
        ASSERT_EQ(rtp_aud_buf_setdelay(index, 20), 0u);  // room for the long packet below the limit
    }
    struct Packet {
        uint32_t frames;
        int32_t history_gap;  // frames
        int32_t gap;          // frames
        bool write;           // false: a late packet, for the histories alone
    };
    const Packet packets[] = {{128, 0, 0, true},     {128, 0, 0, true},    {512, 0, 0, true},
                              {128, 128, 128, true}, {128, 0, 0, false},   {128, -64, -64, true},
                              {128, 0, 0, true},     {2500, 0, 0, true},   {128, 0, 300, true},
                              {128, 0, 0, true},     {128, 64, -32, true}, {128, 0, 0, true}};
    size_t at = 0;
    for (const Packet& p : packets) {
        std::vector<int16_t> pcm(2 * static_cast<size_t>(p.frames));
        for (int16_t& sample : pcm) {
            sample = static_cast<int16_t>(12000.0 * std::sin(static_cast<double>(at++) * 0.0654));
        }
        const auto bytes = static_cast<uint32_t>(pcm.size() * 2);
        ASSERT_EQ(rtp_aud_buf_add_L16(separate, pcm.data(), bytes, p.history_gap * 4, 1), 0u);
        const uint32_t written =
            p.write ? rtp_aud_buf_add_L16(separate, pcm.data(), bytes, p.gap * 4, 0) : 0u;
        const int32_t gap_bytes = p.gap * 4;
        EXPECT_EQ(rtp_aud_buf_add_L16_paths(joined, pcm.data(), bytes, p.history_gap * 4,
                                            p.write ? &gap_bytes : nullptr),
                  written);
        now_ms += 3;
        for (uint32_t read = 0; read < (p.frames + 127) / 128; ++read) {
            std::vector<double> left_a(128, 7.0), right_a(128, 7.0), left_b(128, 7.0), right_b(128, 7.0);
            double* a[2] = {left_a.data(), right_a.data()};
            double* b[2] = {left_b.data(), right_b.data()};
            ASSERT_EQ(rtp_aud_buf_get(separate, a, 128), rtp_aud_buf_get(joined, b, 128));
            ASSERT_EQ(left_a, left_b) << "packet at " << at;
            ASSERT_EQ(right_a, right_b) << "packet at " << at;
        }
        EXPECT_EQ(record(separate)->mode, record(joined)->mode);
        EXPECT_EQ(fill(separate), fill(joined));
    }
    uint32_t added[2] = {}, got[2] = {};
    ASSERT_EQ(rtp_aud_buf_getintpolcnt(separate, &added[0], &got[0]), 0u);
    ASSERT_EQ(rtp_aud_buf_getintpolcnt(joined, &added[1], &got[1]), 0u);
    EXPECT_EQ(added[0], added[1]);
    EXPECT_EQ(got[0], got[1]);
    EXPECT_EQ(record(separate)->hist[0].total, record(joined)->hist[0].total);
    EXPECT_GT(record(joined)->hist[0].total, 0u);

    // A refused call feeds neither path.
    const uint64_t histories = record(joined)->hist[0].total;
    const uint32_t filled = fill(joined);
    const std::vector<int16_t> pcm(8, 100);
    const int32_t odd = 3;
    EXPECT_EQ(rtp_aud_buf_add_L16_paths(joined, pcm.data(), 16, 0, &odd), kRefused);
    EXPECT_EQ(rtp_aud_buf_add_L16_paths(joined, pcm.data(), 6, 0, nullptr), kRefused);
    EXPECT_EQ(rtp_aud_buf_add_L16_paths(joined, nullptr, 16, 0, nullptr), kRefused);
    EXPECT_EQ(rtp_aud_buf_add_L16_paths(RTP_AUD_BUF_COUNT, pcm.data(), 16, 0, nullptr), kBadParam);
    EXPECT_EQ(record(joined)->hist[0].total, histories);
    EXPECT_EQ(fill(joined), filled);
}

TEST_F(RecvBufTest, OverlapWithoutConcealmentIsAppendedAndStalePacketsAreIgnored) {
    const uint32_t index = create(8000, 100);
    ASSERT_EQ(add(index, constant(100, 0.1)), 0u);
    ASSERT_EQ(add(index, constant(50, 0.2), -20), 0u);
    EXPECT_EQ(fill(index), 150u);
    ASSERT_EQ(add(index, constant(50, 0.2), -60), 0u);  // wholly in the past
    EXPECT_EQ(fill(index), 150u);
    // A gap is silence between a faded tail and a faded-in packet.
    ASSERT_EQ(add(index, constant(50, 0.4), 10), 0u);
    EXPECT_EQ(fill(index), 210u);
    EXPECT_EQ(tail(index, 61), 0.0);  // last sample before the gap faded out
    for (uint32_t back = 51; back <= 60; ++back) {
        EXPECT_EQ(tail(index, back), 0.0);
    }
    EXPECT_EQ(tail(index, 50), 0.0);  // packet fades in
    EXPECT_EQ(tail(index, 1), 0.4);
    uint32_t added = 1, got = 1;
    ASSERT_EQ(rtp_aud_buf_getintpolcnt(index, &added, &got), 0u);
    EXPECT_EQ(added, 0u);
    EXPECT_EQ(got, 0u);
}

TEST_F(RecvBufTest, NullChannelPointersAreRefused) {
    const uint32_t index = create(8000, 100, 2);
    const std::vector<double> left = constant(10, 0.1);
    const double* half[2] = {left.data(), nullptr};
    EXPECT_EQ(rtp_aud_buf_add(index, half, 10, 0), kRefused);
    EXPECT_EQ(rtp_aud_buf_add(index, nullptr, 10, 0), kRefused);
    double out[10];
    double* outs[2] = {out, nullptr};
    EXPECT_EQ(rtp_aud_buf_get(index, outs, 10), kRefused);
    EXPECT_EQ(record(index)->read, 0u);
}

// The mixer reads the buffer as interleaved doubles: the same values as the planes, unrounded, through
// reads longer than the work area and an underrun part-way through a read.
TEST_F(RecvBufTest, InterleavedReadGivesThePlanesValuesUnrounded) {
    struct ReadCase {
        uint8_t channels;
        uint32_t written;  // frames in the buffer
        uint32_t read;     // frames asked for
    };
    const ReadCase cases[] = {{1, 3000, 128},
                              {2, 3000, 128},
                              {2, 3000, 2500},
                              {3, 3000, 333},
                              {2, 2600, 2100 + 2048}};  // runs dry in the third step
    for (const ReadCase& c : cases) {
        const uint32_t planar = create(48000, 200, c.channels);
        const uint32_t interleaved = create(48000, 200, c.channels);
        std::vector<std::vector<double>> planes(c.channels, std::vector<double>(c.written));
        for (uint8_t ch = 0; ch < c.channels; ++ch) {
            // Values no 16-bit sample gives: a read rounded to 16 bits would show.
            planes[ch] = sine(c.written, ch * 7u, 37.3, 0.61 - 0.1 * ch);
        }
        std::vector<const double*> in;
        for (const auto& plane : planes) {
            in.push_back(plane.data());
        }
        for (const uint32_t index : {planar, interleaved}) {
            ASSERT_EQ(rtp_aud_buf_setdelay(index, 50), 0u);
            ASSERT_EQ(rtp_aud_buf_add(index, in.data(), c.written, 0), 0u);
        }

        // The reference reads the planes in steps of the work area, as the buffer's readers do: a step
        // that finds the buffer buffering again after an underrun leaves the rest silent.
        std::vector<std::vector<double>> expected(c.channels, std::vector<double>(c.read, 0.0));
        uint32_t planar_result = 0;
        for (uint32_t done = 0; done < c.read;) {
            const uint32_t step = std::min(c.read - done, RTP_AUD_BUF_PCM_FRAMES);
            std::vector<double*> out;
            for (auto& plane : expected) {
                out.push_back(plane.data() + done);
            }
            const uint32_t result = rtp_aud_buf_get(planar, out.data(), step);
            if (result != 0) {
                planar_result = done == 0 ? result : 0;
                break;
            }
            done += step;
        }
        std::vector<double> frames(static_cast<size_t>(c.read) * c.channels, 99.0);
        const std::string label = std::to_string(c.channels) + " channels, " + std::to_string(c.read);
        ASSERT_EQ(rtp_aud_buf_get_interleaved(interleaved, frames.data(), c.channels, c.read), 0u) << label;
        ASSERT_EQ(planar_result, 0u) << label;
        for (uint32_t k = 0; k < c.read; ++k) {
            for (uint8_t ch = 0; ch < c.channels; ++ch) {
                ASSERT_EQ(frames[static_cast<size_t>(k) * c.channels + ch], expected[ch][k])
                    << label << " frame " << k;
            }
        }
        EXPECT_EQ(record(interleaved)->mode, record(planar)->mode) << label;
        EXPECT_EQ(fill(interleaved), fill(planar)) << label;
    }
}

TEST_F(RecvBufTest, InterleavedReadRefusesAnotherChannelCountAndLeavesTheBufferAlone) {
    const uint32_t index = create(48000, 200, 2);
    ASSERT_EQ(rtp_aud_buf_setdelay(index, 50), 0u);
    const std::vector<double> plane = constant(3000, 0.25);
    const double* in[2] = {plane.data(), plane.data()};
    ASSERT_EQ(rtp_aud_buf_add(index, in, 3000, 0), 0u);
    std::vector<double> frames(256, 99.0);
    EXPECT_EQ(rtp_aud_buf_get_interleaved(index, frames.data(), 1, 128), kRefused);
    EXPECT_EQ(rtp_aud_buf_get_interleaved(index, nullptr, 2, 128), kRefused);
    EXPECT_EQ(rtp_aud_buf_get_interleaved(RTP_AUD_BUF_COUNT, frames.data(), 2, 128), kBadParam);
    EXPECT_EQ(fill(index), 3000u);
    EXPECT_EQ(frames[0], 99.0);
}

}  // namespace
