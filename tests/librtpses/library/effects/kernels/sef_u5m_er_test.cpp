/*
 * Exercises a stereo delay kernel directly through its registers, without the parameter code that
 * normally fills them. Register sets are loaded into a kernel, repeatable noise is run through it,
 * and the result is judged by comparing two kernels that differ in one respect, or by reading
 * delay memory and level targets. Exact equality between runs is expected, so the inputs must be
 * fully determined by their seeds.
 */
#include "er_fixture.h"

#include <sef_saturation.h>

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

using er_test::Kernel;
using er_test::Registers;
using heff::dmi::up::sef::s_fOVmax;
using heff::dmi::up::sef::s_fOVmin;

// A linear congruential generator on 32 bits, where overflow wraps by design. The top 24 bits fit
// a float exactly and are mapped to [-level, level): 0 gives -level and 4194304 gives -0.5 ·
// level. The same seed repeats the same samples, which the equality tests rely on.
std::vector<float> Noise(size_t n, unsigned seed, float level) {
    std::vector<float> v(n);
    uint32_t x = seed * 2654435761u + 1u;
    for (float& s : v) {
        x = x * 1664525u + 1013904223u;
        s = level * (static_cast<float>(x >> 8) / 8388608.0f - 1.0f);
    }
    return v;
}

TEST(ErKernel, ACountOfZeroOrLessChangesNothing) {
    const Registers regs(1);
    Kernel a, b;
    for (Kernel* k : {&a, &b}) {
        regs.Load(k->k);
        // Both kernels first get identical history, so the comparison starts from filled delay
        // lines, not from an all-zero state.
        k->Run(Noise(1000, 1, 0.5f), Noise(1000, 2, 0.5f));
    }
    std::vector<float> in(64, 0.25f), out(64, 7.0f);
    float* ins[2] = {in.data(), in.data()};
    float* outs[2] = {out.data(), out.data()};
    const uint32_t position = b.k.WritePosition();
    for (int n : {0, -1, -64}) {
        b.k.ProcessPage(ins, outs, n);
    }
    EXPECT_EQ(b.k.WritePosition(), position);
    EXPECT_TRUE(std::all_of(out.begin(), out.end(), [](float v) { return v == 7.0f; }));
    EXPECT_EQ(a.memory, b.memory);
    // Running on reveals changes in state that the write position and the delay memory do not
    // show, such as filters or level ramps.
    EXPECT_EQ(a.Run(Noise(2000, 3, 0.5f), Noise(2000, 4, 0.5f)),
              b.Run(Noise(2000, 3, 0.5f), Noise(2000, 4, 0.5f)));
}

TEST(ErKernel, AfterResetSilenceGivesSilenceAndTheDryLevelRisesFromZero) {
    const Registers regs(2);
    Kernel k;
    regs.Load(k.k);
    k.k.Reset();
    const std::vector<float> silent = k.Run(std::vector<float>(4096, 0.0f), std::vector<float>(4096, 0.0f));
    EXPECT_TRUE(std::all_of(silent.begin(), silent.end(), [](float v) { return v == 0.0f; }));
    // The levels can climb during the silent run, so they are put back to zero before the ramp is
    // measured.
    k.k.Reset();
    std::vector<float> ones(64, 1.0f), zeros(64, 0.0f), ol(64), orr(64);
    float* in[2] = {ones.data(), zeros.data()};
    float* out[2] = {ol.data(), orr.data()};
    k.k.ProcessPage(in, out, 64);
    // No tap is nearer than one sample and the wet path lags: the first page is the dry ramp alone.
    EXPECT_EQ(ol[0], 0.0f);
    for (int i = 1; i < 64; ++i) {
        EXPECT_GT(ol[i], ol[i - 1]) << i;
    }
    // The dry target is 0.5 x 0.5 x 0.5 x 64 = 8: the first page stays below it.
    EXPECT_FLOAT_EQ(k.k.Ramp(1).target[0], 8.0f);
    EXPECT_LT(ol[63], 8.0f);
}

TEST(ErKernel, RegistersWithoutAMeaningChangeNothing) {
    Registers clean(3);
    for (int r : {32, 35, 38, 39, 40, 41}) {
        clean.coef[r] = 0;
    }
    const Registers noisy(3);
    Kernel a, b;
    clean.Load(a.k);
    noisy.Load(b.k);
    for (uint16_t r : {96, 97, 200, 65535}) {
        b.k.SetCoef(-23456, r);
    }
    // Address registers count only at multiples of three up to 93. 1, 2, 94 and 95 fall between
    // them, while 96, 99, 300 and 65535 are multiples of three beyond the end.
    for (uint16_t r : {1, 2, 94, 95, 96, 99, 300, 65535}) {
        b.k.SetAdrs(4321, r);
    }
    EXPECT_EQ(a.Run(Noise(6000, 5, 0.5f), Noise(6000, 6, 0.5f)),
              b.Run(Noise(6000, 5, 0.5f), Noise(6000, 6, 0.5f)));
}

TEST(ErKernel, TheReflectionLineNeverStoresAValueOutsideItsRange) {
    for (int16_t gain : {int16_t{32767}, int16_t{-32768}, int16_t{0}}) {
        Registers regs(4);
        // The line and its taps alone in the upper memory, so that every cell it passes is its own.
        constexpr uint32_t kLine = 100000;
        regs.adrs[21] = kLine;
        // These taps get distinct distances behind the line, from 2 · 37 + 1 = 75 to 27 · 37 + 1 =
        // 1000 cells.
        for (int slot : {2, 3, 4, 5, 6, 7, 10, 13, 14, 17, 18, 19, 20, 23, 24, 25, 26, 27}) {
            regs.adrs[slot] = kLine + 1 + static_cast<uint32_t>(slot) * 37;
        }
        regs.adrs[29] = kLine + 1;
        regs.coef[37] = gain;
        regs.coef[36] = 32767;
        Kernel k;
        regs.Load(k.k);
        k.Prime();
        // Must be taken before the run: the write position falls by one per frame, so it locates
        // the cell of frame 0.
        const uint32_t first = k.k.WritePosition();
        constexpr int kFrames = 16384;
        k.Run(Noise(kFrames, 7, 8.0f), Noise(kFrames, 8, 8.0f));
        int atBound = 0;
        for (uint32_t t = 0; t < kFrames; ++t) {
            // The mask wraps the address into 131072 cells, for example 140000 becomes 8928. The
            // run of 16384 frames is shorter than the memory, so the line does not overwrite its
            // own earlier cells.
            const float v = k.memory[(kLine + first - t) & 131071u];
            ASSERT_GE(v, s_fOVmin) << gain << " " << t;
            ASSERT_LE(v, s_fOVmax) << gain << " " << t;
            atBound += v == s_fOVmin || v == s_fOVmax ? 1 : 0;
        }
        // Proves that the loud input really reached the bounds; without this the range checks
        // could pass on a quiet line.
        EXPECT_GT(atBound, 100) << gain;
    }
}

TEST(ErKernel, WithoutTheCrossWeightsNothingCrossesBetweenTheChannels) {
    // Moving the cross delays' reads changes the output only when their weights are not 0.
    for (bool crossing : {false, true}) {
        const Registers regs(5, crossing);
        Registers moved(5, crossing);
        moved.adrs[30] += 77;
        moved.adrs[31] += 131;
        Kernel a, b;
        regs.Load(a.k);
        moved.Load(b.k);
        const bool same = a.Run(Noise(6000, 9, 0.5f), Noise(6000, 10, 0.5f)) ==
                          b.Run(Noise(6000, 9, 0.5f), Noise(6000, 10, 0.5f));
        // The crossing case must differ, which shows that the moved reads are audible when
        // weighted and that equality in the other case means something.
        EXPECT_EQ(same, !crossing);
    }
}

TEST(ErKernel, LevelTargetsAreTheProductsOfTheirRegisters) {
    Kernel k;
    k.k.SetCoef(16384, 0);
    k.k.SetCoef(8192, 2);
    k.k.SetCoef(8192, 72);
    k.k.SetCoef(16384, 76);
    k.k.SetCoef(4096, 73);
    EXPECT_FLOAT_EQ(k.k.Ramp(0).target[0], 0.5f * 0.25f * 8.0f);
    EXPECT_FLOAT_EQ(k.k.Ramp(1).target[0], 0.5f * 0.25f * 0.5f * 64.0f);
    EXPECT_FLOAT_EQ(k.k.Ramp(2).target[0], 0.125f * 0.5f * 16.0f);
    EXPECT_FLOAT_EQ(k.k.Ramp(3).target[0], 0.0f);
}

}  // namespace
