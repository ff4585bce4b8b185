/*
 * Checks the conversions between raw PCM and the doubles held in a VTAudioDataEigen block, first
 * one sample at a time through set_data and get_data, then whole interleaved buffers through the
 * push, get, pop and set calls. In a block the channel is the first index and the frame the
 * second, while its storage runs frame by frame, so it lines up with interleaved PCM. The
 * randomised test compares the buffer calls with plain scalar reference functions, down to the
 * bits where doubles are concerned.
 */
#include "vt_audio_format.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

#include <gtest/gtest.h>

namespace VTAudio {
namespace {

int16_t write16(double v) {
    int16_t out = 0;
    set_data<INT16>(&out, v);
    return out;
}

struct Write16Case {
    double in;
    int16_t out;
};

TEST(SampleFormat, SixteenBitWritesSaturateAndTruncate) {
    // Scaling is by 32767 on both sides, so -1.0 gives -32767 and -32768 is not produced.
    // Fractions are cut toward zero: 0.99999 * 32767 is about 32766.67 and gives 32766, and
    // -16383.5 gives -16383.
    const Write16Case cases[] = {{1.0, 32767},     {-1.0, -32767}, {2.0, 32767},  {-3.0, -32767},
                                 {0.99999, 32766}, {0.0, 0},       {-0.5, -16383}};
    for (const Write16Case& c : cases) {
        EXPECT_EQ(write16(c.in), c.out) << c.in;
    }
    const int16_t max = 32767;
    EXPECT_EQ(get_data<INT16>(&max), 1.0);
    // Reading does not clamp: -32768 / 32767 lies just below -1.0.
    const int16_t min = -32768;
    EXPECT_LT(get_data<INT16>(&min), -1.0);
}

TEST(SampleFormat, TwentyFourBitByteOrder) {
    unsigned char b[3] = {};
    set_data<INT24>(b, 0.5);  // 1073741823 = 0x3FFFFFFF without its low byte
    EXPECT_EQ(b[0], 0xFF);
    EXPECT_EQ(b[1], 0xFF);
    EXPECT_EQ(b[2], 0x3F);
    // The three bytes are the upper part of a 32-bit value, lowest byte first, so 00 00 80 reads
    // as 0x80000000, which is -2147483648.
    const unsigned char neg[3] = {0x00, 0x00, 0x80};
    EXPECT_EQ(get_data<INT24>(neg), -2147483648.0 / 2147483647.0);
    set_data<INT24>(b, -7.0);
    EXPECT_EQ(b[2], 0x80);  // -2147483647 = 0x80000001 keeps 0x80 0x00 0x00
    EXPECT_EQ(b[1], 0x00);
}

TEST(SampleFormat, ThirtyTwoBitAndFloats) {
    int32_t i = 0;
    set_data<INT32>(&i, 1.5);
    EXPECT_EQ(i, 2147483647);
    set_data<INT32>(&i, -1.5);
    EXPECT_EQ(i, -2147483647);
    EXPECT_EQ(get_data<INT32>(&i), -1.0);
    float f = 0.0f;
    set_data<FLOAT32>(&f, 1.5);
    EXPECT_EQ(f, 1.0f);
    double d = 0.0;
    set_data<FLOAT64>(&d, -0.25);
    EXPECT_EQ(d, -0.25);
    EXPECT_EQ(get_data<FLOAT64>(&d), -0.25);
}

TEST(Interleaved, StereoPcmIntoMonoBlockAverages) {
    VTAudioDataEigen block;
    // Two silent frames are already held, so the pushed PCM must land at frames 2 to 5.
    block.clear(1, 2);
    // Each pair is one stereo frame and its mean goes to the single channel: (32767, 0) gives 0.5
    // and (100, 300) gives 200 / 32767.
    const int16_t pcm[8] = {32767, 0, 0, -32767, 16384, 16384, 100, 300};
    ASSERT_TRUE(push_to_internal_data(block, pcm, 2, 4, INT16));
    ASSERT_EQ(block.get_sample(), 6u);
    EXPECT_DOUBLE_EQ(block.at(0, 2), 0.5);
    EXPECT_DOUBLE_EQ(block.at(0, 3), -0.5);
    EXPECT_DOUBLE_EQ(block.at(0, 5), 200.0 / 32767.0);
}

TEST(Interleaved, MonoPcmSpreadsAndWideBlocksKeepCommonChannels) {
    VTAudioDataEigen stereo;
    const int16_t mono[2] = {32767, -32767};
    ASSERT_TRUE(push_to_internal_data(stereo, mono, 1, 2, INT16));
    EXPECT_EQ(stereo.at(0, 0), 1.0);
    EXPECT_EQ(stereo.at(1, 0), 1.0);
    EXPECT_EQ(stereo.at(1, 1), -1.0);

    // The block's storage held a frame before: the channel the PCM lacks must not show it.
    VTAudioDataEigen four;
    four.clear(4, 1);
    four.at(3, 0) = 0.9;
    // Erasing the one frame leaves four channels and no frames, so the push below reuses a place
    // that held 0.9.
    four.erase_data(1);
    const float three[3] = {0.1f, 0.2f, 0.3f};
    ASSERT_TRUE(push_to_internal_data(four, three, 3, 1, FLOAT32));
    EXPECT_EQ(four.at(2, 0), static_cast<double>(0.3f));
    EXPECT_EQ(four.at(3, 0), 0.0);

    VTAudioDataEigen two;
    ASSERT_TRUE(push_to_internal_data(two, three, 3, 1, FLOAT32));  // third channel skipped
    EXPECT_EQ(two.at(1, 0), static_cast<double>(0.2f));
}

TEST(Interleaved, BlockIntoWiderNarrowerAndShorterBuffers) {
    VTAudioDataEigen block;
    block.clear(2, 5);
    for (size_t f = 0; f < 5; ++f) {
        block.at(0, f) = 0.5;
        block.at(1, f) = -0.25;
    }
    // The fill of 99 shows that the channels the block lacks are written as zero, not skipped.
    std::vector<int16_t> quad(4 * 5, 99);
    ASSERT_TRUE(get_from_internal_data(block, quad.data(), 4, 5, INT16));
    EXPECT_EQ(quad[0], 16383);
    EXPECT_EQ(quad[1], -8191);
    EXPECT_EQ(quad[2], 0);
    EXPECT_EQ(quad[3], 0);

    double mono[5] = {};
    ASSERT_TRUE(get_from_internal_data(block, mono, 1, 5, FLOAT64));
    // One output channel takes the mean of both: (0.5 - 0.25) / 2 = 0.125.
    EXPECT_EQ(mono[4], 0.125);

    // Eight frames are asked for while five are held, which also shows that the two get calls
    // above consumed nothing. Frame 4, at indexes 8 and 9, is the last real one, and indexes 10 to
    // 15 must be silence.
    std::vector<int16_t> eight(2 * 8, 77);
    ASSERT_TRUE(pop_from_internal_data(block, eight.data(), 2, 8, INT16));
    EXPECT_EQ(eight[8], 16383);
    EXPECT_EQ(eight[9], -8191);
    for (size_t k = 10; k < 16; ++k) {
        EXPECT_EQ(eight[k], 0) << k;
    }
    EXPECT_EQ(block.get_sample(), 0u);
}

// The conversions one sample at a time, as they were before the runs of samples were vectorised: the
// converters must give the same bits for every block length and value, edges included.
int16_t reference_write16(double v) {
    // Both limits are applied before the cast, because converting an infinity or 1e300 to an
    // integer is undefined.
    if (v > 1.0) {
        return 32767;
    }
    return static_cast<int16_t>(static_cast<int64_t>(std::max(v, -1.0) * 32767.0));
}

double reference_write64(double v) {
    // Written as comparisons so that a value in range passes through unchanged, including the sign
    // of -0.0.
    return v < -1.0 ? -1.0 : (1.0 < v ? 1.0 : v);
}

// Random samples around full scale with the edges mixed in (NaN left out: its integer is undefined).
std::vector<double> edge_samples(std::mt19937& rng, size_t count) {
    const double inf = std::numeric_limits<double>::infinity();
    const double edges[] = {0.0,
                            -0.0,
                            1.0,
                            -1.0,
                            std::nextafter(1.0, 2.0),
                            std::nextafter(-1.0, -2.0),
                            inf,
                            -inf,
                            1e300,
                            -1e300,
                            0.5 / 32767.0,
                            -1.5 / 32767.0};
    std::uniform_real_distribution<double> level(-1.25, 1.25);
    // Picks from 0 to 36, of which the first 12 select an edge, so about a third of the samples
    // are edges and the rest are random levels.
    std::uniform_int_distribution<size_t> pick(0, 3 * std::size(edges));
    std::vector<double> out(count);
    for (double& v : out) {
        const size_t k = pick(rng);
        v = k < std::size(edges) ? edges[k] : level(rng);
    }
    return out;
}

TEST(Interleaved, RunsOfSamplesConvertAsOneAtATime) {
    // The fixed seed makes a failing round come back on the next run with the same standard
    // library.
    std::mt19937 rng(20261217);
    // Zero frames is a valid draw, so empty blocks are covered as well as lengths that leave a
    // remainder after a run.
    std::uniform_int_distribution<size_t> frames_of(0, 300);
    for (int round = 0; round < 200; ++round) {
        const size_t ch = round % 3 == 0 ? 1 : 2;
        const size_t frames = frames_of(rng);
        const std::vector<double> samples = edge_samples(rng, ch * frames);
        VTAudioDataEigen block;
        block.clear(ch, frames);
        std::copy(samples.begin(), samples.end(), block.mutable_matrix().data());

        // The extra element catches a write past the end, and keeps the vector from being empty
        // when there are no frames.
        std::vector<int16_t> pcm16(ch * frames + 1, 99);
        ASSERT_TRUE(get_from_internal_data(block, pcm16.data(), ch, frames, INT16));
        std::vector<double> pcm64(ch * frames + 1, 99.0);
        ASSERT_TRUE(get_from_internal_data(block, pcm64.data(), ch, frames, FLOAT64));
        for (size_t i = 0; i < ch * frames; ++i) {
            ASSERT_EQ(pcm16[i], reference_write16(samples[i])) << samples[i] << " at " << i;
            const double want = reference_write64(samples[i]);
            // Bytes are compared because == would take 0.0 and -0.0 for equal.
            ASSERT_EQ(std::memcmp(&pcm64[i], &want, sizeof want), 0) << samples[i] << " at " << i;
        }
        EXPECT_EQ(pcm16.back(), 99) << "nothing past the frames";
        EXPECT_EQ(pcm64.back(), 99.0);

        // Back in, after frames already held: every 16-bit value, and doubles bit for bit.
        std::uniform_int_distribution<int> any16(-32768, 32767);
        for (size_t i = 0; i < ch * frames; ++i) {
            // Every seventh sample is an extreme: index 0 gets -32768, index 7 gets 32767, index
            // 14 gets -32768 again.
            pcm16[i] = static_cast<int16_t>(i % 7 == 0 ? (i % 2 == 0 ? -32768 : 32767) : any16(rng));
        }
        VTAudioDataEigen in;
        in.clear(ch, 3);
        ASSERT_TRUE(push_to_internal_data(in, pcm16.data(), ch, frames, INT16));
        ASSERT_TRUE(push_to_internal_data(in, samples.data(), ch, frames, FLOAT64));
        ASSERT_EQ(in.get_sample(), 3 + 2 * frames);
        // Skips the three frames held before the pushes. The 16-bit samples come next and the
        // doubles follow them, ch * frames further on.
        const double* held = in.matrix().data() + 3 * ch;
        for (size_t i = 0; i < ch * frames; ++i) {
            ASSERT_EQ(held[i], pcm16[i] / 32767.0) << pcm16[i];
            // The doubles come in unclamped, so infinities and levels above 1.0 must survive as
            // they are.
            ASSERT_EQ(std::memcmp(&held[ch * frames + i], &samples[i], sizeof(double)), 0);
        }
    }
    // NaN: no bits to match, but a NaN sample must not turn into full scale.
    VTAudioDataEigen block;
    block.clear(2, 8);
    block.mutable_matrix().setConstant(std::numeric_limits<double>::quiet_NaN());
    int16_t pcm[16];
    ASSERT_TRUE(get_from_internal_data(block, pcm, 2, 8, INT16));
    for (int16_t v : pcm) {
        EXPECT_EQ(v, 0);
    }
}

TEST(Interleaved, UnknownTypeIsRefused) {
    VTAudioDataEigen block;
    block.clear(2, 3);
    int16_t pcm[6] = {1, 2, 3, 4, 5, 6};
    EXPECT_FALSE(push_to_internal_data(block, pcm, 2, 3, NONE));
    EXPECT_EQ(block.get_sample(), 3u);
    EXPECT_FALSE(get_from_internal_data(block, pcm, 2, 3, NONE));
    EXPECT_EQ(pcm[0], 1);
    // A refused pop still drops the frames it was asked for: 3 - 2 leaves 1.
    EXPECT_FALSE(pop_from_internal_data(block, pcm, 2, 2, NONE));
    EXPECT_EQ(block.get_sample(), 1u);
    // A refused set still empties the block, since the old content is discarded whether or not the
    // new type is known.
    EXPECT_FALSE(set_to_internal_data(block, pcm, 2, 3, NONE));
    EXPECT_EQ(block.get_sample(), 0u);
    EXPECT_TRUE(set_to_internal_data(block, pcm, 2, 3, INT16));
    EXPECT_EQ(block.get_sample(), 3u);
    EXPECT_EQ(BYTES[INT24], 3u);
    EXPECT_EQ(BITS[FLOAT64], 64u);
}

}  // namespace
}  // namespace VTAudio
