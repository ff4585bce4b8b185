#include <up_sef_u5m_vflg.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace {

using heff::dmi::up::sef::FlangerPhases;
using heff::dmi::up::sef::McdU5mVFlg;
using heff::dmi::up::sef::Noise;

TEST(VintageFlangerNoise, StartsFromStateOneAndStaysInsideItsRange) {
    Noise n;
    std::vector<float> v(4);
    n.Process(v.data(), 4);
    // States 1, 2, 5, 10: the register shifts left and feeds back bit 34 XOR bit 1.
    EXPECT_FLOAT_EQ(v[0], static_cast<float>(1.0 * 0x1p-34 - 1.0));
    EXPECT_EQ(n.state, 21u);
    std::vector<float> many(1 << 16);
    n.Process(many.data(), static_cast<int32_t>(many.size()));
    float lo = 1.0f, hi = -1.0f;
    for (const float x : many) {
        lo = std::min(lo, x);
        hi = std::max(hi, x);
    }
    EXPECT_GE(lo, -1.0f);
    EXPECT_LE(hi, 1.0f);
    EXPECT_GT(hi - lo, 1.0f);  // past the first few dozen values it covers the range
    EXPECT_LT(n.state, uint64_t{1} << 35);
    n.state = 0;  // a cleared register restarts as if from 1
    n.Process(v.data(), 1);
    EXPECT_EQ(n.state, 2u);
    n.Reset();
    EXPECT_EQ(n.state, 1u);
}

TEST(VintageFlangerNoise, TheKernelsResetLeavesItRunning) {
    std::vector<float> scratch(heff::dmi::up::sef::SEF_SCRATCH_FLOATS),
        delay(heff::dmi::up::sef::SEF_DELAY_FLOATS);
    std::vector<float> table(16384);
    McdU5mVFlg k(scratch.data(), delay.data(), static_cast<uint32_t>(delay.size()), table.data());
    std::vector<float> a(64), b(64);
    float* io[2] = {a.data(), b.data()};
    k.ProcessPage(io, io, 64);
    const uint64_t running = k.NoiseSource().state;
    EXPECT_NE(running, 1u);
    k.Reset();
    EXPECT_EQ(k.NoiseSource().state, running);
}

TEST(VintageFlangerPhases, EachSideHoldsItsNoiseForOneCycleOfItsOwnPhase) {
    // 16 frames a cycle; the right phase half a turn ahead.
    FlangerPhases p;
    p.offset = 0x80000000u;
    p.right = p.offset;
    std::vector<float> ml(64), mr(64), nl(64), nr(64);
    for (int i = 0; i < 64; ++i) {
        nl[i] = static_cast<float>(i + 1);
        nr[i] = -static_cast<float>(i + 1);
    }
    p.Process(1 << 28, ml.data(), mr.data(), nl.data(), nr.data(), 64);
    std::vector<int> changesL, changesR;
    for (int i = 0; i < 64; ++i) {
        if (nl[i] != (i == 0 ? 0.0f : nl[i - 1])) {
            changesL.push_back(i);
        }
        if (nr[i] != (i == 0 ? 0.0f : nr[i - 1])) {
            changesR.push_back(i);
        }
    }
    // The left phase passes half a turn at frames 7, 23, ...; the right one, half a turn on, at 15, 31, ...
    EXPECT_EQ(changesL, (std::vector<int>{7, 23, 39, 55}));
    EXPECT_EQ(changesR, (std::vector<int>{15, 31, 47, 63}));
    EXPECT_FLOAT_EQ(nl[8], 8.0f);
    EXPECT_FLOAT_EQ(nr[16], -16.0f);
    EXPECT_FLOAT_EQ(ml[3], 0.5f);
    EXPECT_FLOAT_EQ(mr[3], -0.5f);
    // The sums wrap as unsigned values through many cycles, backwards too.
    for (int k = 0; k < 1000; ++k) {
        p.Process(-0x7FFFFFFF, ml.data(), mr.data(), nl.data(), nr.data(), 64);
    }
    EXPECT_EQ(p.right, p.left + p.offset);
}

}  // namespace
