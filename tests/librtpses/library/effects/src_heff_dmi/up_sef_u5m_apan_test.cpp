#include "up_sef_u5m_apan.h"

#include <EffectsTestSupport.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <utility>
#include <vector>

namespace {

using heff::dmi::up::sef::McdU5mAPan;
using veltrano::test::effects::KernelHarness;

// Unit input gains and EQ sections, an input matrix of 1/2, unit trims and wet words, no dry; the
// control from the triangle pages at scale 1, unshaped; stereo line layout.
constexpr std::pair<uint16_t, int16_t> kWords[] = {
    {1, 8192},  {19, 8192},  {6, 16384},  {24, 16384}, {11, 8192},  {29, 8192}, {16, 2048},
    {34, 2048}, {62, 16384}, {66, 16384}, {63, 0},     {57, 8192},  {61, 8192}, {56, 8192},
    {60, 8192}, {40, 16384}, {39, 0},     {43, 16384}, {45, 16384}, {44, 0},    {46, 0},
    {47, 2048}, {48, 2048},  {49, 2048},  {50, 2048},
};

struct APanFixture {
    APanFixture() : pan(harness.Scratch(), harness.Delay(), static_cast<uint32_t>(harness.delay.size())) {
        pan.SetSampleRate(44100.0f);
        for (const auto& [slot, word] : kWords) {
            pan.SetCoef(word, slot);
        }
        const std::pair<uint16_t, uint32_t> addresses[] = {{63, 1},     {3, 2},      {6, 2},
                                                           {66, 65537}, {21, 65538}, {24, 65538}};
        for (const auto& [slot, a] : addresses) {
            pan.SetAdrs(a, slot);
        }
        pan.Reset();
    }
    /** Lets the ramps reach their targets, then sends an impulse of 1 into both inputs. */
    void Impulse() {
        std::vector<float> quiet(1024, 0.0f), ql, qr;
        harness.Run(pan, quiet, quiet, ql, qr);
        std::vector<float> x(256, 0.0f);
        x[0] = 1.0f;
        harness.Run(pan, x, x, left, right);
    }
    KernelHarness harness;
    McdU5mAPan pan;
    std::vector<float> left, right;
};

TEST(APanKernel, TheControlSetsTheGainAndTheInterpolatedDelayOfItsSide) {
    APanFixture f;
    f.pan.SetCoef(-16384, 37);  // gain depth -1/2 on the left
    f.pan.SetCoef(10, 0);       // delay depth 10 frames on the left
    f.pan.SetCoef(-32768, 38);
    f.pan.SetCoef(10, 18);
    f.harness.SetLfoPage(1, 0.5f);  // left triangle: control 1/4
    f.harness.SetLfoPage(3, 0.0f);  // right at rest
    f.Impulse();
    // Left: 1 + 2.5 frames, split between frames 3 and 4, gain 1 - 1/4 x 1/2.
    EXPECT_FLOAT_EQ(f.left[3], 0.5f * 0.5f * 0.875f);
    EXPECT_FLOAT_EQ(f.left[4], 0.5f * 0.5f * 0.875f);
    // Right: one frame, unit gain.
    EXPECT_FLOAT_EQ(f.right[1], 0.5f);
    for (size_t i = 0; i < f.left.size(); ++i) {
        if (i != 3 && i != 4) {
            EXPECT_EQ(f.left[i], 0.0f) << i;
        }
        if (i != 1) {
            EXPECT_EQ(f.right[i], 0.0f) << i;
        }
    }
}

TEST(APanKernel, ThePulseShapeSwitchesTheGainBetweenItsEnds) {
    APanFixture f;
    // Direction 5: the sine pages at scale 0.9375 and offset -0.4375, shaped twice by about 13.
    for (const auto& [slot, word] : std::initializer_list<std::pair<uint16_t, int16_t>>{{40, 0},
                                                                                        {39, 32767},
                                                                                        {43, 15360},
                                                                                        {45, 15360},
                                                                                        {44, -14336},
                                                                                        {46, -14336},
                                                                                        {47, 26730},
                                                                                        {48, 26730},
                                                                                        {49, 26730},
                                                                                        {50, 26730},
                                                                                        {37, -32768},
                                                                                        {38, -32768}}) {
        f.pan.SetCoef(word, slot);
    }
    f.harness.SetLfoPage(0, 0.4f);  // below the offset: no attenuation
    f.harness.SetLfoPage(2, 0.6f);  // above it: shaped to full scale, gain near 0
    f.Impulse();
    EXPECT_NEAR(f.left[1], 0.5f, 1e-6f);
    EXPECT_NEAR(f.right[1], 0.5f * (1.0f - 32767.0f / 32768.0f), 1e-7f);
    EXPECT_GT(f.right[1], 0.0f);
}

TEST(APanKernel, MonoLayoutPutsTheLeftChainOnOneLineBothSidesRead) {
    APanFixture f;
    const std::pair<uint16_t, uint32_t> mono[] = {{63, 1}, {3, 2}, {6, 2}, {66, 0}, {21, 2}, {24, 2}};
    for (const auto& [slot, a] : mono) {
        f.pan.SetAdrs(a, slot);
    }
    f.pan.SetCoef(0, 66);
    f.pan.SetCoef(16384, 63);  // left chain = (L + R) / 2, right chain nothing
    f.harness.SetLfoPage(1, 0.0f);
    f.harness.SetLfoPage(3, 0.0f);
    std::vector<float> quiet(1024, 0.0f), ql, qr;
    f.harness.Run(f.pan, quiet, quiet, ql, qr);
    std::vector<float> l(300, 0.0f), r(300, 0.0f);
    l[0] = 1.0f;
    r[100] = 1.0f;
    f.harness.Run(f.pan, l, r, f.left, f.right);
    EXPECT_EQ(f.left, f.right);
    EXPECT_FLOAT_EQ(f.left[1], 0.5f);
    EXPECT_FLOAT_EQ(f.left[101], 0.5f);
}

}  // namespace
