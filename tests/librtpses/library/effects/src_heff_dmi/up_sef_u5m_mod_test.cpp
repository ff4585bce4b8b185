#include "up_sef_u5m_mod.h"

#include <EffectsTestSupport.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

namespace {

using heff::dmi::up::sef::McdU5mMod;
using heff::dmi::up::sef::SEF_DELAY_FLOATS;
using veltrano::test::effects::KernelHarness;

constexpr float kTop = 0.999969482421875f;

// A kernel on its own buffers with unity paths: input straight to both channels, the three IIR sections
// passing, no dry signal, the delay input at about 1.0, both write points at 0.
struct ModFixture {
    ModFixture() : mod(harness.Scratch(), harness.Delay(), SEF_DELAY_FLOATS) {
        mod.SetSampleRate(44100.0f);
        mod.Reset();
        for (const auto& [slot, word] : kUnity) {
            mod.SetCoef(word, slot);
        }
    }
    void Word(uint16_t slot, int16_t word) { mod.SetCoef(word, slot); }
    void Address(uint16_t slot, uint32_t value) { mod.SetAdrs(value, slot); }
    /** Both read addresses of a tap (A and B from one word, as the parameter side sends them). */
    void Tap(int k, uint32_t address) {
        const uint16_t a[4] = {6, 30, 51, 57};
        const uint16_t b[4] = {9, 33, 54, 60};
        Address(a[k], address);
        Address(b[k], address);
    }
    /** Runs silence past the ramp time, then `frames` frames of `left`, returning both outputs. */
    void Run(const std::vector<float>& left, const std::vector<float>& right) {
        std::vector<float> quiet(512, 0.0f), ql, qr;
        harness.Run(mod, quiet, quiet, ql, qr);
        harness.Run(mod, left, right, outLeft, outRight);
    }

    static constexpr std::pair<uint16_t, int16_t> kUnity[] = {
        {7, 8192},   {30, 8192},                           // input matrix: 4 x 0.25 on both channels
        {12, 16384}, {17, 8192},  {22, 2048},              // left sections' c0 at factors 2, 4, 16
        {35, 16384}, {40, 8192},  {45, 2048},              // right sections' c0
        {67, 32767}, {74, 32767},                          // delay input
        {81, 8192},  {88, 8192},  {78, 8192}, {85, 8192},  // output and wet levels
    };

    KernelHarness harness;
    McdU5mMod mod;
    std::vector<float> outLeft, outRight;
};

std::vector<float> Impulse(int frames, int at) {
    std::vector<float> v(static_cast<size_t>(frames), 0.0f);
    v[static_cast<size_t>(at)] = 0.5f;
    return v;
}

int PeakAt(const std::vector<float>& v) {
    int at = -1;
    for (size_t i = 0; i < v.size(); ++i) {
        if (v[i] != 0.0f) {
            if (at >= 0) {
                return -2;  // more than one sample carries signal
            }
            at = static_cast<int>(i);
        }
    }
    return at;
}

TEST(ModKernel, WithoutModulationATapDelaysByItsReadMinusWriteAddress) {
    for (const uint32_t delay : {1u, 37u, 1000u, 131000u}) {
        ModFixture f;
        f.Address(69, 5);
        f.Tap(0, 5 + delay);
        f.Word(75, 32767);  // tap 0 to the left output
        f.Run(Impulse(2048, 10), std::vector<float>(2048, 0.0f));
        if (delay + 10 < 2048) {
            EXPECT_EQ(PeakAt(f.outLeft), static_cast<int>(10 + delay)) << delay;
        } else {
            EXPECT_EQ(PeakAt(f.outLeft), -1) << delay;
        }
        EXPECT_EQ(PeakAt(f.outRight), -1);
    }
}

TEST(ModKernel, FeedbackNeverWritesOutsideTheLegalRange) {
    ModFixture f;
    f.Address(69, 0);
    f.Address(75, 64);
    f.Tap(0, 40);
    f.Tap(1, 100);
    f.Word(54, 16384);  // tap 0 filter b0 = 1.0
    f.Word(61, 16384);
    f.Word(64, 32735);  // 0.999 back into the left write point
    f.Word(71, 32735);
    f.Word(7, 32767);  // input gain about 4
    std::mt19937 rng(7);
    std::uniform_real_distribution<float> noise(-1.0f, 1.0f);
    std::vector<float> in(8192);
    for (float& x : in) {
        x = noise(rng);
    }
    f.Run(in, in);
    float lowest = 0.0f;
    float highest = 0.0f;
    for (const float v : f.harness.delay) {
        lowest = std::min(lowest, v);
        highest = std::max(highest, v);
    }
    EXPECT_EQ(lowest, -1.0f);
    EXPECT_EQ(highest, kTop);
}

TEST(ModKernel, NegativeModulationHoldsTapsZeroAndOneAndMovesTwoAndThreeTowardTheWritePoint) {
    ModFixture f;
    f.Address(69, 0);
    f.Address(75, 0);
    f.Tap(1, 3000);
    f.Tap(2, 3000);
    f.Word(82, 32767);  // tap 1 to the right output
    f.Word(76, 32767);  // tap 2 to the left output
    f.Word(23, 32767);  // tap 1: LFO gain 16, offset -1, full depth
    f.Word(24, -32768);
    f.Word(27, 32767);
    f.Word(48, 16384);  // tap 2: depth 0.5
    for (int k = 0; k < 4; ++k) {
        f.harness.SetLfoPage(k, -1.0f);
    }
    f.Run(Impulse(4096, 0), Impulse(4096, 0));
    EXPECT_EQ(PeakAt(f.outRight), 3000);
    EXPECT_EQ(PeakAt(f.outLeft), 3000 - 1024);
}

TEST(ModKernel, FullNegativeDepthMovesATapAtMost2048Samples) {
    ModFixture f;
    f.Address(69, 0);
    // The right write point's stream overwrites what the left one wrote once it is as old as their
    // distance: the taps' region needs room above the left write point.
    f.Address(75, 65536);
    f.Tap(3, 3000);
    f.Word(77, 32767);  // tap 3 to the left output
    f.Word(55, 32767);
    f.harness.SetLfoPage(3, -1.0f);
    f.Run(Impulse(4096, 0), std::vector<float>(4096, 0.0f));
    int first = -1;
    for (size_t i = 0; i < f.outLeft.size() && first < 0; ++i) {
        first = f.outLeft[i] != 0.0f ? static_cast<int>(i) : -1;
    }
    EXPECT_GE(first, 3000 - 2048);
    EXPECT_LT(first, 3000 - 2046);
}

TEST(ModKernel, IgnoredSlotsAndEmptyPagesChangeNothing) {
    std::mt19937 rng(3);
    std::uniform_real_distribution<float> noise(-0.5f, 0.5f);
    std::vector<float> in(1024);
    for (float& x : in) {
        x = noise(rng);
    }
    const auto setUp = [](ModFixture& f) {
        f.Address(69, 0);
        f.Address(75, 7);
        f.Tap(0, 300);
        f.Tap(1, 301);
        f.Word(75, 20000);
        f.Word(82, 20000);
        f.Word(80, 8192);
        f.Word(88, 8192);
        f.Word(64, 12000);
    };
    ModFixture plain;
    setUp(plain);
    plain.Run(in, in);
    ModFixture noisy;
    setUp(noisy);
    for (const uint16_t slot : {50, 51, 57, 58, 62, 63, 69, 70, 89, 95, 1000}) {
        noisy.Word(slot, 12345);
    }
    for (const uint16_t slot : {0, 3, 12, 66, 72, 93, 1000}) {
        noisy.Address(slot, 999);
    }
    float* in0[2] = {in.data(), in.data()};
    std::vector<float> o(64, 7.0f);
    float* out0[2] = {o.data(), o.data()};
    EXPECT_EQ(noisy.mod.ProcessPage(in0, out0, 0), 1);
    EXPECT_EQ(o[0], 7.0f);
    noisy.Run(in, in);
    EXPECT_EQ(noisy.outLeft, plain.outLeft);
    EXPECT_EQ(noisy.outRight, plain.outRight);
}

TEST(ModKernel, ReadsFiveLfos) {
    KernelHarness h;
    McdU5mMod mod(h.Scratch(), h.Delay(), SEF_DELAY_FLOATS);
    EXPECT_EQ(mod.GetLfoNums(), 5);
}

}  // namespace
