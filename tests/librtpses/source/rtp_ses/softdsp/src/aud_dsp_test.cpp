/*
 * Exercises the softdsp C interface from the byte level up: first the ring that holds PCM bytes,
 * then the helpers that turn one packed sample into a 32-bit working value, then the rate
 * converter that sits between two rings. Converter tests configure both rings, let init choose
 * block sizes, weights and the process function, store PCM in the input ring, call process and
 * read the output ring. Results are compared with exact block counts and weights, or with level
 * and frequency measured on the output.
 */
#include "aud_dsp.h"

#include <cmath>
#include <cstring>
#include <memory>
#include <numbers>
#include <vector>

#include <gtest/gtest.h>

namespace {

// ---- byte ring ----

class Ring : public ::testing::Test {
protected:
    static constexpr unsigned kSize = 32;
    void SetUp() override { aud_dsp_InitDSPBuf(&ring, storage, kSize); }

    // Storing and reading back the same number of bytes leaves the ring empty with both positions
    // at pos, so a test can start near the end of storage. pos may not exceed kSize, the size of
    // the junk array.
    void move_to(unsigned pos) {
        unsigned char junk[kSize] = {};
        aud_dsp_StoreDSPBuf(&ring, junk, pos);
        aud_dsp_ReadDSPBuf(junk, &ring, pos);
    }

    unsigned char storage[kSize] = {};
    AUD_DSP_BUF ring{};
};

TEST_F(Ring, FillsAndEmptiesCompletely) {
    EXPECT_EQ(aud_dsp_GetDataSize(&ring), 0u);
    EXPECT_EQ(aud_dsp_GetFreeSize(&ring), kSize);
    unsigned char data[kSize];
    for (unsigned k = 0; k < kSize; ++k) {
        data[k] = static_cast<unsigned char>(k);
    }
    // Filling to the last byte matters because a full ring and an empty one have equal read and
    // write positions; the separate empty flag tells them apart.
    EXPECT_EQ(aud_dsp_StoreDSPBuf(&ring, data, kSize), kSize);
    EXPECT_EQ(aud_dsp_GetDataSize(&ring), kSize);
    EXPECT_EQ(aud_dsp_GetFreeSize(&ring), 0u);
    unsigned char back[kSize] = {};
    EXPECT_EQ(aud_dsp_ReadDSPBuf(back, &ring, kSize), kSize);
    EXPECT_EQ(std::memcmp(data, back, kSize), 0);
    EXPECT_EQ(ring.empty, 1u);
    EXPECT_EQ(aud_dsp_GetDataSize(&ring), 0u);
}

TEST_F(Ring, StoreWrapsAtTheEnd) {
    move_to(kSize - 4);
    const unsigned char data[10] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
    aud_dsp_StoreDSPBuf(&ring, data, 10);
    // Writing starts at 28, so four bytes fill 28 to 31 and the other six go to 0 to 5, which
    // leaves wr at 6.
    EXPECT_EQ(ring.wr, 6u);
    EXPECT_EQ(std::memcmp(storage + kSize - 4, data, 4), 0);
    EXPECT_EQ(std::memcmp(storage, data + 4, 6), 0);
    unsigned char back[10] = {};
    EXPECT_EQ(aud_dsp_ReadDSPBuf(back, &ring, 10), 10u);
    EXPECT_EQ(std::memcmp(back, data, 10), 0);
}

TEST_F(Ring, SixteenBitSampleSplitsAcrossTheEnd) {
    // Only one byte is left before the end, so the two halves of the sample must land at 31 and 0.
    move_to(kSize - 1);
    const unsigned char sample[2] = {0xAB, 0xCD};
    aud_dsp_StoreDSPBuf_16(&ring, sample);
    EXPECT_EQ(ring.wr, 1u);
    EXPECT_EQ(storage[kSize - 1], 0xAB);
    EXPECT_EQ(storage[0], 0xCD);
    unsigned char back[2] = {};
    aud_dsp_ReadDSPBuf_16(back, &ring);
    EXPECT_EQ(back[0], 0xAB);
    EXPECT_EQ(back[1], 0xCD);
    EXPECT_EQ(ring.empty, 1u);
}

TEST_F(Ring, FullRingNeverOverwritesUnreadData) {
    unsigned char first[24];
    std::memset(first, 0x11, sizeof(first));
    ASSERT_EQ(aud_dsp_StoreDSPBuf(&ring, first, 24), 24u);
    unsigned char second[20];
    std::memset(second, 0x22, sizeof(second));
    // The ring holds 24 of 32 bytes, so 8 of the 20 fit and the remaining 12 are dropped and
    // counted in overflow_bytes.
    EXPECT_EQ(aud_dsp_StoreDSPBuf(&ring, second, 20), 8u);
    EXPECT_EQ(ring.overflow_bytes, 12u);
    const unsigned char sample[2] = {0x33, 0x33};
    // With no room left, the whole two-byte sample is refused and the overflow count goes from 12
    // to 14.
    aud_dsp_StoreDSPBuf_16(&ring, sample);
    EXPECT_EQ(ring.overflow_bytes, 14u);
    unsigned char back[kSize] = {};
    // The request for 64 bytes exceeds the 32-byte destination as well, so the limit to held data
    // also keeps the copy inside back.
    EXPECT_EQ(aud_dsp_ReadDSPBuf(back, &ring, 64), kSize);  // never more than held
    for (unsigned k = 0; k < 24; ++k) {
        EXPECT_EQ(back[k], 0x11) << k;
    }
    for (unsigned k = 24; k < kSize; ++k) {
        EXPECT_EQ(back[k], 0x22) << k;
    }
    EXPECT_EQ(aud_dsp_ReadDSPBuf(back, &ring, 4), 0u);
}

TEST(RingConfig, RefusesWidthsThatAreNotWholeBytesUpToFour) {
    AUD_DSP_BUF r{};
    unsigned char s[8];
    aud_dsp_InitDSPBuf(&r, s, 8);
    // 12 bits is not a whole number of bytes, and 40 bits would need five. Both refusals leave
    // sample_bytes at 0; 24 bits then gives 24 / 8 = 3.
    EXPECT_EQ(aud_dsp_SetBufConfig(&r, 48000, 12, 2), -1);
    EXPECT_EQ(aud_dsp_SetBufConfig(&r, 48000, 40, 2), -1);
    EXPECT_EQ(r.sample_bytes, 0u);
    EXPECT_EQ(aud_dsp_SetBufConfig(&r, 48000, 24, 2), 0);
    EXPECT_EQ(r.sample_bytes, 3u);
    EXPECT_EQ(r.rate, 48000u);
}

// ---- sample accessors ----

TEST(SampleAccess, ValuesUseTheInternalScale) {
    // Bytes are little-endian, so this is -32768. With 2 as the last argument full scale maps to
    // 2^29 instead of 2^31, which leaves headroom for filter overshoot.
    const unsigned char min16[2] = {0x00, 0x80};
    EXPECT_EQ(aud_dsp_GetValueTo32(min16, 2, 2), -(1 << 29));
    const unsigned char max24[3] = {0xFF, 0xFF, 0x7F};
    // 0x7FFFFF placed at the top of 32 bits is 2^31 - 256; a quarter of that is 2^29 - 64, so one
    // 24-bit step equals 64 here.
    EXPECT_EQ(aud_dsp_GetValueTo32(max24, 3, 2), (1 << 29) - 64);
    // A sample width of zero bytes yields 0.
    EXPECT_EQ(aud_dsp_GetValueTo32(max24, 0, 2), 0);
    unsigned char out[2] = {};
    aud_dsp_SetValueFrom32(out, 2, -(1 << 29), 2);
    EXPECT_EQ(out[0], 0x00);
    EXPECT_EQ(out[1], 0x80);
    short v = 0;
    // Only the low 16 bits are kept: 0x12345 becomes 0x2345.
    aud_dsp_SetShortValue(&v, 0x12345);
    EXPECT_EQ(aud_dsp_GetShortValue(&v), 0x2345);
}

TEST(SampleAccess, EverySixteenBitValueSurvivesTheRoundTrip) {
    for (int v = -32768; v <= 32767; ++v) {
        // The sample is split low byte first by masking, which makes the input the same on any
        // host byte order.
        unsigned char in[2] = {static_cast<unsigned char>(v & 0xFF),
                               static_cast<unsigned char>((v >> 8) & 0xFF)};
        unsigned char out[2] = {};
        aud_dsp_SetValueFrom32(out, 2, aud_dsp_GetValueTo32(in, 2, 2), 2);
        ASSERT_EQ(std::memcmp(in, out, 2), 0) << v;
    }
    // The top byte 0x83 has its high bit set, so this also checks sign handling for a negative
    // 24-bit value.
    const unsigned char in24[3] = {0x01, 0x02, 0x83};
    unsigned char out24[3] = {};
    aud_dsp_SetValueFrom32(out24, 3, aud_dsp_GetValueTo32(in24, 3, 2), 2);
    EXPECT_EQ(std::memcmp(in24, out24, 3), 0);
}

// ---- converter ----

// A converter with its rings, 16-bit, on the heap (the state is large).
struct Converter {
    static constexpr unsigned kRingBytes = 1u << 20;
    std::unique_ptr<AUD_DSP_CONV> conv = std::make_unique<AUD_DSP_CONV>();
    std::vector<unsigned char> in_store = std::vector<unsigned char>(kRingBytes);
    std::vector<unsigned char> out_store = std::vector<unsigned char>(kRingBytes);
    AUD_DSP_BUF in{};
    AUD_DSP_BUF out{};

    // Must succeed before run, because aud_dsp_src_Init sets the process pointer that run calls.
    // Both rings get the same width and channel count; only the rates differ.
    int init(unsigned fi, unsigned fo, unsigned channels, unsigned bits = 16) {
        aud_dsp_InitDSPBuf(&in, in_store.data(), kRingBytes);
        aud_dsp_InitDSPBuf(&out, out_store.data(), kRingBytes);
        aud_dsp_SetBufConfig(&in, fi, bits, channels);
        aud_dsp_SetBufConfig(&out, fo, bits, channels);
        return aud_dsp_src_Init(conv.get(), &in, &out);
    }

    // Takes 16-bit samples, interleaved when there are two channels, and drains everything the
    // output ring holds. Input short of a whole block stays in the input ring and counts towards
    // the next call.
    std::vector<int16_t> run(const std::vector<int16_t>& samples) {
        aud_dsp_StoreDSPBuf(&in, reinterpret_cast<const unsigned char*>(samples.data()),
                            static_cast<unsigned>(samples.size() * 2));
        EXPECT_EQ(conv->process(conv.get(), &in, &out), 0);
        std::vector<int16_t> result(aud_dsp_GetDataSize(&out) / 2);
        aud_dsp_ReadDSPBuf(reinterpret_cast<unsigned char*>(result.data()), &out,
                           static_cast<unsigned>(result.size() * 2));
        return result;
    }
};

TEST(RateConverter, BlockSizesOfFortyEightToFortyFour) {
    Converter c;
    ASSERT_EQ(c.init(48000, 44100, 1), 0);
    // The greatest common divisor of the rates is 300, so 48000 / 300 = 160 samples in give 44100
    // / 300 = 147 out.
    EXPECT_EQ(c.conv->in_block, 160u);
    EXPECT_EQ(c.conv->out_block, 147u);
    EXPECT_EQ(c.conv->process, &aud_dsp_src_DownSampling);
    const AUD_DSP_PHASE& first = c.conv->table[0];
    // The first output falls exactly on an input sample, so one tap carries the full weight of
    // 16384 and the others are zero.
    const int expected[4][2] = {{1, 0}, {2, 16384}, {3, 0}, {4, 0}};
    for (int k = 0; k < 4; ++k) {
        EXPECT_EQ(first.tap[k].index, expected[k][0]);
        EXPECT_EQ(first.tap[k].weight, expected[k][1]);
    }
    // 159 samples are one short of a block and produce nothing; the single sample added next
    // completes it and releases all 147.
    EXPECT_TRUE(c.run(std::vector<int16_t>(159, 1000)).empty());
    EXPECT_EQ(c.run(std::vector<int16_t>(1, 1000)).size(), 147u);
}

TEST(RateConverter, HalfwayPhaseHasSymmetricCubicWeights) {
    Converter c;
    ASSERT_EQ(c.init(24000, 48000, 1), 0);
    // The reduced ratio is 1 to 2, but the blocks are four times that, 4 and 8.
    EXPECT_EQ(c.conv->in_block, 4u);
    EXPECT_EQ(c.conv->out_block, 8u);
    const AUD_DSP_PHASE& half = c.conv->table[1];
    // The weights are -1/16, 9/16, 9/16 and -1/16 of 16384. They add up to 16384, so a constant
    // signal keeps its level.
    EXPECT_EQ(half.tap[0].weight, -1024);
    EXPECT_EQ(half.tap[1].weight, 9216);
    EXPECT_EQ(half.tap[2].weight, 9216);
    EXPECT_EQ(half.tap[3].weight, -1024);
}

struct RefusedPair {
    unsigned fi, fo, channels, bits_in, bits_out;
};

TEST(RateConverter, RefusesPairsItCannotServe) {
    const RefusedPair cases[] = {
        {44100, 44101, 1, 16, 16},  // reduced blocks far beyond 5120
        {0, 48000, 1, 16, 16},     {48000, 0, 1, 16, 16},
        {0, 0, 1, 16, 16},         {48000, 44100, 3, 16, 16},  // more than two channels
        {48000, 44100, 0, 16, 16}, {48000, 44100, 2, 16, 24},
    };
    // The rings are set up by hand because Converter::init uses one width for both sides, while
    // the last case needs 16 bits in and 24 out. A new converter per case carries no state over.
    for (const RefusedPair& p : cases) {
        Converter c;
        aud_dsp_InitDSPBuf(&c.in, c.in_store.data(), Converter::kRingBytes);
        aud_dsp_InitDSPBuf(&c.out, c.out_store.data(), Converter::kRingBytes);
        aud_dsp_SetBufConfig(&c.in, p.fi, p.bits_in, p.channels);
        aud_dsp_SetBufConfig(&c.out, p.fo, p.bits_out, p.channels);
        EXPECT_EQ(aud_dsp_src_Init(c.conv.get(), &c.in, &c.out), -1)
            << p.fi << " " << p.fo << " " << p.channels;
    }
}

TEST(RateConverter, EqualRatesDelayByTwoSamples) {
    Converter c;
    ASSERT_EQ(c.init(44100, 44100, 1), 0);
    EXPECT_EQ(c.conv->in_block, 4u);
    const std::vector<int16_t> out = c.run(std::vector<int16_t>(400, 16000));
    ASSERT_EQ(out.size(), 400u);
    // The first two outputs come from the zeroed history ahead of the first input sample, hence
    // the delay of two.
    EXPECT_EQ(out[0], 0);
    EXPECT_EQ(out[1], 0);
    EXPECT_NE(out[2], 0);
    EXPECT_NEAR(out.back(), 16000, 8);
}

// Expects interleaved stereo, with first and count in frames; 2 * (first + count) may not exceed
// the vector size. Callers pass a first beyond the start so that the filter's settling is left
// out.
double rms(const std::vector<int16_t>& v, size_t channel, size_t first, size_t count) {
    double sum = 0.0;
    for (size_t k = first; k < first + count; ++k) {
        const double x = v[2 * k + channel];
        sum += x * x;
    }
    return std::sqrt(sum / static_cast<double>(count));
}

// Frequency from the positive-going zero crossings of one channel.
double frequency(const std::vector<int16_t>& v, size_t channel, size_t first, size_t count, double rate) {
    double first_cross = -1.0;
    double last_cross = -1.0;
    int crossings = 0;
    for (size_t k = first + 1; k < first + count; ++k) {
        const double a = v[2 * (k - 1) + channel];
        const double b = v[2 * k + channel];
        if (a < 0.0 && b >= 0.0) {
            // Linear interpolation puts the crossing between two samples: a = -1 and b = 3 give k
            // - 1 + 0.25.
            const double at = static_cast<double>(k - 1) + a / (a - b);
            if (first_cross < 0.0) {
                first_cross = at;
            } else {
                // The first crossing is not counted, so crossings equals the whole periods between
                // the first and last. Fewer than two crossings would give 0 / 0, and the NaN then
                // fails EXPECT_NEAR.
                ++crossings;
            }
            last_cross = at;
        }
    }
    return crossings * rate / (last_cross - first_cross);
}

TEST(RateConverter, SineSurvivesDownAndUpConversion) {
    constexpr size_t kFrames = 48000;
    std::vector<int16_t> sine(2 * kFrames);
    for (size_t k = 0; k < kFrames; ++k) {
        const double v =
            16000.0 * std::sin(2.0 * std::numbers::pi * 1000.0 * static_cast<double>(k) / 48000.0);
        sine[2 * k] = static_cast<int16_t>(v);
        sine[2 * k + 1] = static_cast<int16_t>(-v);
    }
    Converter down;
    ASSERT_EQ(down.init(48000, 44100, 2), 0);
    Converter up;
    ASSERT_EQ(up.init(44100, 48000, 2), 0);
    const std::vector<int16_t> mid = down.run(sine);
    // 48000 frames are 300 blocks of 160, and 300 * 147 = 44100.
    EXPECT_EQ(mid.size() / 2, 44100u);
    EXPECT_NEAR(frequency(mid, 0, 2000, 40000, 44100.0), 1000.0, 1.0);
    const std::vector<int16_t> back = up.run(mid);
    ASSERT_GE(back.size() / 2, 47000u);
    const double level_in = rms(sine, 0, 4000, 40000);
    for (size_t ch = 0; ch < 2; ++ch) {
        const double level_out = rms(back, ch, 4000, 40000);
        // Level may shift by at most 1 dB over both conversions together.
        EXPECT_LT(std::fabs(20.0 * std::log10(level_out / level_in)), 1.0) << ch;
        EXPECT_NEAR(frequency(back, ch, 4000, 40000, 48000.0), 1000.0, 1.0) << ch;
    }
}

TEST(RateConverter, FullScaleSquareNeverWraps) {
    Converter c;
    ASSERT_EQ(c.init(48000, 44100, 1), 0);
    std::vector<int16_t> square(4800);
    for (size_t k = 0; k < square.size(); ++k) {
        // Each half period lasts 48 samples, so 4800 samples hold 100 half periods and 99 sign
        // changes. A full-scale step is the hard case: halfway weights applied to -1, 1, 1, 1 give
        // 1.125, which must be limited rather than wrapped.
        square[k] = (k / 48) % 2 == 0 ? int16_t{32767} : int16_t{-32768};
    }
    const std::vector<int16_t> out = c.run(square);
    ASSERT_EQ(out.size(), 4410u);
    // A wrapped sample would flip sign in the middle of a half period; count the sign changes.
    int changes = 0;
    for (size_t k = 1; k < out.size(); ++k) {
        changes += (out[k - 1] < 0) != (out[k] < 0) ? 1 : 0;
    }
    EXPECT_LE(changes, 105);
    EXPECT_GE(changes, 95);
}

TEST(RateConverter, TwentyFourBitStereoAtFortyEightToTwentyFour) {
    Converter c;
    ASSERT_EQ(c.init(48000, 24000, 2, 24), 0);
    EXPECT_EQ(c.conv->in_block, 8u);
    EXPECT_EQ(c.conv->out_block, 4u);
    // Three bytes, two channels, 800 frames. Converter::run handles 16-bit samples only, so the
    // rings are driven directly here.
    std::vector<unsigned char> pcm(3 * 2 * 800);
    for (size_t k = 0; k < pcm.size(); k += 3) {
        pcm[k] = 0x00;
        pcm[k + 1] = 0x00;
        pcm[k + 2] = 0x20;  // a quarter of full scale
    }
    aud_dsp_StoreDSPBuf(&c.in, pcm.data(), static_cast<unsigned>(pcm.size()));
    c.conv->process(c.conv.get(), &c.in, &c.out);
    ASSERT_EQ(aud_dsp_GetDataSize(&c.out), 3u * 2u * 400u);
    std::vector<unsigned char> out(aud_dsp_GetDataSize(&c.out));
    aud_dsp_ReadDSPBuf(out.data(), &c.out, static_cast<unsigned>(out.size()));
    const int last = aud_dsp_GetValueTo32(&out[out.size() - 3], 3, 2);
    // A quarter of the 2^29 full scale is 2^27. The tolerance of 4096 equals 64 steps of a 24-bit
    // sample.
    EXPECT_NEAR(last, 1 << 27, 1 << 12);
}

}  // namespace
