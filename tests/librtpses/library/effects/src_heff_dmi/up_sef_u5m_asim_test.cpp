#include "up_sef_u5m_asim.h"

#include <EffectsTestSupport.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <utility>
#include <vector>

namespace {

using heff::dmi::up::sef::McdU5mAsim;
using veltrano::test::effects::KernelHarness;

// Words of a flat amplifier at drive 0 with the constant words: every filter passes, the square stage
// mixes as set up, dry and wet open on both sides.
constexpr std::pair<uint16_t, int16_t> kFlat[] = {
    {0, 8192},   {1, 8192},   {66, 8192}, {67, 8192},  {22, 32767}, {26, -7645}, {28, 23757},  // constants
    {14, 0},     {16, 128},   {17, 128},  {19, 8192},  {20, 8192},                             // square stage
    {2, 4096},   {3, 4096},   {12, 8},    {21, 2048},  {29, 4095},                             // trims, drive
    {8, 8192},   {11, 16384}, {32, 8192}, {37, 16384}, {42, 8192},  {47, 2048},                // b0 of F0-F5
    {48, 11599}, {49, 16384}, {60, 4096}, {63, 4096},  {61, 4096},  {64, 4096},
};

struct AsimFixture {
    AsimFixture() : asim(harness.Scratch()) {
        asim.SetSampleRate(44100.0f);
        for (const auto& [slot, word] : kFlat) {
            asim.SetCoef(word, slot);
        }
        asim.Reset();
    }
    void Run(const std::vector<float>& left, const std::vector<float>& right) {
        harness.Run(asim, left, right, outLeft, outRight);
    }
    KernelHarness harness;
    McdU5mAsim asim;
    std::vector<float> outLeft, outRight;
};

std::vector<float> Tone(int frames, float amplitude) {
    std::vector<float> v(static_cast<size_t>(frames));
    for (int n = 0; n < frames; ++n) {
        v[static_cast<size_t>(n)] = amplitude * std::sin(0.05f * static_cast<float>(n));
    }
    return v;
}

TEST(AsimKernel, MonoWetReachesBothSidesAndDryStaysOnItsOwn) {
    AsimFixture f;
    const std::vector<float> silent(2048, 0.0f);
    f.Run(Tone(2048, 0.1f), silent);
    // Left only: the right output is the wet path alone, the left adds its dry input.
    ASSERT_EQ(f.outLeft.size(), 2048u);
    double wet = 0.0;
    for (size_t i = 1024; i < 2048; ++i) {
        wet += std::abs(f.outRight[i]);
    }
    EXPECT_GT(wet, 1.0);
    // Closing the wet path leaves the right side silent once its ramp is down.
    f.asim.SetCoef(0, 49);
    f.Run(Tone(2048, 0.1f), silent);
    for (size_t i = 1024; i < 2048; ++i) {
        ASSERT_EQ(f.outRight[i], 0.0f) << i;
    }
}

TEST(AsimKernel, ResetStartsEveryRampFromSilenceAndSlotsOutsideTheMapChangeNothing) {
    AsimFixture f;
    const std::vector<float> tone = Tone(512, 0.2f);
    f.Run(tone, tone);
    const std::vector<float> first = f.outLeft;
    EXPECT_EQ(first[0], 0.0f);  // levels rise from 0 after a reset
    EXPECT_GT(std::abs(first[511]), 0.0f);
    for (const uint16_t slot : {13, 15, 18, 50, 59, 68, 95, 1000}) {
        f.asim.SetCoef(32767, slot);
    }
    f.asim.Reset();
    f.Run(tone, tone);
    EXPECT_EQ(f.outLeft, first);
    EXPECT_EQ(f.outRight, f.outLeft);
}

}  // namespace
