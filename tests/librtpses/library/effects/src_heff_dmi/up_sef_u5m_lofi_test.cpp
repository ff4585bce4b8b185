/*
 * Checks the sample-and-hold and the step-limited follower of the McdU5mLofi kernel through its
 * output alone. The fixture loads the unity words, adds the hold threshold, resets the kernel and
 * runs silence, so a test starts from a settled state. One test feeds a ramp and measures the
 * spacing of output changes; the other feeds a step, bounds the rise per sample, then resets and
 * repeats.
 */
#include "up_sef_u5m_lofi.h"

#include <EffectsTestSupport.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace {

using heff::dmi::up::sef::McdU5mLofi;
using veltrano::test::effects::KernelHarness;

// Unity words: every section passes (b0 only), unit gains, input and output matrices at 1, no dry.
constexpr std::pair<uint16_t, int16_t> kUnity[] = {
    {0, 8192},   {7, 32767},  {2, 8192},   {16, 32767}, {3, 1},     {4, 32767},  // in, hold
    {10, 8192},  {19, 8192},  {15, 16384}, {24, 16384},                          // pre
    {54, 16384}, {69, 16384}, {59, 8192},  {74, 8192},  {62, 8192}, {77, 8192},  // set
    {65, 8192},  {80, 8192},  {42, 2048},  {48, 2048},  {49, 2048}, {51, 2048},  // de-emph, gains
    {82, 8192},  {86, 8192},  {87, 8192},  {89, 8192},  {91, 8192},              // out
};

struct LofiFixture {
    explicit LofiFixture(int16_t threshold) : lofi(harness.Scratch()) {
        lofi.SetSampleRate(44100.0f);
        for (const auto& [slot, word] : kUnity) {
            lofi.SetCoef(word, slot);
        }
        lofi.SetCoef(threshold, 5);
        lofi.Reset();
        std::vector<float> quiet(1024, 0.0f), ql, qr;
        harness.Run(lofi, quiet, quiet, ql, qr);
    }
    // Declared before lofi: members are built in declaration order and lofi's constructor takes
    // harness.Scratch().
    KernelHarness harness;
    McdU5mLofi lofi;
    std::vector<float> outLeft, outRight;
};

class LofiHold : public testing::TestWithParam<int> {};

TEST_P(LofiHold, RefreshesTheHeldPairEveryThresholdPlusOneSamples) {
    const int k = GetParam();
    LofiFixture f(static_cast<int16_t>(k));
    std::vector<float> ramp(1000);
    for (size_t i = 0; i < ramp.size(); ++i) {
        // The input rises on each sample, so a refresh of the held value shows as a change; it
        // ends at 1000 x 0.0005 = 0.5.
        ramp[i] = 0.0005f * static_cast<float>(i + 1);
    }
    const std::vector<float> silent(ramp.size(), 0.0f);
    f.harness.Run(f.lofi, ramp, silent, f.outLeft, f.outRight);
    std::vector<size_t> changes;
    for (size_t i = 1; i < f.outLeft.size(); ++i) {
        if (f.outLeft[i] != f.outLeft[i - 1]) {
            changes.push_back(i);
        }
    }
    // Keeps the spacing loop from passing with nothing to compare. At k = 30 there are about 1000
    // / 31 = 32 refreshes.
    ASSERT_GT(changes.size(), 5u);
    for (size_t j = 1; j < changes.size(); ++j) {
        EXPECT_EQ(changes[j] - changes[j - 1], static_cast<size_t>(k + 1)) << j;
    }
    // Left only: path B is silent and B reaches only the right output, which stays at exactly 0.
    for (const float r : f.outRight) {
        ASSERT_EQ(r, 0.0f);
    }
}

INSTANTIATE_TEST_SUITE_P(Lengths, LofiHold, testing::Values(0, 1, 7, 30),
                         [](const auto& row) { return "k" + std::to_string(row.param); });

TEST(LofiKernel, TheStepLimitSlewsTheFollowerAndResetClearsIt) {
    LofiFixture f(0);
    f.lofi.SetCoef(16, 4);  // the smallest word length: 16/32768 a sample
    const std::vector<float> step(600, 0.5f);
    f.harness.Run(f.lofi, step, step, f.outLeft, f.outRight);
    for (size_t i = 1; i < f.outLeft.size(); ++i) {
        ASSERT_LE(f.outLeft[i] - f.outLeft[i - 1], 16.0f / 32768.0f + 1e-6f) << i;
    }
    // 600 samples x 16/32768 is about 0.29: well past 0.2, yet still short of the 0.5 step.
    EXPECT_GT(f.outLeft.back(), 0.2f);
    const std::vector<float> first = f.outLeft;
    f.lofi.Reset();
    std::vector<float> quiet(1024, 0.0f), ql, qr;
    // The same length of silence as in the fixture, so that both step runs can be compared
    // exactly.
    f.harness.Run(f.lofi, quiet, quiet, ql, qr);
    f.harness.Run(f.lofi, step, step, f.outLeft, f.outRight);
    EXPECT_EQ(f.outLeft, first);
}

}  // namespace
