#include "up_sef_u5m_wdd.h"

#include "up_sef_u5m_wah_control.h"

#include <EffectsTestSupport.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <random>
#include <string>
#include <utility>
#include <vector>

namespace {

using heff::dmi::up::sef::McdU5mWdd;
using heff::dmi::up::sef::WahCoefficient;
using veltrano::test::effects::KernelHarness;

constexpr float kTop = 32767.0f / 32768.0f;

struct CoefficientCase {
    const char* name;
    float sum;
    float add;
    float coefficient;
};

const CoefficientCase kCoefficients[] = {
    {"HalfGivesItsFourthPower", 0.5f, 0.0f, 0.0625f},
    {"NegativeSumIsStillPositive", -0.5f, 0.0f, 0.0625f},
    {"BelowMinusOneIsHeldFirst", -3.0f, 0.0f, kTop* kTop},
    {"AboveOneIsHeldFirst", 4.0f, 0.0f, kTop* kTop* kTop* kTop},
    {"ZeroSumGivesTheFloor", 0.0f, 128.0f / 32768.0f, 128.0f / 32768.0f},
    {"FloorAddsAfterShaping", 0.5f, 128.0f / 32768.0f, 0.0625f + 128.0f / 32768.0f},
    {"TopPlusFloorIsHeld", 1.0f, 0.5f, kTop},
};

class WahCoefficientCase : public testing::TestWithParam<CoefficientCase> {};

TEST_P(WahCoefficientCase, IsTheHeldFourthPowerPlusTheFloor) {
    const CoefficientCase& c = GetParam();
    EXPECT_FLOAT_EQ(WahCoefficient(c.sum, c.add), c.coefficient);
}

INSTANTIATE_TEST_SUITE_P(Cases, WahCoefficientCase, testing::ValuesIn(kCoefficients),
                         [](const testing::TestParamInfo<CoefficientCase>& i) {
                             return std::string(i.param.name);
                         });

TEST(WahCoefficient, TheWahDelaysControlWordsNeverGoBelowTheFloor) {
    // Scale 32767, floor 128 and any position offset from 8005 to 32746, for any envelope value.
    for (const float offset : {8005.0f / 32768.0f, 20000.0f / 32768.0f, 32746.0f / 32768.0f}) {
        for (float e = -1.0f; e <= 1.0f; e += 1.0f / 64.0f) {
            EXPECT_GE(WahCoefficient(e * kTop + offset, 128.0f / 32768.0f), 128.0f / 32768.0f);
        }
    }
}

std::vector<float> Noise(size_t n, unsigned seed) {
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> u(-0.3f, 0.3f);
    std::vector<float> v(n);
    for (float& x : v) {
        x = u(rng);
    }
    return v;
}

// The kernel with unity input paths, the mono sum at 0.5 per side, a middle wah, the wet signal and the
// delay return at unity on both sides and a delay of `taps` samples on every tap.
struct WddFixture {
    explicit WddFixture(uint32_t taps = 100) : wdd(harness.Scratch(), harness.Delay(), 131072) {
        wdd.SetSampleRate(44100.0f);
        wdd.Reset();
        const std::pair<uint16_t, int16_t> words[] = {
            {0, 8192},   {10, 8192},  {3, 16384},  {13, 16384},  {6, 8192},   {16, 8192},  // inputs, shelves
            {17, 8192},  {18, 8192},  {25, 8192},                                          // mono, post-wah
            {71, 32767}, {73, 16000}, {76, 128},   {78, -10922},                           // control, damping
            {28, 16384}, {31, 16384}, {50, 16384}, {55, 16384},  {60, 2048},  // chain sections pass
            {33, 2048},  {34, 128},   {35, 2048},  {36, 2048},   {37, 2048},  {38, 2048},
            {39, 2048},  {40, 6553},  {41, 6553},  {42, 6553},   {43, 6553},  {44, 6553},
            {45, 4096},  {7, 16384},  {82, 16384}, {83, 0},      {84, 32767}, {86, 32767},  // delay path
            {88, 8192},  {91, 8192},  {89, 8192},  {92, 8192},   {94, 8192},  {95, 8192},
        };
        for (const auto& [slot, word] : words) {
            wdd.SetCoef(word, slot);
        }
        for (const uint16_t slot : {3, 69, 72, 75}) {
            wdd.SetAdrs(taps, slot);
        }
        std::vector<float> quiet(1024, 0.0f), l, r;
        harness.Run(wdd, quiet, quiet, l, r);
    }
    void Run(const std::vector<float>& in) { harness.Run(wdd, in, in, outLeft, outRight); }

    KernelHarness harness;
    McdU5mWdd wdd;
    std::vector<float> outLeft, outRight;
};

TEST(WddKernel, TheMicrocodeWordOfSteps88And91SwitchesTheDistortion) {
    KernelHarness harness;
    McdU5mWdd wdd(harness.Scratch(), harness.Delay(), 131072);
    EXPECT_FALSE(wdd.DistortionOn());
    const struct {
        uint16_t step;
        uint8_t data;
        uint16_t word;
        bool on;
    } calls[] = {{88, 0, 0x3600, true},  {91, 0, 0x2800, false}, {91, 0, 0x3601, true},
                 {88, 0, 0x28FF, false}, {89, 0, 0x3600, false}, {88, 1, 0x3600, false},
                 {91, 0, 0x0000, true}};
    for (const auto& c : calls) {
        wdd.SendMcode16bitData(c.step, c.data, c.word);
        EXPECT_EQ(wdd.DistortionOn(), c.on) << c.step << " " << int{c.data} << " " << c.word;
    }
    wdd.Reset();
    EXPECT_TRUE(wdd.DistortionOn());  // a reset leaves the switch
}

TEST(WddKernel, OffSkipsTheChainAndKeepsItsStatesUntilItComesBack) {
    WddFixture f;
    f.wdd.SendMcode16bitData(88, 0, 0x3600);
    f.Run(Noise(2048, 1));
    const auto held = f.wdd.ChainHistory();
    EXPECT_NE(held[4], 0.0f);
    f.wdd.SendMcode16bitData(88, 0, 0x2800);
    f.Run(Noise(2048, 2));
    EXPECT_EQ(f.wdd.ChainHistory(), held);
    // Off, the chain's words do not matter: the same run with other section words gives the same output.
    WddFixture a, b;
    for (WddFixture* g : {&a, &b}) {
        g->wdd.SendMcode16bitData(91, 0, 0x2800);
    }
    b.wdd.SetCoef(4000, 60);
    b.wdd.SetCoef(30000, 33);
    a.Run(Noise(2048, 3));
    b.Run(Noise(2048, 3));
    EXPECT_EQ(a.outLeft, b.outLeft);
    f.wdd.SendMcode16bitData(88, 0, 0x3600);
    f.Run(Noise(64, 4));
    EXPECT_NE(f.wdd.ChainHistory(), held);
}

/** The left output after an impulse, only the delay return heard, the kernel reset `resetAt` frames in
 *  (none when 0). */
std::vector<float> Echo(uint32_t taps, size_t resetAt) {
    WddFixture f(taps);
    f.wdd.SetCoef(0, 88);
    f.wdd.SetCoef(0, 91);
    std::vector<float> in(taps + 512, 0.0f), l, r, out;
    f.harness.Run(f.wdd, in, in, l, r);
    in[0] = 0.5f;
    const size_t split = resetAt == 0 ? in.size() : resetAt;
    const std::vector<float> head(in.begin(), in.begin() + static_cast<long>(split));
    const std::vector<float> tail(in.begin() + static_cast<long>(split), in.end());
    f.Run(head);
    out = f.outLeft;
    if (!tail.empty()) {
        f.wdd.Reset();
        f.Run(tail);
        out.insert(out.end(), f.outLeft.begin(), f.outLeft.end());
    }
    EXPECT_EQ(f.outRight, f.outLeft);
    return out;
}

size_t FirstNonZero(const std::vector<float>& v) {
    return static_cast<size_t>(std::find_if(v.begin(), v.end(), [](float x) { return x != 0.0f; }) -
                               v.begin());
}

TEST(WddKernel, AnImpulseReturnsAfterTheTapDelay) {
    for (const uint32_t taps : {4u, 100u, 22049u}) {
        EXPECT_EQ(FirstNonZero(Echo(taps, 0)), taps);
    }
}

TEST(WddKernel, ResetKeepsTheDelayLine) {
    // Reset 1024 frames after the impulse: the levels rise again well before the echo, which comes
    // from the line as written.
    const std::vector<float> kept = Echo(22049, 1024);
    EXPECT_EQ(FirstNonZero(kept), 22049u);
    const std::vector<float> plain = Echo(22049, 0);
    EXPECT_NEAR(kept[22049], plain[22049], 1e-3f * std::fabs(plain[22049]));
}

TEST(WddKernel, TheEnvelopeLowPassTakesItsWordsUndoubled) {
    // A Nyquist square of 0.5 gives the follower a steady 0.5 (instant peak, no smoothing). Through an
    // envelope low-pass of word 16384 the control sum is 0.25 when the word is taken as it comes (0.5 if it
    // were doubled, as the other sections' are): the same as no envelope and an offset of 0.25.
    WddFixture enveloped, offset;
    for (WddFixture* f : {&enveloped, &offset}) {
        for (const auto& [slot, word] : {std::pair<uint16_t, int16_t>{21, 16384},
                                         {19, 0},
                                         {20, 0},
                                         {23, 0},
                                         {66, 0},
                                         {64, 0},
                                         {63, 0},
                                         {70, 16384},
                                         {68, 0},
                                         {69, 0},
                                         {76, 0}}) {
            f->wdd.SetCoef(word, slot);
        }
    }
    enveloped.wdd.SetCoef(2048, 22);
    enveloped.wdd.SetCoef(0, 73);
    offset.wdd.SetCoef(0, 22);
    offset.wdd.SetCoef(8192, 73);
    // Long enough for the wah's start to die away: only its steady answer is compared.
    std::vector<float> square(16384);
    for (size_t i = 0; i < square.size(); ++i) {
        square[i] = i % 2 == 0 ? 0.5f : -0.5f;
    }
    enveloped.Run(square);
    offset.Run(square);
    float peak = 0.0f, diff = 0.0f;
    for (size_t i = 12288; i < square.size(); ++i) {
        peak = std::max(peak, std::fabs(offset.outLeft[i]));
        diff = std::max(diff, std::fabs(enveloped.outLeft[i] - offset.outLeft[i]));
    }
    EXPECT_GT(peak, 0.0f);
    EXPECT_LT(diff, 0.01f * peak);
}

TEST(WddKernel, ReadsOneLfoAndIgnoresOtherSlots) {
    WddFixture a, b;
    EXPECT_EQ(a.wdd.GetLfoNums(), 1);
    for (const uint16_t slot : {9, 24, 32, 61, 72, 74, 77, 96, 300}) {
        b.wdd.SetCoef(12345, slot);
    }
    b.wdd.SetAdrs(7, 4);
    a.Run(Noise(1024, 5));
    b.Run(Noise(1024, 5));
    EXPECT_EQ(a.outLeft, b.outLeft);
    EXPECT_EQ(a.outRight, b.outRight);
}

TEST(WddKernel, SmoothingJoinsItsTwoHalves) {
    KernelHarness harness;
    McdU5mWdd wdd(harness.Scratch(), harness.Delay(), 131072);
    wdd.SetCoef(32609, 64);
    wdd.SetCoef(0, 63);
    EXPECT_FLOAT_EQ(wdd.Smoothing(), 32609.0f / 32768.0f);
    wdd.SetCoef(0x4001, 63);
    EXPECT_FLOAT_EQ(wdd.Smoothing(), (32609.0f * 65536.0f + 0x4001 * 2.0f) / 2147483648.0f);
}

}  // namespace
