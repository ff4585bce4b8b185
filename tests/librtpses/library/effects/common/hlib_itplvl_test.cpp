/*
 * Checks a gain ramp that moves per-slot levels towards their targets while it scales, mixes or
 * cross-fades blocks of samples. Constant inputs make the output the gain curve itself. A call
 * interpolates from the stored level to its end level and stores that end for the next call, so
 * state carries over: a test sets level and target first, and takes a new ramp or rewinds the
 * level before it measures another form.
 */
#include <hlib_itplvl.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace {

using heff::dmi::up::sef::s_timeItpLvl;

// A power of two keeps i / 64 and the gains built on it exact in float, so samples can be compared
// with EXPECT_EQ.
constexpr int32_t kPage = 64;

std::vector<float> Ones(int32_t n = kPage) {
    return std::vector<float>(static_cast<size_t>(n), 1.0f);
}

TEST(HlibItpLvl, AfterResetOneCallRampsFromSilenceToTheTargetLinearly) {
    HlibItpLvl ramp(s_timeItpLvl, 8.0f);
    ramp.SetSampleRate(48000.0f);
    ramp.target[0] = 1.0f;
    ramp.level[0] = 0.6f;
    // Takes level[0] from 0.6 back to 0 but leaves the target at 1.
    ramp.Reset();
    const std::vector<float> in = Ones();
    std::vector<float> out(kPage);
    ramp.ProcessMulRep(in.data(), out.data(), kPage);
    // 64 × 8 / (48000 × 0.005565) ≈ 1.917 is beyond the target: the call ends there, and spreads the
    // change evenly over its samples, the last using 63/64.
    for (int32_t i = 0; i < kPage; ++i) {
        EXPECT_EQ(out[static_cast<size_t>(i)], static_cast<float>(i) / 64.0f) << i;
    }
    // The last sample had gain 63/64, yet the stored level is the target itself, so the next call
    // starts exactly there.
    EXPECT_EQ(ramp.level[0], 1.0f);
    // At the target the next call applies a constant gain.
    ramp.ProcessMulRep(in.data(), out.data(), kPage);
    EXPECT_EQ(out, std::vector<float>(kPage, 1.0f));
}

/** Calls of one page needed to move slot 0 from 0 to the target. */
int CallsToReach(HlibItpLvl& ramp, float target) {
    ramp.Reset();
    ramp.target[0] = target;
    const std::vector<float> in = Ones();
    std::vector<float> out(kPage);
    int calls = 0;
    // The exact comparison can end the loop because the final call lands on the target instead of
    // stepping past it. The limit of 100 turns a ramp that never arrives into a wrong count rather
    // than an endless loop.
    while (ramp.level[0] != target && calls < 100) {
        ramp.ProcessMulRep(in.data(), out.data(), kPage);
        ++calls;
    }
    return calls;
}

struct SlewCase {
    const char* name;
    float time;
    float target;
    // Counted in whole pages: at 1/512 per sample a page covers 0.125, so a change of 0.3 passes
    // 0.125 and 0.25 and needs a third call.
    int calls;
};

// Rate 32768 Hz: a ramp time of 1/64 s makes a full-range change take 512 samples, eight pages.
const SlewCase kSlews[] = {
    {"FullRangeTakesTheRampTime", 0.015625f, 1.0f, 8},
    {"HalfTheRangeTakesHalfTheTime", 0.015625f, 0.5f, 4},
    {"AFractionRoundsUpToWholeCalls", 0.015625f, 0.3f, 3},
    {"DownwardAlike", 0.015625f, -0.5f, 4},
    {"TimeZeroReachesAnyTargetWithinTheRangeInOneCall", 0.0f, 0.9f, 1},
};

class HlibItpLvlSlew : public ::testing::TestWithParam<SlewCase> {};

TEST_P(HlibItpLvlSlew, MovesAtAFixedSlewRateInWholeCalls) {
    const SlewCase& c = GetParam();
    HlibItpLvl ramp(c.time, 1.0f);
    ramp.SetSampleRate(32768.0f);
    EXPECT_EQ(CallsToReach(ramp, c.target), c.calls);
}

INSTANTIATE_TEST_SUITE_P(Slews, HlibItpLvlSlew, ::testing::ValuesIn(kSlews),
                         [](const auto& param_info) { return std::string(param_info.param.name); });

TEST(HlibItpLvl, TimeZeroStillInterpolatesAcrossTheCall) {
    HlibItpLvl ramp(0.0f, 1.0f);
    // A time of 0 gives a step of 1 per sample instead of a division by zero. The change is still
    // spread over the page: sample 32 gets 32 × 0.5 / 64 = 0.25.
    EXPECT_EQ(ramp.delta, 1.0f);
    ramp.target[0] = 0.5f;
    const std::vector<float> in = Ones();
    std::vector<float> out(kPage);
    ramp.ProcessMulRep(in.data(), out.data(), kPage);
    EXPECT_EQ(out[0], 0.0f);
    EXPECT_EQ(out[32], 0.25f);
    EXPECT_EQ(out[63], 0.5f * 63.0f / 64.0f);
}

TEST(HlibItpLvl, NegativeRateKeepsTheOldRateAndStep) {
    HlibItpLvl ramp(s_timeItpLvl, 1.0f);
    ramp.SetSampleRate(48000.0f);
    const float delta = ramp.delta;
    // Must be ignored as a whole, or sampleRate and delta would no longer agree.
    ramp.SetSampleRate(-1.0f);
    EXPECT_EQ(ramp.sampleRate, 48000.0f);
    EXPECT_EQ(ramp.delta, delta);
    EXPECT_FLOAT_EQ(delta, 1.0f / (48000.0f * s_timeItpLvl));
}

TEST(HlibItpLvl, CountsOfZeroOrLessChangeNothing) {
    HlibItpLvl ramp(s_timeItpLvl, 1.0f);
    // With levels already at their targets the checks below would prove nothing; these two slots
    // would move if a call processed samples.
    ramp.target[0] = ramp.target[2] = 1.0f;
    float out[4] = {7.0f, 7.0f, 7.0f, 7.0f};
    const float in[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    for (const int32_t n : {0, -3}) {
        ramp.ProcessMulRep(in, out, n);
        ramp.ProcessMixAdd(in, in, out, n);
        ramp.ProcessXfdRep(in, in, out, out, n);
    }
    EXPECT_EQ(ramp.level[0], 0.0f);
    EXPECT_EQ(ramp.level[2], 0.0f);
    EXPECT_EQ(out[0], 7.0f);
}

/** Which slot stands still and which moves in a two-slot form. */
struct TwoSlotCase {
    const char* name;
    float target0;
    float target2;
};

const TwoSlotCase kTwoSlots[] = {
    {"SlotZeroMoves", 1.0f, 0.5f},
    {"SlotTwoMoves", 0.5f, 1.0f},
    {"BothMove", 1.0f, 0.0f},
    {"BothStill", 0.5f, 0.5f},
};

class HlibItpLvlTwoSlot : public ::testing::TestWithParam<TwoSlotCase> {};

// The forms turn constant only when every slot they use stands still: a moving slot ramps even
// while the other is at its target.
TEST_P(HlibItpLvlTwoSlot, EachSlotRampsOrHoldsOnItsOwn) {
    const TwoSlotCase& c = GetParam();
    // Each form needs its own ramp: with a time of 0 one call already brings both levels to their
    // targets, and the next form would see constant gains.
    auto start = [&] {
        HlibItpLvl ramp(0.0f, 1.0f);
        ramp.level[0] = ramp.level[2] = 0.5f;
        ramp.target[0] = c.target0;
        ramp.target[2] = c.target2;
        return ramp;
    };
    auto expected = [](float from, float to, int32_t i) {
        return from + static_cast<float>(i) * (to - from) / 64.0f;
    };
    const std::vector<float> ones = Ones();
    const std::vector<float> zeros(kPage, 0.0f);

    HlibItpLvl two = start();
    std::vector<float> outA(kPage), outB(kPage);
    two.ProcessMulRep(ones.data(), ones.data(), outA.data(), outB.data(), kPage);

    HlibItpLvl mix = start();
    std::vector<float> mixA(kPage), mixB(kPage);
    // The mix sums slot 0 × first input and slot 2 × second input; silencing one input leaves a
    // single slot's ramp to be read.
    mix.ProcessMixRep(ones.data(), zeros.data(), mixA.data(), kPage);
    HlibItpLvl mixOther = start();
    mixOther.ProcessMixRep(zeros.data(), ones.data(), mixB.data(), kPage);

    for (int32_t i = 0; i < kPage; ++i) {
        const size_t k = static_cast<size_t>(i);
        EXPECT_EQ(outA[k], expected(0.5f, c.target0, i)) << i;
        EXPECT_EQ(outB[k], expected(0.5f, c.target2, i)) << i;
        EXPECT_EQ(mixA[k], expected(0.5f, c.target0, i)) << i;
        EXPECT_EQ(mixB[k], expected(0.5f, c.target2, i)) << i;
    }
    EXPECT_EQ(two.level[0], c.target0);
    EXPECT_EQ(two.level[2], c.target2);
}

INSTANTIATE_TEST_SUITE_P(TwoSlots, HlibItpLvlTwoSlot, ::testing::ValuesIn(kTwoSlots),
                         [](const auto& param_info) { return std::string(param_info.param.name); });

TEST(HlibItpLvl, CrossFadeUsesAllFourSlotsAndOnlyOneMayMove) {
    HlibItpLvl ramp(0.0f, 1.0f);
    // Slot 0 is a → A, 1 is a → B, 2 is b → B, 3 is b → A. Different levels, and inputs of 1 and
    // 2, make a mixed-up slot show in the sums.
    const float levels[4] = {0.5f, 0.25f, 0.75f, 0.125f};
    for (int k = 0; k < 4; ++k) {
        ramp.level[k] = ramp.target[k] = levels[k];
    }
    ramp.target[3] = 0.625f;  // only b → A moves
    const std::vector<float> a(kPage, 1.0f);
    const std::vector<float> b(kPage, 2.0f);
    std::vector<float> outA(kPage), outB(kPage);
    ramp.ProcessXfdRep(a.data(), b.data(), outA.data(), outB.data(), kPage);
    for (int32_t i = 0; i < kPage; ++i) {
        const float l3 = 0.125f + static_cast<float>(i) * 0.5f / 64.0f;
        EXPECT_EQ(outA[static_cast<size_t>(i)], 0.5f + 2.0f * l3) << i;
        EXPECT_EQ(outB[static_cast<size_t>(i)], 0.25f + 2.0f * 0.75f) << i;
    }
    // The adding form adds the same on top.
    ramp.level[3] = 0.125f;
    ramp.ProcessXfdAdd(a.data(), b.data(), outA.data(), outB.data(), kPage);
    // The outputs still hold the first pass, so the sum doubles: at sample 10 slot 3 is 0.203125,
    // and 0.90625 becomes 1.8125.
    EXPECT_EQ(outA[10], 2.0f * (0.5f + 2.0f * (0.125f + 10.0f * 0.5f / 64.0f)));
}

}  // namespace
