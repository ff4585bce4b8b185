/*
 * Checks the dynamic flanger at three depths: the words and addresses its list sends, the arrival
 * time of an impulse through a settled block, and the delay that noise meets at different levels.
 * DFlg records sends for the first group; Flanger builds the block for the other two. The measured
 * delay is the base delay plus one frame plus the control's share, which reaches 112 frames, and
 * the block tests are built on that sum.
 */
#include "u5m_dflg.h"

#include "u5m_spectrum.h"

#include "u5m_family_fixture.h"

#include <EffectsTestSupport.h>
#include <sef_block.h>
#include <up_cnv.h>
#include <up_family_tables.h>
#include <up_timer.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace {

using veltrano::test::effects::Call;
using veltrano::test::effects::RecordingRecord;

using veltrano::test::effects::FamilyWords;
using veltrano::test::effects::Words;

// Starts with sensitivity 64 (user 0), base delay 0 (user 1), direction 0 (user 6) and both
// control values, hidden 3 and 4, at 0. Tests change single values from there.
struct DFlg : FamilyWords {
    DFlg()
        : FamilyWords(&u5m_DFlgList, 0, {64, 0, 64, 10, 40, 0, 0, 0, 0, 127, 0, 0, 14, 64, 34, 64},
                      {64, 64, 0, 0, 0, 64, 64}) {}
};

TEST(DynamicFlanger, BaseDelayAddressesBothHalvesOfTheMemory) {
    EXPECT_EQ(up_tDly50[127], 500);
    // The table is in tenths of a millisecond: 500 is 50 ms, or 2205 frames at 44100 Hz, and the
    // conversion gives one less.
    const uint32_t d = up_CalDly10(44100, 500);
    EXPECT_EQ(d, 2204u);
    DFlg f;
    f.r.Entry(UP_ENTRY_SETUP, 0);
    // The second half of the memory repeats the first, moved up by h. The write sits at 1 and the
    // reads at d + 2: 2 for no delay, 2206 for d = 2204.
    const int64_t h = f.r.rec.GetMemSize(&f.r.rec) / 2;
    EXPECT_EQ(f.Change(1, 0, UP_ENTRY_USER, "SendAdrs"),
              (Words{{54, 1}, {66, 2}, {69, 2}, {60, h + 1}, {78, h + 2}, {81, h + 2}}));
    const int64_t D = d;
    EXPECT_EQ(f.Change(1, 127, UP_ENTRY_USER, "SendAdrs"),
              (Words{{54, 1}, {66, D + 2}, {69, D + 2}, {60, h + 1}, {78, h + D + 2}, {81, h + D + 2}}));
}

TEST(DynamicFlanger, InitialisationWordsAndTheFlangersOwnScales) {
    DFlg f;
    f.r.rec.config = 1;
    // The default 0 would make slot 38 zero whatever its factor; 100 shows the scale, 129 * 100 =
    // 12900.
    f.r.rec.uprm[8] = 100;
    f.r.Entry(UP_ENTRY_SETUP, 0);
    EXPECT_EQ(f.r.rec.hold, 0);
    for (const Call& c : f.r.sends) {
        EXPECT_NE(c.what.find("/held"), std::string::npos) << c;
    }
    const Words w = f.Sends("SendCoef");
    EXPECT_EQ(DFlg::Sent(w, 64), 0x70);
    EXPECT_EQ(DFlg::Sent(w, 76), 0x70);
    EXPECT_EQ(DFlg::Sent(w, 53), 32767);
    EXPECT_EQ(DFlg::Sent(w, 52), 0);
    EXPECT_EQ(DFlg::Sent(w, 59), 32767);
    EXPECT_EQ(DFlg::Sent(w, 58), 0);
    EXPECT_EQ(DFlg::Sent(w, 42), 0);
    EXPECT_EQ(DFlg::Sent(w, 41), 0x7FFF);
    EXPECT_EQ(DFlg::Sent(w, 91), 0x2000);
    EXPECT_EQ(DFlg::Sent(w, 38), 129 * 100);
    EXPECT_EQ(DFlg::Sent(w, 54), 0);
    const auto s =
        static_cast<int64_t>(std::trunc(up_tDynaEfAdj[64] * 60.010002f * 127.0f * up_tDynaEfSens2[64]));
    EXPECT_EQ(DFlg::Sent(w, 16), s);
    EXPECT_EQ(DFlg::Sent(w, 89), 0);
    EXPECT_EQ(DFlg::Sent(w, 88), up_GetWetCoe(0, 127, 64, 2));
    EXPECT_EQ(up_TimerGetStatus(&f.r.rec.timers[1]), 0);
    const Words adrs = f.Sends("SendAdrs");
    EXPECT_EQ(DFlg::Sent(adrs, 45), f.r.rec.tableBase);
    EXPECT_EQ(DFlg::Sent(adrs, 48), f.r.rec.tableBase);
}

TEST(DynamicFlanger, ListAnswersItsRangesAndIds) {
    DFlg f;
    UP_PrmInfo_s info;
    u5m_DFlgPrmInfo(&f.r.rec, 0, &info);
    ASSERT_EQ(info.count, 16);
    EXPECT_EQ(info.ids[1], 303);
    EXPECT_EQ(info.ids[8], 213);
    u5m_DFlgPrmInfo(&f.r.rec, 1, &info);
    EXPECT_EQ(info.count, 7);
    EXPECT_EQ(u5m_DFlgVarPrmInfo(&f.r.rec, UP_PRM_USER_MAX, 6), 1);
    EXPECT_EQ(u5m_DFlgVarPrmInfo(&f.r.rec, UP_PRM_USER_MIN, 2), 1);
    EXPECT_EQ(u5m_DFlgVarPrmInfo(&f.r.rec, UP_PRM_HIDDEN_MAX, 2), 7);
    EXPECT_EQ(u5m_DFlgTypInfo(&f.r.rec, 0), 0x6E00);
    UP_ConstPrm c;
    u5m_DFlgGetConstPrm(&f.r.rec, &c);
    EXPECT_EQ(c.coefCount, 16u);
    // Local type 1 is past the flanger's one type, so its set-up must stay silent.
    f.r.Select(&u5m_DFlgList, 1, f.user, f.hidden);
    f.r.Entry(UP_ENTRY_SETUP, 0);
    EXPECT_TRUE(f.r.sends.empty());
}

TEST(DynamicFlanger, RawValuesOutsideTheLimitsStayInsideTheTables) {
    // 16 and 7 are the user and hidden parameter counts that the list reports above.
    veltrano::test::effects::RunWildValues(&u5m_DFlgList, 0, 16, 7);
}

}  // namespace

namespace {

using heff::dmi::up::sef::BlockU5m;
using veltrano::test::effects::RunBlock;
using veltrano::test::effects::SettledBlock;

// Lays the given (index, value) pairs over neutral defaults. Indexes are not checked and must stay
// below 32.
std::unique_ptr<BlockU5m> Flanger(std::initializer_list<std::pair<int, uint16_t>> user,
                                  std::initializer_list<std::pair<int, uint16_t>> hidden) {
    // No sensitivity, no feedback, no offset, wet only, flat shelves, no range: a control page of 0.
    uint16_t u[32] = {0, 0, 64, 10, 40, 0, 0, 0, 0, 127, 0, 0, 14, 64, 34, 64};
    uint16_t h[32] = {64, 64, 0, 0, 0, 64, 64};
    for (const auto& [i, v] : user) {
        u[i] = v;
    }
    for (const auto& [i, v] : hidden) {
        h[i] = v;
    }
    return SettledBlock(82, u, h);
}

// Index of the sample with the largest magnitude, so an inverted peak counts too. The first wins a
// tie, and an empty vector gives 0.
size_t PeakAt(const std::vector<float>& x) {
    return static_cast<size_t>(
        std::max_element(x.begin(), x.end(), [](float a, float b) { return std::fabs(a) < std::fabs(b); }) -
        x.begin());
}

// p1 is the base delay's table index, h3 and h4 the hidden control values, and delay the expected
// frames: 2204 + 1 = 2205 for the longest, 1 + 112 = 113 for the shortest with full control.
struct ImpulseCase {
    const char* name;
    uint16_t p1, h3, h4;
    size_t delay;
};

// A read at d + 2 above the write, which lands one above: d + 1 frames; a full control page adds 112
// (interpolated: 111.997 of them).
const ImpulseCase kImpulses[] = {
    {"Shortest", 0, 0, 0, 1},
    {"Longest", 127, 0, 0, 2205},
    {"ShortestFullControl", 0, 127, 127, 113},
};

class DynamicFlangerImpulse : public testing::TestWithParam<ImpulseCase> {};

TEST_P(DynamicFlangerImpulse, ArrivesAfterTheBaseDelayAndTheControlsShare) {
    const ImpulseCase& c = GetParam();
    auto block = Flanger({{1, c.p1}}, {{3, c.h3}, {4, c.h4}});
    std::vector<float> l(4096, 0.0f), r(4096, 0.0f);
    // With the impulse at frame 0, the index of the output's peak is the delay itself.
    l[0] = r[0] = 0.5f;
    RunBlock(*block, l, r);
    EXPECT_EQ(PeakAt(l), c.delay);
    EXPECT_EQ(PeakAt(r), c.delay);
    EXPECT_GT(std::fabs(l[c.delay]), 0.3f);
}

INSTANTIATE_TEST_SUITE_P(Cases, DynamicFlangerImpulse, testing::ValuesIn(kImpulses),
                         [](const testing::TestParamInfo<ImpulseCase>& i) {
                             return std::string(i.param.name);
                         });

TEST(DynamicFlangerBlock, DirectionChangeSilencesForOneTickThenCompletes) {
    auto block = Flanger({}, {});
    // Points into the block's own record, so the checks below see new words without fetching it
    // again.
    const int16_t* coef = block->rec.coef;
    ASSERT_EQ(coef[91], 0x2000);
    ASSERT_EQ(coef[41], 0x7FFF);
    // The change goes in two steps: slots 91 and 95 drop to 0 at once while slot 41 still holds
    // the old direction, and the swap to slot 42 waits for the tick. The direction thus changes
    // while the output is silent.
    block->SetUprm(6, 1);
    EXPECT_EQ(coef[91], 0);
    EXPECT_EQ(coef[95], 0);
    EXPECT_EQ(coef[41], 0x7FFF);
    // 441 frames are 10 ms at 44100 Hz, enough for the one tick that completes the change.
    std::vector<float> l(441, 0.0f), r(441, 0.0f);
    RunBlock(*block, l, r);
    EXPECT_EQ(coef[42], 0x7FFF);
    EXPECT_EQ(coef[41], 0);
    EXPECT_EQ(coef[91], 0x2000);
    EXPECT_EQ(coef[95], 0x2000);
}

/** The wet delay (frames) white noise at `dbfs` RMS meets, from the peak of the cross-correlation. */
size_t DelayAt(double dbfs, uint16_t direction) {
    // Sensitivity 70, base delay 1 ms, fast attack, moderate release, wet only, the whole range.
    auto block = Flanger({{0, 70}, {1, 10}, {6, direction}}, {{3, 127}, {4, 0}});
    // Uniform noise with peak A has an RMS of A / sqrt(3), so the peak is the RMS times sqrt(3).
    // At -6 dBFS that is about 0.87, still below full scale.
    const float amplitude = static_cast<float>(std::pow(10.0, dbfs / 20.0) * std::sqrt(3.0));
    const std::vector<float> x = veltrano::test::effects::WhiteNoise(16384, 5, amplitude);
    // The block works in place, so x is kept as the dry reference for the correlation.
    std::vector<float> l = x, r = x;
    RunBlock(*block, l, r);
    size_t best = 0;
    double bestSum = -1.0;
    for (size_t k = 0; k < 400; ++k) {
        double s = 0.0;
        // Starting at 8192 skips the settling time and keeps i - k from going below 0, as k stays
        // under 400.
        for (size_t i = 8192; i < x.size(); ++i) {
            s += static_cast<double>(l[i]) * x[i - k];
        }
        if (s > bestSum) {
            bestSum = s;
            best = k;
        }
    }
    return best;
}

TEST(DynamicFlangerSignal, TheCombSpacingFollowsTheLevelWithinTheControlsReach) {
    // Uses table entry 10, the base delay that DelayAt sets, plus the one frame of the write.
    const size_t base = static_cast<size_t>(up_CalDly10(44100, up_tDly50[10])) + 1;
    const size_t quiet = DelayAt(-30.0, 0), loud = DelayAt(-6.0, 0);
    const size_t quietUp = DelayAt(-30.0, 1), loudUp = DelayAt(-6.0, 1);
    // Direction 0 shortens the delay as the level rises, direction 1 lengthens it.
    EXPECT_GT(quiet, loud + 20);
    EXPECT_GT(loudUp, quietUp + 20);
    for (const size_t d : {quiet, loud, quietUp, loudUp}) {
        EXPECT_GE(d, base);
        EXPECT_LE(d, base + 112);
    }
}

}  // namespace
