#include "up_sef_u5m_vdst.h"

#include <EffectsTestSupport.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <utility>
#include <vector>

namespace {

using heff::dmi::up::sef::McdU5mVdst;
using veltrano::test::effects::KernelHarness;

// Dry at unit gain, no wet; the input sent to the delay at 1/2; tap 1 (left) 50 samples back at 1/4 out;
// the feedback tap 100 samples back through a unit damping filter at feedback 1/2.
constexpr std::pair<uint16_t, int16_t> kWords[] = {
    {0, 8192},  {1, 8192},   {69, 8192}, {71, 8192},  {93, 8192},  {94, 8192},
    {76, 8192}, {77, 8192},  {63, 0},    {78, 32767}, {80, 32767}, {91, 8192},
    {92, 8192}, {73, 16384}, {74, 0},    {72, 0},     {75, 8192},
};

TEST(VdstKernel, TheDelayEchoesAtItsTapAndFeedsBackAtItsFeedbackTap) {
    KernelHarness harness;
    McdU5mVdst vdst(harness.Scratch(), harness.Delay(), static_cast<uint32_t>(harness.delay.size()));
    vdst.SetSampleRate(44100.0f);
    for (const auto& [slot, word] : kWords) {
        vdst.SetCoef(word, slot);
    }
    const std::pair<uint16_t, uint32_t> addresses[] = {{81, 0}, {60, 100}, {63, 50}, {66, 70}, {69, 30}};
    for (const auto& [slot, a] : addresses) {
        vdst.SetAdrs(a, slot);
    }
    vdst.Reset();
    std::vector<float> quiet(1024, 0.0f), ql, qr;
    harness.Run(vdst, quiet, quiet, ql, qr);
    std::vector<float> x(256, 0.0f), silent(256, 0.0f), left, right;
    x[0] = 1.0f;
    harness.Run(vdst, x, silent, left, right);
    const float tap = 0.5f * 0.25f * (32767.0f / 32768.0f);
    // Each pass round the feedback tap comes 100 samples later at half the level.
    const auto echo = [&](size_t i, size_t first) {
        return i >= first && (i - first) % 100 == 0
                   ? tap * std::pow(0.5f, static_cast<float>((i - first) / 100))
                   : 0.0f;
    };
    for (size_t i = 0; i < left.size(); ++i) {
        EXPECT_NEAR(left[i], (i == 0 ? 1.0f : 0.0f) + echo(i, 50), 1e-6f) << i;
        // The right output hears tap 3, 30 samples back.
        EXPECT_NEAR(right[i], echo(i, 30), 1e-6f) << i;
    }
}

}  // namespace
