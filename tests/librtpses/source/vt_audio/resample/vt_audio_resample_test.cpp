#include "vt_audio_sampling_adjust.h"
#include "vt_audio_src.h"

#include <cmath>
#include <memory>
#include <new>
#include <numbers>
#include <vector>

#include <gtest/gtest.h>

namespace VTAudio {
namespace {

TEST(VTAudioSRCTest, RefusesFloatTypesAndUnservedRates) {
    auto src = std::make_unique<VTAudioSRC>();
    EXPECT_FALSE(src->initialize(48000, 44100, FLOAT32, 2));
    EXPECT_FALSE(src->initialize(48000, 44100, FLOAT64, 2));
    EXPECT_FALSE(src->initialize(44100, 44101, INT16, 2));
    EXPECT_FALSE(src->initialize(48000, 44100, INT16, 4));
    const std::vector<int16_t> pcm(200, 1);
    EXPECT_EQ(src->do_process(reinterpret_cast<const unsigned char*>(pcm.data()), 100), 0u);
    EXPECT_EQ(src->get_block_sample(), 0u);
}

TEST(VTAudioSRCTest, OutputArrivesInWholeBlocks) {
    auto src = std::make_unique<VTAudioSRC>();
    ASSERT_TRUE(src->initialize(48000, 44100, INT16, 2));
    EXPECT_EQ(src->get_block_sample(), 160u);
    const std::vector<int16_t> pcm(2 * 100, 1000);
    const auto* bytes = reinterpret_cast<const unsigned char*>(pcm.data());
    EXPECT_EQ(src->do_process(bytes, 100), 0u);
    EXPECT_EQ(src->do_process(bytes, 60), 147u);
    std::vector<int16_t> out(2 * 200, 0);
    EXPECT_EQ(src->get_buff_sample(reinterpret_cast<unsigned char*>(out.data()), 100), 100u);
    EXPECT_EQ(src->get_buff_sample_num(), 47u);
    EXPECT_EQ(src->get_buff_sample(reinterpret_cast<unsigned char*>(out.data()), 100), 47u);
    EXPECT_EQ(src->get_buff_sample_num(), 0u);
}

TEST(VTAudioSRCTest, TwentyFourAndThirtyTwoBitPcmConvert) {
    for (IntType type : {INT24, INT32}) {
        auto src = std::make_unique<VTAudioSRC>();
        ASSERT_TRUE(src->initialize(44100, 48000, type, 1));
        std::vector<unsigned char> pcm(BYTES[type] * 147 * 4, 0);
        EXPECT_EQ(src->do_process(pcm.data(), 147 * 4), 640u) << type;
    }
}

TEST(VTAudioSRCTest, InputBeyondTheRingIsRefusedAndCounted) {
    auto src = std::make_unique<VTAudioSRC>();
    // Nobody reads the output: once the output ring is full the input ring fills and then refuses.
    ASSERT_TRUE(src->initialize(44100, 48000, INT16, 2));
    const size_t frames = 65536;
    std::vector<int16_t> pcm(2 * frames, 500);
    const auto* bytes = reinterpret_cast<const unsigned char*>(pcm.data());
    for (int k = 0; k < 6; ++k) {
        src->do_process(bytes, frames);
    }
    EXPECT_GT(src->dropped_input_bytes(), 0u);
    // What was stored is still intact: the output holds only whole converted frames of 500-ish.
    std::vector<int16_t> out(2 * 1024);
    const size_t got = src->get_buff_sample(reinterpret_cast<unsigned char*>(out.data()), 1024);
    ASSERT_EQ(got, 1024u);
    EXPECT_NEAR(out[2 * 1000], 500, 4);
}

// The nodes build converters without clearing them (no page faults while the cycle waits on the
// session lock): whatever the memory held before, the output is that of a cleared converter.
TEST(VTAudioSRCTest, AConverterBuiltOverDirtyMemoryConvertsAsAClearedOne) {
    struct RatePair {
        unsigned int from;
        unsigned int to;
    };
    for (const RatePair pair : {RatePair{44100, 48000}, RatePair{48000, 44100}, RatePair{48000, 16000}}) {
        auto cleared = std::make_unique<VTAudioSRC>();  // value-initialised: every byte zero
        std::vector<unsigned char> storage(sizeof(VTAudioSRC) + alignof(VTAudioSRC), 0xA5);
        void* place = storage.data();
        size_t room = storage.size();
        ASSERT_NE(std::align(alignof(VTAudioSRC), sizeof(VTAudioSRC), place, room), nullptr);
        auto* dirty = new (place) VTAudioSRC;  // default-initialised: the 0xA5 bytes stay
        ASSERT_TRUE(cleared->initialize(pair.from, pair.to, INT16, 2));
        ASSERT_TRUE(dirty->initialize(pair.from, pair.to, INT16, 2));
        std::vector<int16_t> pcm(2 * 128);
        double phase = 0.0;
        size_t compared = 0;
        for (int block = 0; block < 40; ++block) {
            for (size_t i = 0; i < 128; ++i, phase += 0.07) {
                pcm[2 * i] = static_cast<int16_t>(12000.0 * std::sin(phase));
                pcm[2 * i + 1] = static_cast<int16_t>(-9000.0 * std::sin(1.3 * phase));
            }
            const auto* bytes = reinterpret_cast<const unsigned char*>(pcm.data());
            const size_t ready = cleared->do_process(bytes, 128);
            ASSERT_EQ(dirty->do_process(bytes, 128), ready);
            std::vector<int16_t> a(2 * ready);
            std::vector<int16_t> b(2 * ready);
            ASSERT_EQ(cleared->get_buff_sample(reinterpret_cast<unsigned char*>(a.data()), ready), ready);
            ASSERT_EQ(dirty->get_buff_sample(reinterpret_cast<unsigned char*>(b.data()), ready), ready);
            ASSERT_EQ(a, b) << pair.from << " -> " << pair.to << " Hz, block " << block;
            compared += ready;
        }
        EXPECT_GT(compared, 1500u);
        dirty->~VTAudioSRC();
    }
}

TEST(SamplingAdjust, ResamplesOneBlockByTheRatio) {
    VTAudioSamplingAdjust adjust;
    VTAudioDataEigen block;
    block.clear(2, 1000);
    EXPECT_FALSE(adjust.do_process(0.5, block));  // no converter yet
    ASSERT_TRUE(adjust.initialize(2));
    for (size_t f = 0; f < 1000; ++f) {
        const double v = 0.5 * std::sin(2.0 * std::numbers::pi * static_cast<double>(f) / 100.0);
        block.at(0, f) = v;
        block.at(1, f) = -v;
    }
    ASSERT_TRUE(adjust.do_process(0.5, block));
    EXPECT_NEAR(static_cast<double>(block.get_sample()), 500.0, 2.0);
    EXPECT_EQ(block.get_ch(), 2u);
    VTAudioDataEigen again;
    again.clear(2, 400);
    ASSERT_TRUE(adjust.do_process(2.0, again));
    EXPECT_NEAR(static_cast<double>(again.get_sample()), 800.0, 2.0);
}

TEST(SamplingAdjust, RefusesBlocksItCannotHold) {
    VTAudioSamplingAdjust adjust;
    ASSERT_TRUE(adjust.initialize(2));
    VTAudioDataEigen mono;
    mono.clear(1, 100);
    EXPECT_FALSE(adjust.do_process(1.0, mono));
    VTAudioDataEigen huge;
    huge.clear(2, 131073);
    EXPECT_FALSE(adjust.do_process(1.0, huge));
    EXPECT_EQ(huge.get_sample(), 131073u);
    VTAudioDataEigen empty;
    EXPECT_FALSE(adjust.do_process(1.0, empty));
    EXPECT_FALSE(adjust.initialize(0));
}

}  // namespace
}  // namespace VTAudio
