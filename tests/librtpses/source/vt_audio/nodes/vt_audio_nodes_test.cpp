/*
 * Drives the audio nodes from both sides: PCM in a device's sample type and rate on one, a store
 * of double frames at the mixer rate, 48000 by default, on the other. The input node converts on
 * the way into its store and the output node on the way out, so nearly every expectation is a
 * frame count worked out from the rate ratio plus a level measured past the converter's start. One
 * test joins an input and an output through the manager; the parameterised ones at the end repeat
 * the node checks for several sample types and rates.
 */
#include "vt_audio_nodes.h"

#include <vt_audio_manager.h>

#include <cstdint>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace VTAudio {
namespace {

// Takes frames before channels, while clear() takes channels before frames; swapping them compiles
// silently, since both are size_t.
VTAudioDataEigen constant_block(double value, size_t frames, size_t ch = 2) {
    VTAudioDataEigen b;
    b.clear(ch, frames);
    b.mutable_matrix().setConstant(value);
    return b;
}

// Frames of the node's store in channel 0 that are exactly zero, counted from the front.
size_t leading_zeros(const IVTAudioIO& node) {
    // The bound is tested before at(), so an empty or wholly zero store ends the loop at
    // get_sample() and no frame past the end is read.
    size_t n = 0;
    while (n < node.get_sample() && node.at(0, n) == 0.0) {
        ++n;
    }
    return n;
}

TEST(NodeDelay, DelayLivesAsZerosAtTheFront) {
    VTAudioIO node;
    // The delay is given in milliseconds and kept as frames at the mixer rate: 10 ms at 48000 is
    // 480 zeros, put ahead of the 100 frames already stored, which makes 580.
    node.push_data(constant_block(0.5, 100));
    node.set_delay(10);
    EXPECT_EQ(node.get_sample(), 580u);
    EXPECT_EQ(leading_zeros(node), 480u);
    EXPECT_EQ(node.get_delay(), 10u);
    // Shortening the delay removes zeros from the front and leaves the audio alone: 580 - 240 =
    // 340, of which 100 are still data.
    node.set_delay(5);
    EXPECT_EQ(node.get_sample(), 340u);
    EXPECT_EQ(leading_zeros(node), 240u);
    node.set_delay(10);
    node.clear(2, 0);
    EXPECT_EQ(node.get_sample(), 480u);  // cleared to the delay's zeros
    EXPECT_EQ(leading_zeros(node), 480u);
    // The 64 cleared frames come on top of the delay and are zeros too, so 480 + 64 = 544 leading
    // zeros. The delay survives the change of channel count.
    node.clear(1, 64);
    EXPECT_EQ(node.get_ch(), 1u);
    EXPECT_EQ(leading_zeros(node), 544u);
    EXPECT_EQ(node.get_delay(), 10u);
}

TEST(NodeDelay, MixerRateChangeKeepsMillisecondsAndRecomputesSamples) {
    VTAudioIO node;
    node.set_delay(10);
    ASSERT_EQ(node.get_sample(), 480u);
    // The milliseconds are the setting and the zeros follow from it, so the store is resized at
    // each rate change: 10 ms is 240 frames at 24000 and 960 at 96000.
    node.set_mixer_samplerate(24000);
    EXPECT_EQ(node.get_delay(), 10u);
    EXPECT_EQ(node.get_sample(), 240u);
    node.set_mixer_samplerate(96000);
    EXPECT_EQ(node.get_sample(), 960u);
}

TEST(PlainNode, InterleavedRoundTripWithCountAndSink) {
    VTAudioIO node;
    const int16_t pcm[6] = {32767, -32767, 0, 16384, 100, -100};
    node.push_interleaved_data(pcm, 2, 3, INT16);
    ASSERT_EQ(node.get_sample(), 3u);
    // Exact equality holds because 32767, not 32768, is full scale for INT16.
    EXPECT_EQ(node.at(0, 0), 1.0);
    std::vector<int16_t> seen;
    // The count callback is told how many frames can be delivered, 3 here, and its answer of 2
    // decides how many reach the sink and leave the store. The third frame stays for the next pop.
    const size_t n = node.pop_interleaved_data(
        2, 3, INT16, [](size_t available) { return available - 1; },
        [&seen](void* buf, size_t ch, size_t frames, IntType) {
            const auto* s = static_cast<const int16_t*>(buf);
            seen.assign(s, s + ch * frames);
        });
    EXPECT_EQ(n, 2u);
    EXPECT_EQ(seen, (std::vector<int16_t>{32767, -32767, 0, 16384}));
    EXPECT_EQ(node.get_sample(), 1u);
    // Prefilled with 9 so that a zero afterwards shows the pop wrote silence. With one frame held
    // and two asked for, the pop still returns 2: the result counts frames written, padding
    // included.
    int16_t rest[4] = {9, 9, 9, 9};
    EXPECT_EQ(node.pop_interleaved_data(rest, 2, 2, INT16), 2u);
    EXPECT_EQ(rest[0], 100);
    EXPECT_EQ(rest[2], 0);  // beyond what the node held
    // One channel is pushed into a node with two; the check of channel 1 below shows that mono is
    // copied to both.
    node.push_interleaved_data(1, 4, INT32, [](void* buf, size_t, size_t frames, IntType) {
        auto* s = static_cast<int32_t*>(buf);
        for (size_t k = 0; k < frames; ++k) {
            s[k] = 2147483647;
        }
    });
    ASSERT_EQ(node.get_sample(), 4u);
    EXPECT_EQ(node.at(1, 3), 1.0);
    // A block larger than the scratch buffer is dropped whole.
    node.push_interleaved_data(2, IVTAudioIO::kScratchBytes, INT16, [](void*, size_t, size_t, IntType) {});
    // That many stereo INT16 frames would take four times kScratchBytes, so the count stays at the
    // 4 frames pushed before.
    EXPECT_EQ(node.get_sample(), 4u);
}

TEST(CaptureNode, KeepsTheFirstTwoOfManyChannels) {
    CaptureInput node;
    std::vector<float> pcm(6 * 3);
    for (size_t f = 0; f < 3; ++f) {
        for (size_t c = 0; c < 6; ++c) {
            // Each channel carries its own level, 0.1 to 0.6, so a wrong channel or stride shows
            // in the value read. Float samples are widened without scaling, which is why the
            // checks can be exact.
            pcm[f * 6 + c] = 0.1f * static_cast<float>(c + 1);
        }
    }
    node.push_interleaved_data(pcm.data(), 6, 3, FLOAT32);
    ASSERT_EQ(node.get_sample(), 3u);
    ASSERT_EQ(node.get_ch(), 2u);
    EXPECT_EQ(node.at(0, 2), static_cast<double>(0.1f));
    EXPECT_EQ(node.at(1, 2), static_cast<double>(0.2f));
}

TEST(CaptureNode, MonoAveragesEveryBufferedPair) {
    CaptureInput node;
    node.set_mono(true);
    // Each frame's left and right are replaced by their mean: (1.0 + 0.0) / 2 = 0.5 in both
    // channels, with the channel count kept at two.
    const float stereo[4] = {1.0f, 0.0f, 0.5f, 0.5f};
    node.push_interleaved_data(stereo, 2, 2, FLOAT32);
    ASSERT_EQ(node.get_sample(), 2u);
    EXPECT_EQ(node.at(0, 0), 0.5);
    EXPECT_EQ(node.at(1, 0), 0.5);
    EXPECT_EQ(node.at(1, 1), 0.5);

    // With a single channel there is no pair to average, so the samples pass unchanged even with
    // mono set.
    CaptureInput mono_capture;
    mono_capture.clear(1, 0);
    mono_capture.set_mono(true);
    const float one[2] = {0.25f, -0.75f};
    mono_capture.push_interleaved_data(one, 1, 2, FLOAT32);
    ASSERT_EQ(mono_capture.get_ch(), 1u);
    EXPECT_EQ(mono_capture.at(0, 1), -0.75);
    // The callback form must leave this node alone: the fill is not called and the 2 frames
    // remain.
    mono_capture.push_interleaved_data(1, 4, INT16, [](void*, size_t, size_t, IntType) { FAIL(); });
    EXPECT_EQ(mono_capture.get_sample(), 2u);
}

TEST(InputNode, ConvertsFromTheDeviceRate) {
    VTAudioInput node;
    EXPECT_FALSE(node.has_converter());
    node.set_samplerate(44100);
    ASSERT_TRUE(node.has_converter());
    // 44100 to 48000 reduces to 147:160, so 147 is the smallest input that converts to a whole
    // number of frames. After the return to 48000 the same 147 frames are stored as they are: 160
    // + 147 = 307.
    std::vector<int16_t> pcm(2 * 147, 8000);
    node.push_interleaved_data(pcm.data(), 2, 147, INT16);
    EXPECT_EQ(node.get_sample(), 160u);
    node.set_samplerate(48000);
    EXPECT_FALSE(node.has_converter());
    node.push_interleaved_data(pcm.data(), 2, 147, INT16);
    EXPECT_EQ(node.get_sample(), 307u);
}

TEST(InputNode, PullAsksForWholeBlocksPlusOne) {
    VTAudioInput node;
    node.set_samplerate(44100);
    size_t asked = 0;
    // The 512 counts mixer frames, which is 470 at the device rate. That holds 3 whole blocks of
    // 147, and one more covers the remainder: 4 * 147 = 588 frames asked for, 4 * 160 = 640
    // stored.
    node.push_interleaved_data(2, 512, INT16, [&asked](void*, size_t ch, size_t frames, IntType type) {
        EXPECT_EQ(ch, 2u);
        EXPECT_EQ(type, INT16);
        asked = frames;
    });
    EXPECT_EQ(asked, (470u / 147u + 1u) * 147u);
    EXPECT_EQ(node.get_sample(), 640u);
    asked = 0;
    node.push_interleaved_data(2, 512, INT16,
                               [&asked](void*, size_t, size_t frames, IntType) { asked = frames; });
    EXPECT_EQ(asked, 0u);  // the node already holds a cycle's worth
}

TEST(OutputNode, ConvertingOutputNeverWritesMoreThanAsked) {
    VTAudioOutput node;
    node.set_samplerate(44100);
    ASSERT_TRUE(node.has_converter());
    node.push_data(constant_block(0.5, 4096));
    constexpr size_t kFrames = 256;
    // The 16 spare frames keep a known pattern, so a converter that writes past the requested 256
    // frames is caught.
    std::vector<int16_t> pcm(2 * (kFrames + 16), 0x5A5A);
    size_t total = 0;
    for (int round = 0; round < 8; ++round) {
        const size_t got = node.pop_interleaved_data(pcm.data(), 2, kFrames, INT16);
        EXPECT_LE(got, kFrames);
        total += got;
        for (size_t k = 2 * kFrames; k < pcm.size(); ++k) {
            ASSERT_EQ(pcm[k], 0x5A5A) << k;
        }
    }
    // Eight rounds can give at most 2048 frames. A single 147-frame block per round would give
    // only 1176, so the bound fails if converted frames beyond one block are lost between pops.
    EXPECT_GT(total, 1500u);
    EXPECT_NEAR(pcm[0], 16383, 8);
}

TEST(OutputNode, SinkFormTakesWhatCountAllows) {
    VTAudioOutput node;
    node.set_samplerate(24000);
    node.push_data(constant_block(0.25, 800));
    size_t delivered = 0;
    // In the callback form the frames asked for are mixer frames, unlike the buffer form, where
    // they are device frames. With 800 stored, the request and not the stock sets what the count
    // callback sees.
    const size_t n = node.pop_interleaved_data(
        2, 400, INT16, [](size_t available) { return available / 2; },
        [&delivered](void*, size_t, size_t frames, IntType) { delivered = frames; });
    EXPECT_EQ(n, 100u);  // 400 frames at 48000 give 200 at 24000, half of them delivered
    EXPECT_EQ(delivered, 100u);
}

TEST(DirectionalNodes, WrongDirectionDoesNothing) {
    VTAudioOutput out;
    const int16_t pcm[4] = {1, 2, 3, 4};
    out.push_interleaved_data(pcm, 2, 2, INT16);
    out.push_interleaved_data(2, 2, INT16, [](void*, size_t, size_t, IntType) { FAIL(); });
    EXPECT_EQ(out.get_sample(), 0u);
    out.push_data(constant_block(1.0, 4));
    // Has room for 4 frames, so the 0 returned comes from the direction and not from a full or
    // empty destination.
    VTAudioDataEigen dst = constant_block(0.0, 4);
    EXPECT_EQ(out.pop_data(dst), 0u);
    EXPECT_EQ(out.get_sample(), 4u);

    VTAudioInput in;
    in.push_data(constant_block(1.0, 4));
    EXPECT_EQ(in.get_sample(), 0u);
    in.push_interleaved_data(pcm, 2, 2, INT16);
    int16_t back[4] = {};
    EXPECT_EQ(in.pop_interleaved_data(back, 2, 2, INT16), 0u);
    EXPECT_EQ(in.pop_interleaved_data(2, 2, INT16, {}, {}), 0u);
    EXPECT_EQ(in.get_sample(), 2u);
}

TEST(MonitorNode, RatesStayEqualAndPushesAreCapped) {
    VTAudioMonitorIO node;
    // The monitor node has no device rate of its own: setting one is ignored, and the mixer rate
    // moves both.
    node.set_samplerate(44100);
    EXPECT_EQ(node.get_samplerate(), 48000u);
    node.set_mixer_samplerate(32000);
    EXPECT_EQ(node.get_samplerate(), 32000u);
    EXPECT_EQ(node.get_mixer_samplerate(), 32000u);
    node.push_data(constant_block(0.1, 8000));
    node.push_data(constant_block(0.1, 500));
    EXPECT_EQ(node.get_sample(), 8500u);
    // A push over the cap is dropped whole, not trimmed to fit, so the count stays at 8500.
    node.push_data(constant_block(0.1, 500));
    EXPECT_EQ(node.get_sample(), 8500u);
    const int16_t pcm[2] = {1, 2};
    node.push_interleaved_data(pcm, 2, 1, INT16);
    EXPECT_EQ(node.get_sample(), 8500u);
    int16_t out[2] = {};
    EXPECT_EQ(node.pop_interleaved_data(out, 2, 1, INT16), 0u);
}

TEST(GraphPath, DeviceRateSineCrossesTheMixerAndComesBackIntact) {
    VTAudioManager manager;
    ASSERT_TRUE(manager.initialize({1, 1, 1, 1}));
    auto in = std::make_shared<VTAudioInput>("in.cap");
    auto out = std::make_shared<VTAudioOutput>("out.ren");
    in->set_samplerate(44100);
    out->set_samplerate(44100);
    ASSERT_TRUE(manager.set_capture_device(0, in));
    ASSERT_TRUE(manager.set_cap_mixer_output(0, out));
    constexpr size_t kDevice = 441;  // 10 ms at the device rate, 480 frames at the mixer's
    constexpr size_t kCycles = 100;
    std::vector<int16_t> received;
    std::vector<int16_t> pcm(2 * kDevice);
    size_t phase = 0;
    for (size_t cycle = 0; cycle < kCycles; ++cycle) {
        for (size_t f = 0; f < kDevice; ++f, ++phase) {
            // phase runs on across cycles, so the sine has no jump where blocks meet.
            const double v =
                0.5 * std::sin(2.0 * std::numbers::pi * 1000.0 * static_cast<double>(phase) / 44100.0);
            pcm[2 * f] = static_cast<int16_t>(v * 32767.0);
            // The cast cuts toward zero for both signs, so right is exactly the negated left at
            // the source. Swapped, mixed or shifted channels then show up as a sum away from zero.
            pcm[2 * f + 1] = static_cast<int16_t>(-v * 32767.0);
        }
        in->push_interleaved_data(pcm.data(), 2, kDevice, INT16);
        // 441 is 3 * 147, so each cycle converts to exactly 3 * 160 frames with no remainder. The
        // check also relies on the previous cycle's process call having emptied the node, so push,
        // process and pop must keep this order.
        ASSERT_EQ(in->get_sample(), 480u);
        ASSERT_TRUE(manager.do_capture_process(480));
        std::vector<int16_t> back(2 * kDevice);
        ASSERT_EQ(out->pop_interleaved_data(back.data(), 2, kDevice, INT16), kDevice);
        received.insert(received.end(), back.begin(), back.end());
    }
    // Skip the first cycles (filter start), then compare level and count zero crossings.
    const size_t first = 10 * kDevice;
    const size_t frames = received.size() / 2 - first;
    double sum = 0.0;
    int crossings = 0;
    double worst_mirror = 0.0;  // right carries the inverted left, up to rounding in the converters
    for (size_t f = first; f < first + frames; ++f) {
        const double left = received[2 * f];
        sum += left * left;
        worst_mirror = std::max(worst_mirror, std::fabs(received[2 * f + 1] + left));
        // Counts upward crossings only, one per period. 90 cycles of 441 frames are 39690, so 900
        // are expected; a single lost or repeated 10 ms block would shift that by 10 and fail the
        // tolerance of 2.
        if (f > first && received[2 * (f - 1)] < 0 && left >= 0) {
            ++crossings;
        }
    }
    // The reference is the RMS of a sine with half-scale peak, 0.5 * 32767 / sqrt(2), about 11585,
    // so an unchanged level gives 0 dB.
    const double level_db =
        20.0 * std::log10(std::sqrt(sum / static_cast<double>(frames)) / (0.5 * 32767.0 / std::sqrt(2.0)));
    EXPECT_LT(std::fabs(level_db), 1.0);
    EXPECT_LE(worst_mirror, 8.0);
    const double expected_crossings = 1000.0 * static_cast<double>(frames) / 44100.0;
    EXPECT_NEAR(crossings, expected_crossings, 2.0);
}

// Every sample type crosses a converting node at another device rate; the converter itself takes
// integer PCM only, so float PCM must still arrive at its level.
struct ConvertingCase {
    IntType type;
    // Must differ from the 48000 mixer rate, or the node has no converter and the tests'
    // has_converter() assertions fail.
    unsigned int rate;
};

std::vector<unsigned char> constant_pcm(double value, size_t ch, size_t frames, IntType type) {
    VTAudioDataEigen block = constant_block(value, frames, ch);
    std::vector<unsigned char> pcm(frames * ch * bytes_of(type));
    // EXPECT rather than ASSERT, because a fatal assertion returns without a value and does not
    // compile in a function that returns one.
    EXPECT_TRUE(get_from_internal_data(block, pcm.data(), ch, frames, type));
    return pcm;
}

// Channel 0 of interleaved PCM of `type`, full scale 1.0.
double first_sample_of(const std::vector<unsigned char>& pcm, size_t ch, size_t frame, IntType type) {
    VTAudioDataEigen block;
    block.clear(ch, 0);
    // Decodes one frame, found by its byte offset, and appends it to the empty block, so it lands
    // at index 0 whatever frame was asked for.
    EXPECT_TRUE(push_to_internal_data(block, pcm.data() + frame * ch * bytes_of(type), ch, 1, type));
    return block.at(0, 0);
}

std::string case_name(const ::testing::TestParamInfo<ConvertingCase>& info) {
    // Indexed by the enum's value: the order must follow IntType, and a new type needs an entry
    // here before it is used in a case. The result, such as Int16At44100, must be unique and free
    // of punctuation for GoogleTest to accept it.
    static constexpr const char* kNames[] = {"Int16", "Int24", "Int32", "Float32", "Float64"};
    return std::string(kNames[info.param.type]) + "At" + std::to_string(info.param.rate);
}

class ConvertingNodeTypes : public ::testing::TestWithParam<ConvertingCase> {};

TEST_P(ConvertingNodeTypes, InputDeliversTheMixerRateAtTheLevelPushed) {
    const ConvertingCase c = GetParam();
    VTAudioInput node;
    node.set_samplerate(c.rate);
    ASSERT_TRUE(node.has_converter());
    const size_t device = c.rate / 100;  // 10 ms, 480 frames at the mixer rate
    const std::vector<unsigned char> pcm = constant_pcm(0.5, 2, device, c.type);
    for (int cycle = 0; cycle < 10; ++cycle) {
        node.push_interleaved_data(pcm.data(), 2, device, c.type);
        ASSERT_EQ(node.get_sample(), 480u) << "cycle " << cycle;
        if (cycle >= 5) {  // past the filter start
            EXPECT_NEAR(node.at(0, 0), 0.5, 0.01);
            EXPECT_NEAR(node.at(1, 479), 0.5, 0.01);
        }
        // Empties the store so that the next cycle's count starts from zero.
        node.set_sample(0);
    }
}

TEST_P(ConvertingNodeTypes, PulledInputDeliversTheLevelTheFillWrote) {
    const ConvertingCase c = GetParam();
    VTAudioInput node;
    node.set_samplerate(c.rate);
    for (int cycle = 0; cycle < 10; ++cycle) {
        node.push_interleaved_data(2, 480, c.type, [&c](void* buf, size_t ch, size_t frames, IntType type) {
            EXPECT_EQ(type, c.type);
            const std::vector<unsigned char> pcm = constant_pcm(-0.25, ch, frames, type);
            std::memcpy(buf, pcm.data(), pcm.size());
        });
        // At least, not exactly, 480: the pull asks for a block more than needed. At 44100 that is
        // 588 device frames, giving 640.
        ASSERT_GE(node.get_sample(), 480u);
        if (cycle >= 5) {
            EXPECT_NEAR(node.at(0, node.get_sample() - 1), -0.25, 0.01);
        }
        node.set_sample(0);
    }
}

TEST_P(ConvertingNodeTypes, OutputDeliversTheDeviceRateAtTheLevelMixed) {
    const ConvertingCase c = GetParam();
    VTAudioOutput node;
    node.set_samplerate(c.rate);
    ASSERT_TRUE(node.has_converter());
    const size_t device = c.rate / 100;
    // Eight spare frames past the request hold a byte pattern that each pop must leave untouched.
    std::vector<unsigned char> pcm((device + 8) * 2 * bytes_of(c.type), 0x5A);
    for (int cycle = 0; cycle < 10; ++cycle) {
        node.push_data(constant_block(0.25, 480));
        const size_t got = node.pop_interleaved_data(pcm.data(), 2, device, c.type);
        EXPECT_LE(got, device);
        for (size_t k = device * 2 * bytes_of(c.type); k < pcm.size(); ++k) {
            ASSERT_EQ(pcm[k], 0x5A) << k;
        }
        if (cycle >= 5) {
            ASSERT_GT(got, 0u);
            EXPECT_NEAR(first_sample_of(pcm, 2, 0, c.type), 0.25, 0.01);
            EXPECT_NEAR(first_sample_of(pcm, 2, got - 1, c.type), 0.25, 0.01);
        }
    }
}

TEST_P(ConvertingNodeTypes, OutputSinkGetsTheLevelMixed) {
    const ConvertingCase c = GetParam();
    VTAudioOutput node;
    node.set_samplerate(c.rate);
    size_t total = 0;
    double last = 0.0;
    for (int cycle = 0; cycle < 10; ++cycle) {
        node.push_data(constant_block(0.75, 480));
        total += node.pop_interleaved_data(
            2, 480, c.type, {}, [&](void* buf, size_t ch, size_t frames, IntType type) {
                // A fatal assertion here leaves only the lambda; the cycles after it still run.
                ASSERT_EQ(type, c.type);
                ASSERT_GT(frames, 0u);
                const auto* p = static_cast<const unsigned char*>(buf);
                const std::vector<unsigned char> pcm(p, p + frames * ch * bytes_of(type));
                last = first_sample_of(pcm, ch, frames - 1, type);
            });
    }
    // The empty count callback sets no limit, so nearly everything mixed must come out: at 44100,
    // more than 3969 of the 4410 frames that ten cycles amount to.
    EXPECT_GT(total, 9 * c.rate / 100);
    EXPECT_NEAR(last, 0.75, 0.01);
}

// The rates cover both directions, since 44100 lies below the mixer rate and 96000 above it. Each
// case runs through all the TEST_P bodies above.
INSTANTIATE_TEST_SUITE_P(TypesAndRates, ConvertingNodeTypes,
                         ::testing::Values(ConvertingCase{INT16, 44100}, ConvertingCase{INT32, 44100},
                                           ConvertingCase{FLOAT32, 44100}, ConvertingCase{FLOAT64, 44100},
                                           ConvertingCase{FLOAT64, 96000}, ConvertingCase{FLOAT32, 96000},
                                           ConvertingCase{INT24, 96000}),
                         case_name);

}  // namespace
}  // namespace VTAudio
