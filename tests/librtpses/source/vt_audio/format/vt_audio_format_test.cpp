#include "vt_audio_format.h"

#include <cstdint>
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
    const Write16Case cases[] = {{1.0, 32767},     {-1.0, -32767}, {2.0, 32767},  {-3.0, -32767},
                                 {0.99999, 32766}, {0.0, 0},       {-0.5, -16383}};
    for (const Write16Case& c : cases) {
        EXPECT_EQ(write16(c.in), c.out) << c.in;
    }
    const int16_t max = 32767;
    EXPECT_EQ(get_data<INT16>(&max), 1.0);
    const int16_t min = -32768;
    EXPECT_LT(get_data<INT16>(&min), -1.0);
}

TEST(SampleFormat, TwentyFourBitByteOrder) {
    unsigned char b[3] = {};
    set_data<INT24>(b, 0.5);  // 1073741823 = 0x3FFFFFFF without its low byte
    EXPECT_EQ(b[0], 0xFF);
    EXPECT_EQ(b[1], 0xFF);
    EXPECT_EQ(b[2], 0x3F);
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
    block.clear(1, 2);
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

    VTAudioDataEigen four;
    four.clear(4, 0);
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
    std::vector<int16_t> quad(4 * 5, 99);
    ASSERT_TRUE(get_from_internal_data(block, quad.data(), 4, 5, INT16));
    EXPECT_EQ(quad[0], 16383);
    EXPECT_EQ(quad[1], -8191);
    EXPECT_EQ(quad[2], 0);
    EXPECT_EQ(quad[3], 0);

    double mono[5] = {};
    ASSERT_TRUE(get_from_internal_data(block, mono, 1, 5, FLOAT64));
    EXPECT_EQ(mono[4], 0.125);

    std::vector<int16_t> eight(2 * 8, 77);
    ASSERT_TRUE(pop_from_internal_data(block, eight.data(), 2, 8, INT16));
    EXPECT_EQ(eight[8], 16383);
    EXPECT_EQ(eight[9], -8191);
    for (size_t k = 10; k < 16; ++k) {
        EXPECT_EQ(eight[k], 0) << k;
    }
    EXPECT_EQ(block.get_sample(), 0u);
}

TEST(Interleaved, UnknownTypeIsRefused) {
    VTAudioDataEigen block;
    block.clear(2, 3);
    int16_t pcm[6] = {1, 2, 3, 4, 5, 6};
    EXPECT_FALSE(push_to_internal_data(block, pcm, 2, 3, NONE));
    EXPECT_EQ(block.get_sample(), 3u);
    EXPECT_FALSE(get_from_internal_data(block, pcm, 2, 3, NONE));
    EXPECT_EQ(pcm[0], 1);
    EXPECT_FALSE(pop_from_internal_data(block, pcm, 2, 2, NONE));
    EXPECT_EQ(block.get_sample(), 1u);
    EXPECT_FALSE(set_to_internal_data(block, pcm, 2, 3, NONE));
    EXPECT_EQ(block.get_sample(), 0u);
    EXPECT_TRUE(set_to_internal_data(block, pcm, 2, 3, INT16));
    EXPECT_EQ(block.get_sample(), 3u);
    EXPECT_EQ(BYTES[INT24], 3u);
    EXPECT_EQ(BITS[FLOAT64], 64u);
}

}  // namespace
}  // namespace VTAudio
