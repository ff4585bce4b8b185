/*
 * Checks the vintage flanger from its parameter words up to its sound. The word tests use VFlg,
 * which runs the family's handlers on a recording record and looks up the last words sent per
 * slot. The table tests pin the curve that turns a sweep position into a delay of one eighth of
 * the entry, in frames. The block tests build base type 239 through Flanger, let it run on
 * silence, and then measure the delay with impulses or noise correlation. The last test checks
 * that full feedback dies away.
 */
#include "u5m_vflg.h"

#include "u5m_spectrum.h"

#include "u5m_family_fixture.h"

#include <EffectsTestSupport.h>
#include <sef_block.h>
#include <up_cnv.h>
#include <up_sef_u5m_vflg.h>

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
using veltrano::test::effects::FamilyWords;
using veltrano::test::effects::Words;

// Slow triangle, middle depth, feedback off, flat EQ, an even mix, channels in phase, light damping, no feel.
struct VFlg : FamilyWords {
    // The words are listed by parameter index, and the tests lean on those they leave alone: entry
    // 0 is the speed 20, entry 1 the depth 64, entry 4 the feedback 100, which means none, and
    // entry 13 the phase 8, which means no offset.
    VFlg()
        : FamilyWords(&u5m_VFlgList, 0, {20, 64, 0, 10, 100, 14, 64, 34, 64, 64, 34, 64, 10, 8, 8, 0}, {64}) {
    }
};

TEST(VintageFlanger, FeedbackPolarityTurnsTheWetWordOver) {
    struct Case {
        uint16_t p4;
        int64_t feedback;
        bool inverted;
    };
    // P4 is centred on 100, and one step is a hundredth of full scale: 327.67, which becomes 328.
    // So 99 gives -328 and 101 gives 328. The wet words turn negative below 100, but stay positive
    // at 100 itself.
    for (const Case c : {Case{100, 0, false}, Case{99, -328, true}, Case{200, 32767, false},
                         Case{0, -32767, true}, Case{101, 328, false}}) {
        VFlg f;
        f.Init();
        const Words w = f.Change(4, c.p4);
        EXPECT_EQ(VFlg::Sent(w, 42), c.feedback) << c.p4;
        EXPECT_EQ(VFlg::Sent(w, 60), c.feedback) << c.p4;
        const int64_t wet = up_GetWetCoe(0, 64, 64, 2);
        // A wet word of zero would equal its own negative, and the polarity checks below would
        // then prove nothing.
        ASSERT_GT(wet, 0);
        EXPECT_EQ(VFlg::Sent(w, 86), c.inverted ? -wet : wet) << c.p4;
        EXPECT_EQ(VFlg::Sent(w, 91), c.inverted ? -wet : wet) << c.p4;
        EXPECT_EQ(VFlg::Sent(w, 88), 0);  // no dry signal before the EQ
    }
}

TEST(VintageFlanger, SmoothingWordsOfEachWave) {
    struct Case {
        uint16_t p2, p0;
        int64_t word;
    };
    // Wave 0 keeps 32767 at each speed tried, while the words of waves 1 and 2 grow with the speed
    // from a floor of 5 and 1. Speeds 23 and 24 mark where wave 2 leaves its floor.
    const Case cases[] = {{2, 127, 412}, {2, 126, 391}, {2, 100, 102}, {2, 48, 7},
                          {2, 24, 2},    {2, 23, 1},    {2, 0, 1},     {0, 127, 32767},
                          {0, 0, 32767}, {1, 127, 128}, {1, 26, 5},    {1, 0, 5}};
    for (const Case& c : cases) {
        VFlg f;
        // The wave is set before the set-up because the speed handler picks its smoothing word by
        // the wave in force.
        f.r.rec.uprm[2] = c.p2;
        f.Init();
        const Words w = f.Change(0, c.p0);
        EXPECT_EQ(VFlg::Sent(w, 2), FlangModFreq[c.p0]);
        for (const int slot : {45, 46, 47, 48}) {
            EXPECT_EQ(VFlg::Sent(w, slot), c.word)
                << "wave " << c.p2 << " speed " << c.p0 << " slot " << slot;
        }
    }
}

TEST(VintageFlanger, WaveChoosesItsWeightsAndRate) {
    VFlg f;
    f.Init();
    // Moving from wave 2 to wave 1 must also clear the weight of the wave it leaves, so slot 35 is
    // checked for zero as well as slot 36 for full scale.
    Words w = f.Change(2, 2);
    EXPECT_EQ(VFlg::Sent(w, 35), 32767);
    EXPECT_EQ(VFlg::Sent(w, 43), 32767);
    EXPECT_EQ(VFlg::Sent(w, 36), 0);
    EXPECT_EQ(VFlg::Sent(w, 16), 0x200);
    w = f.Change(2, 1);
    EXPECT_EQ(VFlg::Sent(w, 35), 0);
    EXPECT_EQ(VFlg::Sent(w, 36), 32767);
    EXPECT_EQ(VFlg::Sent(w, 44), 32767);
    EXPECT_EQ(VFlg::Sent(w, 16), 0x40);
    // The wave handler sends the smoothing word again. The speed is still the fixture's 20, hence
    // entry 20 of the sine table.
    EXPECT_EQ(VFlg::Sent(w, 45), FlngSineLpfCoef[20]);
}

TEST(VintageFlanger, RightPhaseDampingAndFeelWords) {
    VFlg f;
    f.Init();
    // The phase word is (P13 - 8) x 4096: 12 gives 4 x 4096 = 16384 and 0 gives -32768. At 16 the
    // result would be 32768, one more than a word can hold, so it is held at 32767.
    EXPECT_EQ(VFlg::Sent(f.Change(13, 8), 33), 0);
    EXPECT_EQ(VFlg::Sent(f.Change(13, 0), 33), -32768);
    EXPECT_EQ(VFlg::Sent(f.Change(13, 16), 33), 32767);
    EXPECT_EQ(VFlg::Sent(f.Change(13, 12), 33), 16384);
    EXPECT_EQ(VFlg::Sent(f.Change(14, 1), 63), 11830);
    EXPECT_EQ(VFlg::Sent(f.Change(14, 10), 65), 30942);
    Words w = f.Change(15, 1);
    EXPECT_EQ(VFlg::Sent(w, 58), 16384);
    // The feel amount is the depth's level scaled by 12288 / 32768, or 0.375, and rounded down.
    EXPECT_EQ(VFlg::Sent(w, 61), (int64_t{LevelConvertNorm[64]} * 12288) >> 15);
    // Depth and offset: 4 x P1 each side, 8 x P3 + 4 x P1, then the feel follows the depth.
    w = f.Change(3, 139);
    EXPECT_EQ(VFlg::Sent(w, 55), 4 * 64);
    // With P3 at 139 and P1 at 64 this is 1112 + 256 = 1368. The offset contains the depth, so
    // that a downward swing of the same size ends at 8 x P3.
    EXPECT_EQ(VFlg::Sent(w, 49), 8 * 139 + 4 * 64);
    EXPECT_EQ(VFlg::Sent(w, 62), (int64_t{LevelConvertNorm[64]} * 12288) >> 15);
}

TEST(VintageFlanger, FeelAmountHoldsAtTheLevelTablesEndAboveDepth100) {
    VFlg f;
    f.r.rec.uprm[15] = 1;
    f.Init();
    // Entry 100 is 32767, so the limit is 32767 x 12288 / 32768, rounded down to 12287.
    const int64_t top = (int64_t{LevelConvertNorm[100]} * 12288) >> 15;
    EXPECT_EQ(VFlg::Sent(f.Change(1, 100), 61), top);
    for (const uint16_t p1 : {101, 120, 127}) {
        const Words w = f.Change(1, p1);
        EXPECT_EQ(VFlg::Sent(w, 61), top) << p1;
        // The depth word itself is not held at 100: P1 = 127 still sends 508. The limit applies to
        // the feel amount.
        EXPECT_EQ(VFlg::Sent(w, 55), 4 * p1);
    }
}

TEST(VintageFlanger, InitialisationLoadsTheCurveAndHoldsEveryWord) {
    VFlg f;
    // A base other than zero shows that the table load and the four address words below all take
    // it from the record.
    f.r.rec.tableBase = 300;
    f.r.Entry(UP_ENTRY_SETUP, 0);
    EXPECT_EQ(f.r.rec.hold, 0);
    const std::vector<Call>& s = f.r.sends;
    ASSERT_GE(s.size(), 4u);
    EXPECT_EQ(s[0], (Call{"SendHalt", 1, 0}));
    // The curve's 2144 entries are sent between a halt and its release. Sending them outside that
    // pair would change the table while it may be being read.
    EXPECT_EQ(s[1], (Call{"SendBlockTbl", 300, 2144}));
    EXPECT_EQ(s[2], (Call{"SendHalt", 0, 0}));
    EXPECT_EQ(s[3], (Call{"SendBlockIpr", 48, 0}));
    // Every call after the first four must be marked as held, which is how the set-up's values
    // take effect at once instead of gliding.
    for (size_t k = 4; k < s.size(); ++k) {
        EXPECT_NE(s[k].what.find("/held"), std::string::npos) << s[k];
    }
    const Words adrs = f.Sends("SendAdrs");
    EXPECT_EQ(adrs, (Words{{57, 300}, {60, 300}, {66, 300}, {69, 300}}));
    const Words w = f.Sends();
    for (const auto& [l, r] : {std::pair{72, 76}, std::pair{70, 74}, std::pair{71, 75}}) {
        // Two slots that were both left out would compare equal, so the left one is first shown to
        // have been sent.
        EXPECT_NE(VFlg::Sent(w, l), veltrano::test::effects::kNotSent);
        EXPECT_EQ(VFlg::Sent(w, l), VFlg::Sent(w, r));
    }
    EXPECT_EQ(VFlg::Sent(w, 33), 0);
    EXPECT_EQ(VFlg::Sent(w, 89), 0x2000);
    EXPECT_EQ(VFlg::Sent(w, 16), 0x40);
    EXPECT_EQ(VFlg::Sent(w, 45), 32767);

    // A block that finds the curve already loaded sends no table and reads it at 5384.
    VFlg shared;
    shared.r.rec.variant = 1;
    shared.r.Entry(UP_ENTRY_SETUP, 0);
    EXPECT_TRUE(shared.Sends("SendBlockTbl").empty());
    EXPECT_TRUE(shared.Sends("SendHalt").empty());
    EXPECT_EQ(VFlg::Sent(shared.Sends("SendAdrs"), 66), 5384);
}

TEST(VintageFlanger, FullMixModeIsAllWet) {
    VFlg f;
    f.r.rec.mode = 1;
    f.Init();
    // P9 asks for a mix of 1, but in mode 1 the wet word is worked out from 127 and the dry word
    // from 1.
    const Words w = f.Change(9, 1);
    EXPECT_EQ(f.r.rec.status, 1);
    EXPECT_EQ(VFlg::Sent(w, 87), up_GetWetCoe(0, 1, 64, 2));
    EXPECT_EQ(VFlg::Sent(w, 86), up_GetWetCoe(0, 127, 64, 2));
    f.r.rec.mode = 0;
    // The mix handler rewrites the status as well, so leaving mode 1 shows up at the next mix
    // change.
    f.Change(9, 64);
    EXPECT_EQ(f.r.rec.status, 0);
    // The wet level H0 reaches the wet words only.
    const Words h = f.Change(0, 76, UP_ENTRY_HIDDEN);
    EXPECT_EQ(VFlg::Sent(h, 86), up_GetWetCoe(0, 64, 76, 2));
    // Hidden parameter 1 is unused, so its entry must send nothing.
    EXPECT_TRUE(f.Change(1, 76, UP_ENTRY_HIDDEN).empty());
}

TEST(VintageFlanger, ListAnswersItsRangesAndIds) {
    VFlg f;
    UP_PrmInfo_s info;
    u5m_VFlgPrmInfo(&f.r.rec, 0, &info);
    ASSERT_EQ(info.count, 16);
    EXPECT_EQ(info.ids[2], 221);
    EXPECT_EQ(info.ids[15], 224);
    u5m_VFlgPrmInfo(&f.r.rec, 1, &info);
    ASSERT_EQ(info.count, 1);
    EXPECT_EQ(info.ids[0], 251);
    u5m_VFlgPrmInfo(&f.r.rec, 2, &info);
    EXPECT_EQ(info.count, 0);
    EXPECT_EQ(u5m_VFlgVarPrmInfo(&f.r.rec, UP_PRM_USER_MAX, 2), 2);
    EXPECT_EQ(u5m_VFlgVarPrmInfo(&f.r.rec, UP_PRM_USER_MAX, 3), 139);
    EXPECT_EQ(u5m_VFlgVarPrmInfo(&f.r.rec, UP_PRM_USER_MIN, 14), 1);
    EXPECT_EQ(u5m_VFlgVarPrmInfo(&f.r.rec, UP_PRM_HIDDEN_MAX, 0), 76);
    EXPECT_EQ(u5m_VFlgVarPrmInfo(&f.r.rec, UP_PRM_HIDDEN_MIN, 0), 52);
    EXPECT_EQ(u5m_VFlgVarPrmInfo(&f.r.rec, UP_PRM_HIDDEN_MAX, 1), 0);
    // Variant 1 offers waves 0 and 1, so the upper limit of P2 falls from 2 to 1.
    f.r.rec.variant = 1;
    EXPECT_EQ(u5m_VFlgVarPrmInfo(&f.r.rec, UP_PRM_USER_MAX, 2), 1);
    EXPECT_EQ(u5m_VFlgTypInfo(&f.r.rec, 0), 0x6800);
    UP_ConstPrm c;
    u5m_VFlgGetConstPrm(&f.r.rec, &c);
    EXPECT_EQ(c.coefCount, 31u);
    EXPECT_EQ(c.adrsCount, 10u);
    EXPECT_EQ(c.lfoCount, 0u);
    // The list has a single type, 0. Selecting type 1 must leave the set-up entry without effect.
    f.r.Select(&u5m_VFlgList, 1, f.user, f.hidden);
    f.r.Entry(UP_ENTRY_SETUP, 0);
    EXPECT_TRUE(f.r.sends.empty());
}

TEST(VintageFlanger, RawValuesOutsideTheLimitsStayInsideTheTables) {
    veltrano::test::effects::RunWildValues(&u5m_VFlgList, 0, 16, 1);
}

TEST(VintageFlanger, TablesHoldTheirStatedRows) {
    EXPECT_EQ(flang_table[0], 32);
    EXPECT_EQ(flang_table[100], 131);
    EXPECT_EQ(flang_table[400], 835);
    EXPECT_EQ(flang_table[700], 4795);
    EXPECT_EQ(flang_table[2143], 32748);
    // A rising curve means that the highest position gives the longest delay, which the
    // widest-sweep test relies on.
    EXPECT_TRUE(std::is_sorted(std::begin(flang_table), std::end(flang_table)));
    EXPECT_EQ(FlangModFreq[63], 2016);
    EXPECT_EQ(FlangModFreq[127], 30206);
    EXPECT_EQ(EfExptbl[1023], 16384);
    EXPECT_EQ(LevelConvertNorm[100], 32767);
}

/** The sweep position's largest value with every parameter at its limit: offset word plus depth word. */
TEST(VintageFlanger, TheWidestSweepStaysInsideTheCurveAndEachSidesMemory) {
    VFlg f;
    f.Init();
    // The depth has to change first, because the offset handler works out both its words from the
    // depth in force.
    f.Change(1, 127);
    const Words w = f.Change(3, 139);
    // The offset word is 1112 + 508 = 1620 and the depth word 508, so the sweep peaks at 2128. The
    // entry above it, 2129, is still within the 2144.
    const int64_t top = VFlg::Sent(w, 49) + VFlg::Sent(w, 55);
    EXPECT_LT(top + 1, 2144);  // the interpolation reads one entry above
    // The delay in frames is the curve word / 8 at every rate; the second read sits one frame further on.
    const int64_t longest = flang_table[top + 1] / 8 + 2;
    // The left line has 16384 frames to itself and the right line starts there, so the longest
    // read must stay below that number for each side.
    EXPECT_LT(longest, 16384);  // L never reaches R's part
    EXPECT_LT(16384 + longest, int64_t{heff::dmi::up::sef::SEF_DELAY_FLOATS});
}

}  // namespace

namespace {

using heff::dmi::up::sef::BlockU5m;
using heff::dmi::up::sef::McdU5mVFlg;
using veltrano::test::effects::RunBlock;

// Builds a settled flanger from neutral settings, with the given index and value pairs written
// over them. Indices must be below 32. The rate is set before the type, so that the set-up works
// with the right rate.
std::unique_ptr<BlockU5m> Flanger(std::initializer_list<std::pair<int, uint16_t>> user,
                                  float rate = 44100.0f) {
    // LFO stopped, no depth or offset, triangle, no feedback, flat EQ, all wet, in phase, no damping change,
    // the feel's all-pass near its centre.
    uint16_t u[32] = {0, 0, 0, 0, 100, 14, 64, 34, 64, 127, 34, 64, 10, 8, 10, 10};
    uint16_t h[32] = {64};
    for (const auto& [i, v] : user) {
        u[i] = v;
    }
    std::unique_ptr<BlockU5m> block(static_cast<BlockU5m*>(heff::dmi::up_sef_u5m_Create(2, 0, 2)));
    block->SetSampleRate(rate);
    block->SetType(239, u, h);
    veltrano::test::effects::RunSilence(*block, 16384);
    return block;
}

size_t FirstNonZero(const std::vector<float>& x) {
    // An all-zero signal gives its length, which cannot be taken for a delay.
    return static_cast<size_t>(std::find_if(x.begin(), x.end(), [](float v) { return v != 0.0f; }) -
                               x.begin());
}

size_t PeakAt(const std::vector<float>& x) {
    // Compares magnitudes because the wet signal can come out negative. Among equal peaks the
    // first one counts.
    return static_cast<size_t>(
        std::max_element(x.begin(), x.end(), [](float a, float b) { return std::fabs(a) < std::fabs(b); }) -
        x.begin());
}

// `p1` is the depth, `p3` the offset and `delay` the expected arrival in frames. The shortest
// delay is the first curve entry, 32 / 8 = 4. Since the curve gives frames rather than time, the
// 48 kHz cases expect the same numbers.
struct ImpulseCase {
    const char* name;
    uint16_t p1, p3;
    float rate;
    size_t delay;
};

// With the LFO stopped at phase 0 the triangle is at its bottom: the position is 8 x P3 whatever the depth.
const ImpulseCase kImpulses[] = {
    {"Shortest", 0, 0, 44100.0f, 4},
    {"ShortestAt48k", 0, 0, 48000.0f, 4},
    {"DepthLeavesTheBottom", 127, 0, 44100.0f, 4},
    {"LongestOffset", 0, 139, 44100.0f, static_cast<size_t>(flang_table[8 * 139] / 8)},
    {"LongestOffsetAt48k", 0, 139, 48000.0f, static_cast<size_t>(flang_table[8 * 139] / 8)},
};

class VintageFlangerImpulse : public testing::TestWithParam<ImpulseCase> {};

TEST_P(VintageFlangerImpulse, ArrivesAfterTheCurvesDelay) {
    const ImpulseCase& c = GetParam();
    auto block = Flanger({{1, c.p1}, {3, c.p3}}, c.rate);
    std::vector<float> l(8192, 0.0f), r(8192, 0.0f);
    l[0] = r[0] = 0.5f;
    RunBlock(*block, l, r);
    // First sound and peak must fall on the same frame: nothing may arrive early, and the
    // interpolation may not move the main part to the next frame.
    EXPECT_EQ(FirstNonZero(l), c.delay);
    EXPECT_EQ(FirstNonZero(r), c.delay);
    EXPECT_EQ(PeakAt(l), c.delay);
    EXPECT_GT(std::fabs(l[c.delay]), 0.1f);
}

INSTANTIATE_TEST_SUITE_P(Cases, VintageFlangerImpulse, testing::ValuesIn(kImpulses),
                         [](const testing::TestParamInfo<ImpulseCase>& i) {
                             return std::string(i.param.name);
                         });

TEST(VintageFlangerBlock, AnOffsetChangeGlidesWhileInitialisationTakesItAtOnce) {
    auto block = Flanger({{3, 100}});
    // The cast holds because base type 239 runs on this kernel, whose smoothed offsets the test
    // reads directly.
    const auto& kernel = static_cast<const McdU5mVFlg&>(*block->Kernel());
    // P3 = 100 with no depth gives position 8 x 100 = 800, stored as a fraction of 32768.
    const float target = 800.0f / 32768.0f;
    EXPECT_FLOAT_EQ(kernel.Offset(0).target, target);
    EXPECT_FLOAT_EQ(kernel.Offset(0).current, target);
    EXPECT_FALSE(kernel.Offset(0).immediate);
    block->SetUprm(3, 0);
    // Setting the parameter moves the target alone. The current value starts moving when frames
    // are processed.
    EXPECT_FLOAT_EQ(kernel.Offset(0).current, target);
    std::vector<float> l(64, 0.0f), r(64, 0.0f);
    RunBlock(*block, l, r);
    const float afterPage = kernel.Offset(0).current;
    EXPECT_LT(afterPage, target);
    EXPECT_GT(afterPage, 0.5f * target);
    // The rate of code 48 at 44.1 kHz: the remaining distance shrinks by (1 - c) per frame.
    const double c = heff::dmi::up::sef::itp_GetRateCoef(48, 44100.0f);
    // The new target is 0, so after 64 frames what remains is the old value times (1 - c) to the
    // power 64.
    EXPECT_NEAR(afterPage, target * std::pow(1.0 - c, 64), 1e-4 * target);
    veltrano::test::effects::RunSilence(*block, 44100);
    EXPECT_LT(kernel.Offset(1).current, 0.1f * target);
    // The glide is exponential: after a second it is close to its target without having reached
    // it.
    EXPECT_GT(kernel.Offset(1).current, 0.0f);
}

TEST(VintageFlangerBlock, InPhaseChannelsMatchAndAHalfTurnSplitsThem) {
    const std::vector<float> x = veltrano::test::effects::WhiteNoise(8192, 3, 0.5f);
    for (const uint16_t p13 : {8, 0}) {
        auto block = Flanger({{0, 60}, {1, 64}, {3, 10}, {13, p13}});
        std::vector<float> l = x, r = x;
        RunBlock(*block, l, r);
        double diff = 0.0, sum = 0.0;
        // The first 4096 frames are left out, so the comparison covers the sweep after the noise
        // has filled the lines.
        for (size_t i = 4096; i < x.size(); ++i) {
            diff += std::fabs(l[i] - r[i]);
            sum += std::fabs(l[i]);
        }
        if (p13 == 8) {
            // Both channels get the same input and the same words, so in phase they must match
            // exactly, not just closely.
            EXPECT_EQ(diff, 0.0);
        } else {
            EXPECT_GT(diff, 0.1 * sum);
        }
    }
}

/** The wet delay (frames) of each window of `windowFrames` of white noise, from the cross-correlation peak.
 */
std::vector<size_t> DelaysOver(BlockU5m& block, size_t windows, size_t windowFrames) {
    const std::vector<float> x = veltrano::test::effects::WhiteNoise(windows * windowFrames, 9, 0.5f);
    std::vector<float> l = x, r = x;
    RunBlock(block, l, r);
    std::vector<size_t> delays;
    // Window 0 has no earlier input to look back on, so the result has windows - 1 entries. Lags
    // go up to 399, which means windowFrames must be at least 399 for x[i - k] to stay inside the
    // noise.
    for (size_t w = 1; w < windows; ++w) {
        size_t best = 0;
        // Starting below zero lets lag 0 be taken even when its sum is 0.
        double bestSum = -1.0;
        for (size_t k = 0; k < 400; ++k) {
            double s = 0.0;
            for (size_t i = w * windowFrames; i < (w + 1) * windowFrames; ++i) {
                s += static_cast<double>(l[i]) * x[i - k];
            }
            // The line turns the signal over, so the peak is the correlation's largest magnitude.
            if (std::fabs(s) > bestSum) {
                bestSum = std::fabs(s);
                best = k;
            }
        }
        delays.push_back(best);
    }
    return delays;
}

TEST(VintageFlangerSignal, TheCombSweepsBetweenTheCurvesEndsAtTheLfoRate) {
    // Speed 24 (about 1 Hz), depth 32: positions 0 to 256 of the curve, delays 4 to flang_table[256] / 8.
    auto block = Flanger({{0, 24}, {1, 32}});
    const std::vector<size_t> d = DelaysOver(*block, 88, 512);
    const auto [lo, hi] = std::minmax_element(d.begin(), d.end());
    const auto deepest = static_cast<size_t>(flang_table[256] / 8);
    // The delay moves within a window, so the peak is an average of sorts; the limits allow for a
    // bottom of 6 instead of 4 and a top a few frames short.
    EXPECT_LE(*lo, 6u);
    EXPECT_GE(*hi, deepest - 4);
    EXPECT_LE(*hi, deepest + 1);
    // About one cycle a second: the delay comes back to its bottom once per 86 windows.
    size_t bottoms = 0;
    for (size_t k = 1; k < d.size(); ++k) {
        // Counts arrivals at the bottom, not the time spent there. The sweep starts at the bottom,
        // and that start is not counted.
        bottoms += d[k] <= 6 && d[k - 1] > 6 ? 1 : 0;
    }
    EXPECT_GE(bottoms, 1u);
    EXPECT_LE(bottoms, 2u);
    // With the LFO stopped the comb stays where the offset puts it.
    auto still = Flanger({{1, 32}, {3, 20}});
    for (const size_t k : DelaysOver(*still, 8, 512)) {
        EXPECT_NEAR(static_cast<double>(k), flang_table[160] / 8.0, 0.5);
    }
}

}  // namespace

namespace {

TEST(VintageFlangerBlock, FullFeedbackOfEitherSignDiesAwayInSilence) {
    for (const uint16_t p4 : {200, 0}) {
        auto block = Flanger({{0, 20}, {1, 64}, {4, p4}, {9, 64}, {15, 2}});
        std::vector<float> l = veltrano::test::effects::WhiteNoise(44100, 4, 0.4f), r = l;
        // One second of noise is followed by two seconds of silence, in which the feedback has to
        // fade.
        l.resize(3 * 44100, 0.0f);
        r.resize(3 * 44100, 0.0f);
        veltrano::test::effects::RunBlock(*block, l, r);
        const auto rms = [&](size_t from) {
            double s = 0.0;
            for (size_t i = from; i < from + 4410; ++i) {
                s += static_cast<double>(l[i]) * l[i];
            }
            return std::sqrt(s / 4410.0);
        };
        EXPECT_GT(rms(30000), 0.05) << p4;
        // This window starts at 118200, which is 74100 frames or about 1.7 s after the noise ends.
        // The check at 30000 shows that there was a signal to fade.
        EXPECT_LT(rms(2 * 44100 + 30000), 1e-9) << p4;
    }
}

}  // namespace
