/*
 * Checks the dual rotary effect: the speed ramps between slow and fast, the depth, mix, spread and
 * filter words, and the answers of its parameter list. Most tests use a record on which set-up has
 * already run at slow, change one parameter, and then call the speed timer by hand until it
 * detaches. Parameter 15 is the slow/fast switch; its handler makes the first ramp step itself and
 * leaves the rest to the timer. Local types 0, 1, 2 and 4 ramp in speed-index steps, while type 3
 * ramps in Hz and has its own timer function. The last tests go through a block and look at the
 * calls of its latest reset.
 */
#include "u5m_dlrot.h"

#include "u5m_coef_words.h"

#include <EffectsTestSupport.h>
#include <sef_lfo.h>
#include <up_cnv.h>
#include <up_lfo_words.h>
#include <up_timer.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace {

using veltrano::test::effects::Call;
using veltrano::test::effects::RecordingBlock;
using veltrano::test::effects::RecordingRecord;

using Words = veltrano::test::effects::CoefWords;

/** A dual rotary record: rotor 20 to 100 and horn 30 to 110 in 40 steps, both at slow. */
struct Dlrot {
    // Set-up runs here and its sends are dropped, so a test starts with the rotor at 20, the horn
    // at 30 and no ramp under way. Values a test then writes straight into uprm or hprm take
    // effect only when some later entry or timer run reads them.
    explicit Dlrot(uint8_t localType) {
        const uint16_t u[16] = {20, 30, 100, 110, 40, 40, 60, 60, 64, 64, 22, 64, 40, 64, 0, 0};
        const uint16_t h[20] = {64, 100, 100, 100, 100, 100, 22, 0,  32,  13,
                                0,  34,  60,  7,   4,   44,  64, 13, 100, 100};
        std::copy(std::begin(u), std::end(u), user);
        std::copy(std::begin(h), std::end(h), hidden);
        r.Select(&u5m_DlrotList, localType, user, hidden);
        r.Entry(UP_ENTRY_SETUP, 0);
        r.sends.clear();
    }
    Words Change(int i, uint16_t value, int mode = UP_ENTRY_USER) {
        return veltrano::test::effects::ChangeParameter(r, i, value, mode);
    }
    static int Sent(const Words& words, int slot) { return veltrano::test::effects::LastWord(words, slot); }
    /** One run of the speed timer, as the block's tick would call it. */
    void Tick() {
        // The log is cleared so that it holds just this run's sends. The timer function has to
        // match the local type, since type 3 keeps its speeds in Hz.
        r.sends.clear();
        (r.rec.localType == 3 ? DualRotorTimer2 : DualRotorTimer)(&r.rec);
    }
    // The timer detaches itself once both rotor and horn have arrived, so this doubles as the test
    // for a finished ramp.
    bool Armed() const { return r.work.timer.state == UP_TIMER_ATTACHED; }
    // Each LFO takes two register words. The rate is in the low ten bits of the first, so the
    // other bits are masked off before comparing with up_tLfo.
    uint16_t RateCode(int lfo) const { return r.lfo[2 * lfo] & 0x3FFu; }
    // The phase is a four-bit code in bits 8 to 11 of the second word, so it wraps: 4 below 0
    // reads as 12.
    int PhaseCode(int lfo) const { return (r.lfo[2 * lfo + 1] >> 8) & 15; }

    RecordingRecord r;
    uint16_t user[32] = {};
    uint16_t hidden[32] = {};
};

TEST(DualRotarySpeeds, TableHoldsTheLfoRateOfEachSpeedIndexRounded) {
    const std::pair<int, float> landmarks[] = {{0, 0.0f},    {1, 0.042f},  {16, 0.673f},  {32, 1.346f},
                                               {64, 2.692f}, {96, 8.411f}, {100, 9.757f}, {101, 10.09f},
                                               {112, 17.5f}, {127, 39.7f}};
    for (const auto& [i, hz] : landmarks) {
        EXPECT_FLOAT_EQ(tLfoFreq[i], hz) << i;
    }
    for (int i = 0; i < 128; ++i) {
        // Recomputes the rate from the LFO's own phase step: step per sample times 44100 samples,
        // over 2^28 steps a cycle. The table is thus tied to what the LFO really does and not only
        // to the landmarks.
        const double rate = heff::dmi::up::sef::sef_LfoIncrement(up_tLfo[i], 44100.0f) * 44100.0 /
                            static_cast<double>(1u << 28);
        // Entries have three decimals below 10 Hz and two from there on, as in 9.757 at index 100
        // and 10.09 at index 101.
        const double unit = rate < 10.0 ? 0.001 : 0.01;
        // The tolerance grows with the rate but stays under one rounding step: about 0.001 just
        // below 10 Hz, and 0.004 against a step of 0.01 at 39.7 Hz.
        EXPECT_NEAR(tLfoFreq[i], std::round(rate / unit) * unit, 1e-4 * std::max(rate, 1.0)) << i;
        if (i > 0) {
            EXPECT_GT(tLfoFreq[i], tLfoFreq[i - 1]) << i;
        }
    }
}

class DualRotaryRamp : public testing::TestWithParam<int> {};

TEST_P(DualRotaryRamp, SlowToFastStepsByTheDistanceOverTheTimeAndDetachesWhenBothSettle) {
    Dlrot d(static_cast<uint8_t>(GetParam()));
    EXPECT_EQ(u5m_DlrotSpeed(&d.r.rec, 0), 20.0f);
    // The switch handler takes the first of the 40 steps: (100 - 20) / 40 = 2, so the rotor is at
    // 22 and the horn, (110 - 30) / 40 = 2, at 32 before the timer has run.
    d.Change(15, 1);
    EXPECT_EQ(u5m_DlrotSpeed(&d.r.rec, 0), 22.0f);
    EXPECT_EQ(u5m_DlrotSpeed(&d.r.rec, 1), 32.0f);
    // LFOs 0 to 2 belong to the rotor and 3 to 5 to the horn; the three of a group must get the
    // same rate.
    for (int lfo = 0; lfo < 3; ++lfo) {
        EXPECT_EQ(d.RateCode(lfo), up_tLfo[22]) << lfo;
        EXPECT_EQ(d.RateCode(lfo + 3), up_tLfo[32]) << lfo;
    }
    EXPECT_TRUE(d.Armed());
    EXPECT_EQ(d.r.work.timer.period, 10);
    d.Tick();
    EXPECT_EQ(u5m_DlrotSpeed(&d.r.rec, 0), 24.0f);
    // The count starts at 3 because the handler was run 1 and the single Tick above run 2. After
    // run 40 the rotor is at 20 + 40 * 2 = 100. Checking Armed before each run catches a timer
    // that stops early.
    for (int run = 3; run <= 40; ++run) {
        ASSERT_TRUE(d.Armed()) << run;
        d.Tick();
        EXPECT_EQ(static_cast<int>(d.RateCode(0)), up_tLfo[static_cast<int>(u5m_DlrotSpeed(&d.r.rec, 0))]);
    }
    EXPECT_EQ(u5m_DlrotSpeed(&d.r.rec, 0), 100.0f);
    EXPECT_EQ(u5m_DlrotSpeed(&d.r.rec, 1), 110.0f);
    EXPECT_FALSE(d.Armed());
    EXPECT_EQ(d.RateCode(2), up_tLfo[100]);
    EXPECT_EQ(d.RateCode(5), up_tLfo[110]);
}

INSTANTIATE_TEST_SUITE_P(IndexSpeeds, DualRotaryRamp, testing::Values(0, 1, 2, 4),
                         [](const auto& row) { return "local_type_" + std::to_string(row.param); });

TEST(DualRotarySpeeds, SlowDownPercentStretchesTheWayBack) {
    Dlrot d(4);
    // Hidden 18 and 19 are percentages applied to the time of the way down: 200 turns 40 runs into
    // 80. The way up below still takes 40.
    d.r.rec.hprm[18] = 200;
    d.r.rec.hprm[19] = 200;
    d.Change(5, 0);   // horn time 0: the horn only jumps
    d.Change(15, 1);  // rotor 22, horn at 110 at once
    // The switch gave 22, and 39 more runs of 2 reach 100. The way back must start from a settled
    // ramp, or its run count would mean nothing.
    for (int run = 0; run < 39; ++run) {
        d.Tick();
    }
    ASSERT_EQ(u5m_DlrotSpeed(&d.r.rec, 0), 100.0f);
    ASSERT_FALSE(d.Armed());
    d.Change(15, 0);
    // Starts at 1 because the switch handler has already made the first step. The bound of 1000
    // ends the loop if the timer were not to detach.
    int runs = 1;
    while (d.Armed() && runs < 1000) {
        d.Tick();
        ++runs;
    }
    EXPECT_EQ(runs, 80);
    EXPECT_EQ(u5m_DlrotSpeed(&d.r.rec, 0), 20.0f);
}

TEST(DualRotarySpeeds, TimeZeroTakesTheTargetOnTheFirstRun) {
    for (const uint8_t type : {0, 3}) {
        Dlrot d(type);
        // Both times are written to the record without running their handlers; the switch handler
        // reads them. A time of 0 leaves no step count to divide by, so the target must be taken
        // directly, which the isfinite check below confirms.
        d.r.rec.uprm[4] = 0;
        d.r.rec.uprm[5] = 0;
        d.Change(15, 1);
        EXPECT_FALSE(d.Armed()) << int{type};
        EXPECT_EQ(d.RateCode(0), up_tLfo[100]) << int{type};
        EXPECT_EQ(d.RateCode(3), up_tLfo[110]) << int{type};
        const float rotor = u5m_DlrotSpeed(&d.r.rec, 0);
        EXPECT_TRUE(std::isfinite(rotor));
        // The reported speed is in the unit of the type: Hz from tLfoFreq for type 3, the index
        // itself for the others.
        EXPECT_EQ(rotor, type == 3 ? tLfoFreq[100] : 100.0f);
    }
}

TEST(DualRotarySpeeds, FastSpeedChangedAtSlowMovesNoRateButResendsTheDepths) {
    Dlrot d(0);
    // A copy of all twelve register words, two for each of six LFOs, since d.r.lfo is overwritten
    // in place.
    const uint16_t before[12] = {d.r.lfo[0], d.r.lfo[1], d.r.lfo[2], d.r.lfo[3], d.r.lfo[4],  d.r.lfo[5],
                                 d.r.lfo[6], d.r.lfo[7], d.r.lfo[8], d.r.lfo[9], d.r.lfo[10], d.r.lfo[11]};
    // Parameter 2 is the rotor's fast speed. While the switch is at slow it is no ramp target, so
    // registers and timer stay still, but the depth words of rotor and horn are all sent again.
    const Words words = d.Change(2, 120);
    EXPECT_TRUE(std::equal(std::begin(before), std::end(before), d.r.lfo));
    EXPECT_FALSE(d.Armed());
    for (const int slot : {2, 7, 10, 11, 1, 6, 9, 13, 40, 45, 50, 51, 39, 44, 49, 53}) {
        EXPECT_NE(Dlrot::Sent(words, slot), -99999) << slot;
    }
}

// One depth setting and the arguments its words are built from: a and b go through up_SetLfoad, d
// through up_SetLfopd2.
struct DepthCase {
    const char* name;
    uint8_t localType;
    int fast;
    int element;  // 0 rotor, 1 horn
    int depth;
    int a, b, d;
};

// Several rows are neighbouring depths around a limit. The fast rotor's a reaches 127 at depth 34
// and is still 127 at depth 127; at slow it gets there at 18. The fast d equals the depth, while
// the slow rotor rows fit the depth times 1.25, cut to an integer: 17 gives 21 and 18 gives 22.
const DepthCase kDepths[] = {
    {"rotor_fast_33", 0, 1, 0, 33, 123, 79, 33},    {"rotor_fast_34", 0, 1, 0, 34, 127, 82, 34},
    {"rotor_fast_127", 2, 1, 0, 127, 127, 82, 127}, {"rotor_slow_17", 0, 0, 0, 17, 121, 79, 21},
    {"rotor_slow_18", 3, 0, 0, 18, 127, 83, 22},    {"horn_slow_22", 0, 0, 1, 22, 69, 54, 25},
    {"horn_slow_23", 0, 0, 1, 23, 70, 55, 26},      {"horn_fast_51", 0, 1, 1, 51, 63, 109, 51},
    {"horn_fast_52", 0, 1, 1, 52, 64, 110, 52},
};

class DualRotaryDepth : public testing::TestWithParam<DepthCase> {};

TEST_P(DualRotaryDepth, SwitchPicksTheAmplitudeAndDopplerWords) {
    const DepthCase& c = GetParam();
    Dlrot d(c.localType);
    // With both ramp times at 0 the switch lands on its target at once, so the depth handler
    // afterwards sees a settled speed.
    d.r.rec.uprm[4] = 0;
    d.r.rec.uprm[5] = 0;
    d.Change(15, static_cast<uint16_t>(c.fast));
    const Words w = d.Change(6 + c.element, static_cast<uint16_t>(c.depth));
    const int aSlots[2][2] = {{2, 7}, {40, 45}};
    const int bSlots[2][2] = {{10, 11}, {50, 51}};
    const int dSlots[2][4] = {{1, 6, 9, 13}, {39, 44, 49, 53}};
    for (int k = 0; k < 2; ++k) {
        // Coefficient words are compared as signed 16-bit values, so the helper's result is
        // narrowed in the same way.
        EXPECT_EQ(Dlrot::Sent(w, aSlots[c.element][k]), static_cast<int16_t>(up_SetLfoad(c.a)));
        EXPECT_EQ(Dlrot::Sent(w, bSlots[c.element][k]), static_cast<int16_t>(up_SetLfoad(c.b)));
    }
    for (const int slot : dSlots[c.element]) {
        EXPECT_EQ(Dlrot::Sent(w, slot), static_cast<int16_t>(up_SetLfopd2(c.d))) << slot;
    }
}

INSTANTIATE_TEST_SUITE_P(Depths, DualRotaryDepth, testing::ValuesIn(kDepths),
                         [](const auto& row) { return std::string(row.param.name); });

TEST(DualRotaryDepth, LargeDopplerDepthsOfTheTunableTypeSaturateBelowTheSignBit) {
    Dlrot d(4);
    d.r.rec.hprm[1] = 200;  // rotor slow: d = 317
    d.r.rec.hprm[3] = 200;  // horn slow: d = 296
    Words w = d.Change(6, 127);
    // Slot 1 is a rotor slot, yet it is looked up among the words of the horn's handler. That
    // works because either depth handler sends the words of both elements.
    w = d.Change(7, 127);
    EXPECT_EQ(Dlrot::Sent(w, 1), 32767);
    EXPECT_EQ(Dlrot::Sent(w, 39), 32767);
    d.r.rec.uprm[4] = 0;
    d.r.rec.uprm[5] = 0;
    // At fast the factor is the plain percentage: 127 * 200 / 100 = 254, which must be held at
    // 32767. With 199 it is 252.73, cut to 252, and the word is sent as computed.
    d.r.rec.hprm[2] = 200;  // fast: d = 254, the first word past the sign bit
    w = d.Change(15, 1);
    EXPECT_EQ(Dlrot::Sent(w, 13), 32767);
    w = d.Change(2, 199, UP_ENTRY_HIDDEN);  // d = 252 still fits
    EXPECT_EQ(Dlrot::Sent(w, 13), static_cast<int16_t>(up_SetLfopd2(252)));
}

TEST(DualRotaryMix, BalanceSplitsTheTapWeightsAlikeOnBothSides) {
    Dlrot d(0);
    const Words w = d.Change(8, 64);
    ASSERT_EQ(up_tWet[64], 23170);
    // The words fit integer division before the multiplication: 3 * (23170 / 4) = 17376, 9 *
    // (23170 / 20) = 9 * 1158 = 10422, and 9 * (23170 / 10) = 20853. Multiplying first would give
    // 10426 for the fourth, so the order matters for an exact match.
    const int expected[6] = {17376, -2896, 23170, 10422, -2601, 20853};
    for (int k = 0; k < 6; ++k) {
        // Slots 81 to 86 and 88 to 93 are the two sides and must receive the same six weights, the
        // rotor's three first and then the horn's.
        EXPECT_EQ(Dlrot::Sent(w, 81 + k), expected[k]) << k;
        EXPECT_EQ(Dlrot::Sent(w, 88 + k), expected[k]) << k;
    }
    // At balance 1 the rotor takes table index 127 and the horn index 1, so the two indices add up
    // to 128.
    const Words rotorOnly = d.Change(8, 1);
    EXPECT_EQ(Dlrot::Sent(rotorOnly, 83), up_tWet[127]);
    EXPECT_EQ(Dlrot::Sent(rotorOnly, 86), 9 * (up_tWet[1] / 10));
}

TEST(DualRotaryMix, SpreadMovesTheSecondAndThirdTapsApart) {
    Dlrot d(0);
    d.Change(14, 0);
    EXPECT_EQ(d.PhaseCode(1), 4);
    EXPECT_EQ(d.PhaseCode(2), 4);
    EXPECT_EQ(d.PhaseCode(4), 0);
    EXPECT_EQ(d.PhaseCode(5), 0);
    // The spread moves the second LFO of a group down and the third up by the same amount, here 4:
    // the rotor goes from 4 to 0 and 8, the horn from 0 to 12 (that is -4 in four bits) and 4.
    d.Change(14, 60);
    EXPECT_EQ(d.PhaseCode(1), 0);
    EXPECT_EQ(d.PhaseCode(2), 8);
    EXPECT_EQ(d.PhaseCode(4), 12);
    EXPECT_EQ(d.PhaseCode(5), 4);
    // The constant phases of LFOs 0 and 3 stay.
    EXPECT_EQ(d.PhaseCode(0), 0);
    EXPECT_EQ(d.PhaseCode(3), 0);
}

TEST(DualRotaryMix, TunableTypeScalesTheRotorSpreadOnly) {
    Dlrot d(4);
    // Hidden 5 scales the rotor's spread. At 0 both rotor codes stay at their centre of 4, while
    // the horn moves as in the other types.
    d.r.rec.hprm[5] = 0;
    d.Change(14, 60);
    EXPECT_EQ(d.PhaseCode(1), 4);
    EXPECT_EQ(d.PhaseCode(2), 4);
    EXPECT_EQ(d.PhaseCode(4), 12);
    EXPECT_EQ(d.PhaseCode(5), 4);
}

TEST(DualRotaryFilters, TunableTypesSecondFiltersSaturateInsteadOfWrapping) {
    Dlrot d(4);
    d.r.rec.hprm[10] = 11;  // gain only
    d.r.rec.hprm[11] = 34;
    // A gain of 18 dB is a factor of about 7.9. A plain conversion to 16 bits would wrap to an
    // unrelated, possibly negative coefficient, so the word has to stop at 32767.
    const Words w = d.Change(12, 82, UP_ENTRY_HIDDEN);  // +18 dB, past the section's range of 2
    EXPECT_EQ(Dlrot::Sent(w, 25), 32767);
    d.r.rec.hprm[14] = 11;
    const Words h = d.Change(16, 82, UP_ENTRY_HIDDEN);
    EXPECT_EQ(Dlrot::Sent(h, 63), 32767);
}

TEST(DualRotarySpeeds, HzTypeReachesAFastSpeedBelowItsSlowOneAndStops) {
    Dlrot d(3);
    // The fast target lies below the slow speed, so the rotor must run downwards. The horn has no
    // distance to cover, and that must not keep the timer attached.
    d.r.rec.uprm[2] = 10;  // fast below slow (20)
    d.r.rec.uprm[4] = 10;
    d.r.rec.uprm[3] = 30;  // horn fast equal to slow: its target does not move
    d.Change(15, 1);
    int runs = 1;
    while (d.Armed() && runs < 1000) {
        d.Tick();
        ++runs;
    }
    EXPECT_LE(runs, 10);
    EXPECT_FALSE(d.Armed());
    // The timer stops once the index arrives, the rate within one index step of it.
    EXPECT_LT(u5m_DlrotSpeed(&d.r.rec, 0), tLfoFreq[11]);
    EXPECT_GE(u5m_DlrotSpeed(&d.r.rec, 0), tLfoFreq[10]);
    EXPECT_EQ(d.RateCode(0), up_tLfo[10]);
    EXPECT_EQ(d.RateCode(3), up_tLfo[30]);
}

TEST(DualRotarySpeeds, HzTypeHornApproachesAndItsIndexArrives) {
    Dlrot d(3);
    d.Change(15, 1);
    int runs = 1;
    int previous = d.RateCode(3);
    while (d.Armed() && runs < 1000) {
        d.Tick();
        ++runs;
        // On the way up the horn's rate may pause on a code but must not fall back, so each run is
        // compared with the one before.
        EXPECT_GE(d.RateCode(3), previous);
        previous = d.RateCode(3);
    }
    EXPECT_FALSE(d.Armed());
    EXPECT_LT(runs, 1000);
    EXPECT_EQ(d.RateCode(0), up_tLfo[100]);
    EXPECT_EQ(d.RateCode(3), up_tLfo[110]);
}

// 60000 is far above the parameter limits, so the handlers have to clamp before they index a
// table. The fixture was set up with ordinary values first; the second set-up then meets the raw
// ones.
TEST(DualRotaryBadInput, RawValuesStayInsideEveryTable) {
    for (const uint8_t type : {0, 1, 2, 3, 4}) {
        Dlrot d(type);
        for (int i = 0; i < 16; ++i) {
            d.r.rec.uprm[i] = 60000;
        }
        for (int i = 0; i < 20; ++i) {
            d.r.rec.hprm[i] = 60000;
        }
        d.r.Entry(UP_ENTRY_SETUP, 0);
        // User entries 16 to 19 lie past the 16 user parameters and must be tolerated as well.
        for (int i = 0; i < 20; ++i) {
            d.r.Entry(UP_ENTRY_USER, i);
            d.r.Entry(UP_ENTRY_HIDDEN, i);
        }
        // The ramp has to end within 200 runs even with a raw time of 60000, which it can only do
        // if the time is limited too.
        for (int run = 0; run < 200 && d.Armed(); ++run) {
            d.Tick();
        }
        EXPECT_FALSE(d.Armed()) << int{type};
        EXPECT_EQ(d.RateCode(0), up_tLfo[127]) << int{type};
        // Balance 0 is below the range and is treated as 1, so the rotor weight is again taken
        // from index 127.
        const Words w = d.Change(8, 0);
        EXPECT_EQ(Dlrot::Sent(w, 83), up_tWet[127]) << int{type};
        // The level is clamped to 76 before conversion, so 0xFFFF yields the same word as 76.
        const Words lvl = d.Change(0, 0xFFFF, UP_ENTRY_HIDDEN);
        EXPECT_EQ(Dlrot::Sent(lvl, 87), up_GetLvlCoe(76, 2)) << int{type};
    }
}

TEST(DualRotaryList, InfoFollowsTheLocalType) {
    UP_CBlock_s b;
    const std::pair<uint8_t, uint16_t> ids[] = {
        {0, 0x6300}, {1, 0x6301}, {2, 0x9300}, {3, 0x9301}, {4, 0x9302}};
    for (const auto& [type, id] : ids) {
        b.localType = type;
        EXPECT_EQ(u5m_DlrotTypInfo(&b, 0), id);
        EXPECT_EQ(u5m_DlrotTypInfo(&b, 1), 0);
        EXPECT_EQ(u5m_DlrotVarPrmInfo(&b, UP_PRM_USER_MIN, 2), type == 3 ? 0 : 64);
        EXPECT_EQ(u5m_DlrotVarPrmInfo(&b, UP_PRM_HIDDEN_MAX, 18), type == 4 ? 300 : 0);
        EXPECT_EQ(u5m_DlrotVarPrmInfo(&b, UP_PRM_USER_MAX, 16), 0);
        EXPECT_EQ(u5m_DlrotVarPrmInfo(&b, 4, 0), 0);
        UP_PrmInfo_s info;
        u5m_DlrotPrmInfo(&b, 1, &info);
        EXPECT_EQ(info.count, 20);
        EXPECT_EQ(info.ids[1], type == 4 ? 715 : 163);
        u5m_DlrotPrmInfo(&b, 2, &info);
        // For an unknown list the count is still 16 and only the ids are null, so a caller has to
        // test ids and cannot rely on the count.
        EXPECT_EQ(info.count, 16);
        EXPECT_EQ(info.ids, nullptr);
    }
    b.localType = 5;
    // Local type 5 is one past the last type served; set-up must leave the device untouched.
    RecordingRecord r;
    r.Select(&u5m_DlrotList, 5);
    r.Entry(UP_ENTRY_SETUP, 0);
    EXPECT_TRUE(r.sends.empty());
}

TEST(DualRotaryBlock, HornExchangeFollowsEveryResetOfTheHzType) {
    RecordingBlock block;
    uint16_t u[32] = {20, 30, 100, 110, 40, 40, 60, 60, 64, 64, 22, 64, 40, 64, 0, 0};
    uint16_t h[32] = {64};
    // The second round selects the same type again. The two microcode writes must be repeated
    // then, because a reset would otherwise leave the horn without its exchange.
    for (int round = 0; round < 2; ++round) {
        block.SetTypeAs(84, &u5m_DlrotList, 3, u, h);
        block.Settle();
        const std::vector<Call> calls = block.CallsOfLastReset();
        EXPECT_NE(std::find(calls.begin(), calls.end(), Call{"SendMcode16bitData", 86, 0x1000}), calls.end());
        EXPECT_NE(std::find(calls.begin(), calls.end(), Call{"SendMcode16bitData", 93, 0x0700}), calls.end());
    }
    // Type 2 on the same block must make no microcode write at all, so the exchange stays
    // particular to type 3.
    block.SetTypeAs(84, &u5m_DlrotList, 2, u, h);
    block.Settle();
    const std::vector<Call> calls = block.CallsOfLastReset();
    EXPECT_EQ(std::count_if(calls.begin(), calls.end(),
                            [](const Call& c) { return c.what == "SendMcode16bitData"; }),
              0);
}

TEST(DualRotaryBlock, UnregisteredLocalTypesRunThroughTheBlockWithTheirWords) {
    // The last value is 1, so set-up begins at fast and no ramp from slow takes place.
    const uint16_t u[32] = {20, 30, 100, 110, 40, 40, 60, 60, 64, 64, 22, 64, 40, 64, 0, 1};
    uint16_t h[32] = {64, 100, 100, 100, 100, 100, 22, 0, 32, 13, 0, 34, 60, 7, 4, 44, 64, 13, 100, 100};
    for (const uint8_t type : {2, 3, 4}) {
        // A new block for each type, so that no register or call of the previous type can satisfy
        // the checks.
        RecordingBlock block;
        block.SetTypeAs(84, &u5m_DlrotList, type, u, h);
        block.Settle();
        const std::vector<Call> calls = block.CallsOfLastReset();
        // Rates at the fast targets at once (the set-up starts there), the constant tap positions kept.
        EXPECT_EQ(block.lfoRegs[0] & 0x3FF, up_tLfo[100]) << int{type};
        // Register word 6 is the first word of LFO 3, the horn's first, as two words are used per
        // LFO.
        EXPECT_EQ(block.lfoRegs[6] & 0x3FF, up_tLfo[110]) << int{type};
        EXPECT_NE(std::find(calls.begin(), calls.end(), Call{"SetAdrs", 69, 16385}), calls.end())
            << int{type};
        EXPECT_NE(std::find(calls.begin(), calls.end(), Call{"SetCoef", 87, up_GetLvlCoe(64, 2)}),
                  calls.end());
    }
}

}  // namespace
