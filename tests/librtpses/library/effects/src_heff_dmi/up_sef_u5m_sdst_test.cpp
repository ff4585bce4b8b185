/*
 * Feeds an impulse to the left side of the McdU5mSdst kernel and compares the output, sample by
 * sample, with a low-pass recurrence computed in double precision. Words, reset and a run of
 * silence come first, so the impulse meets settled gains and empty filter states.
 */
#include "up_sef_u5m_sdst.h"

#include <EffectsTestSupport.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <utility>
#include <vector>

namespace {

using heff::dmi::up::sef::McdU5mSdst;
using veltrano::test::effects::KernelHarness;

// Unit input and output levels, all wet; every section passes but S3; the clipper at unit gain.
constexpr std::pair<uint16_t, int16_t> kWords[] = {
    {0, 8192},
    {94, 8192},
    {89, 8192},
    {90, 0},
    {3, 16384},
    {6, 16384},
    {11, 16384},
    {12, 2048},
    {13, 128},
    {14, 2048},
    {15, 2048},
    {16, 2048},
    {17, 2048},
    {18, 2048},
    {19, 32767},
    {24, 32767},
    {34, 8192},
    {39, 2048},
    // S3: b0 = b1 = 1/4, b2 = 1/2, a1 = 1/2, a2 = -1/4.
    {28, 4096},
    {25, 4096},
    {26, 8192},
    {27, 8192},
    {29, -4096},
};

TEST(SdstKernel, TheLowPassRunsItsTwoLeadingWordsAsOneAndTheSidesStayApart) {
    KernelHarness harness;
    McdU5mSdst sdst(harness.Scratch());
    sdst.SetSampleRate(44100.0f);
    for (const auto& [slot, word] : kWords) {
        sdst.SetCoef(word, slot);
    }
    sdst.Reset();
    std::vector<float> quiet(1024, 0.0f), ql, qr;
    harness.Run(sdst, quiet, quiet, ql, qr);
    std::vector<float> x(64, 0.0f), silent(64, 0.0f), left, right;
    x[0] = 0.5f;
    harness.Run(sdst, x, silent, left, right);
    const double k = (32767.0 / 32768.0) * (32767.0 / 32768.0);  // MX0 x DWN
    double y1 = 0.0, y2 = 0.0, x1 = 0.0;
    for (size_t i = 0; i < x.size(); ++i) {
        const double in = x[i] * k;
        // b0 and b1 both act on the current input, 1/4 + 1/4 = 1/2, and b2 acts on the one before.
        // With k taken as 1, the impulse of 0.5 gives 0.25, 0.375, 0.125.
        const double y = 0.5 * in + 0.5 * x1 + 0.5 * y1 - 0.25 * y2;
        x1 = in;
        // y2 must take the old y1 before y1 is overwritten.
        y2 = y1;
        y1 = y;
        EXPECT_NEAR(left[i], y, 1e-6) << i;
        EXPECT_EQ(right[i], 0.0f) << i;
    }
}

}  // namespace
