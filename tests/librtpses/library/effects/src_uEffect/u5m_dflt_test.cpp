/*
 * Checks the dynamic filter's parameter handlers at two levels. The first half runs set-up and
 * handler entries on a recording record and compares the coefficient words they send, slot by
 * slot, with words worked out from the limits and tables. Tests of a single handler run set-up
 * first and drop its sends, so that what they see comes from that handler alone. The second half
 * runs a real block on audio, where time passes by processing frames, so a direction change can be
 * seen half done and then finished. The closing tests measure the spectrum of filtered noise at
 * two levels.
 */
#include "u5m_dflt.h"

#include "u5m_spectrum.h"

#include <EffectsTestSupport.h>
#include <sef_block.h>
#include <up_cnv.h>
#include <up_timer.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <random>
#include <string>
#include <utility>
#include <vector>

namespace {

using veltrano::test::effects::Call;
using veltrano::test::effects::RecordingRecord;

using Words = std::vector<std::pair<int, int>>;

// A recording record with 16 user and 7 hidden values. The constructor selects the list but runs
// no entry, so a test can still alter a parameter or the mode and have set-up work from it.
struct DFlt {
    DFlt() {
        const uint16_t u[16] = {2, 64, 30, 64, 20, 60, 0, 0, 0, 100, 0, 0, 14, 64, 34, 64};
        const uint16_t h[7] = {64, 64, 0, 127, 0, 64, 64};
        std::copy(std::begin(u), std::end(u), user);
        std::copy(std::begin(h), std::end(h), hidden);
        r.Select(&u5m_DFltList, 0, user, hidden);
    }
    void Init() {
        r.Entry(UP_ENTRY_SETUP, 0);
        r.sends.clear();
    }
    /** Sets parameter `i` and runs its handler; the coefficient words it sent as (slot, word). */
    Words Change(int i, uint16_t value, int mode = UP_ENTRY_USER) {
        (mode == UP_ENTRY_USER ? r.rec.uprm : r.rec.hprm)[i] = value;
        r.sends.clear();
        r.Entry(mode, i);
        Words words;
        for (const Call& c : r.sends) {
            // With start position 0, rfind matches only at the beginning, so this is a prefix test
            // and "SendCoef/held" passes too. Halts and table sends are left out of the result; a
            // test that needs them reads r.sends, which keeps the calls of the latest entry.
            if (c.what.rfind("SendCoef", 0) == 0) {
                words.emplace_back(static_cast<int>(c.a), static_cast<int>(c.b));
            }
        }
        return words;
    }
    // The last word wins because a handler may write a slot more than once. The start value -99999
    // lies outside the 16-bit range, so a slot that was not sent cannot pass for one that was sent
    // 0.
    static int Sent(const Words& words, int slot) {
        int last = -99999;
        for (const auto& [s, w] : words) {
            if (s == slot) {
                last = w;
            }
        }
        return last;
    }

    RecordingRecord r;
    uint16_t user[32] = {};
    uint16_t hidden[32] = {};
};

TEST(DynamicFilter, ResonanceAndHighCutTablesHoldTheirLandmarks) {
    const std::pair<int, int> reso[] = {{0, 0},      {1, 1389},   {16, 16383},
                                        {32, 24575}, {64, 30719}, {127, 32633}};
    for (const auto& [i, v] : reso) {
        EXPECT_EQ(tb_reso[i], v) << i;
    }
    const std::pair<int, int> notch[] = {{0, 0}, {16, 0}, {17, 1359}, {24, 8191}, {117, 16380}, {127, 16380}};
    for (const auto& [i, v] : notch) {
        EXPECT_EQ(tb_notch[i], v) << i;
    }
    // The landmarks pin single entries; this pass checks that neither table drops from one index
    // to the next. Equal neighbours are allowed, as in the flat stretch of tb_notch from 117 to
    // 127.
    for (int i = 1; i < 128; ++i) {
        EXPECT_GE(tb_reso[i], tb_reso[i - 1]);
        EXPECT_GE(tb_notch[i], tb_notch[i - 1]);
    }
}

// One response with what it must select: the two slots that carry the wet word, the word for slot
// 58, and whether the high-cut word in slot 39 follows the resonance or stays 0.
struct ResponseCase {
    const char* name;
    uint16_t response;
    int pairSlotL, pairSlotR;
    int qLimit;
    bool highCut;
};

const ResponseCase kResponses[] = {
    {"TwoPole", 0, 49, 62, -3277, false}, {"ThreePole", 1, 50, 63, -3277, false},
    {"FourPole", 2, 51, 64, -3277, true}, {"HighPass", 3, 47, 60, 0, true},
    {"BandPass", 4, 48, 61, -3277, true}, {"Notch", 5, 46, 59, 0, true},
};

class DynamicFilterResponse : public testing::TestWithParam<ResponseCase> {};

TEST_P(DynamicFilterResponse, SelectsItsPairQLimitAndHighCut) {
    const ResponseCase& c = GetParam();
    DFlt f;
    // Resonance is written before set-up and chosen above 16 on purpose: tb_notch is 0 up to index
    // 16, so a lower value could not tell a response with a high cut from one without.
    f.r.rec.uprm[3] = 30;
    f.Init();
    const Words words = f.Change(0, c.response);
    const int wet = up_GetWetCoe(0, 100, 64, 2);
    // A change of response must write all twelve slots, the ten unselected ones with 0. A slot
    // left out would keep the pair of the previous response sounding, and here it would show up as
    // -99999.
    for (const int slot : {51, 64, 50, 63, 49, 62, 48, 61, 47, 60, 46, 59}) {
        EXPECT_EQ(DFlt::Sent(words, slot), slot == c.pairSlotL || slot == c.pairSlotR ? wet : 0) << slot;
    }
    EXPECT_EQ(DFlt::Sent(words, 75), 0);
    EXPECT_EQ(DFlt::Sent(words, 85), 0);
    // The fixture's mix value is 100, so the wet word is built from 100 and this one from 128 -
    // 100 = 28.
    EXPECT_EQ(DFlt::Sent(words, 52), up_GetWetCoe(0, 28, 64, 2));
    EXPECT_EQ(DFlt::Sent(words, 58), c.qLimit);
    EXPECT_EQ(DFlt::Sent(words, 66), tb_reso[30]);
    EXPECT_EQ(DFlt::Sent(words, 39), c.highCut ? tb_notch[30] : 0);
    // Below resonance 17 even the responses with a high cut send 0.
    EXPECT_EQ(DFlt::Sent(f.Change(3, 16), 39), 0);
}

INSTANTIATE_TEST_SUITE_P(Cases, DynamicFilterResponse, testing::ValuesIn(kResponses),
                         [](const testing::TestParamInfo<ResponseCase>& i) {
                             return std::string(i.param.name);
                         });

TEST(DynamicFilter, SystemConnectionTakesTheWholeWetSignal) {
    for (const uint8_t mode : {1, 2}) {
        DFlt f;
        f.r.rec.mode = mode;
        f.Init();
        const Words words = f.Change(9, 30);
        // In mode 1 the mix parameter is overridden: the wet words are built from 127 instead of
        // 30 and the complement from 128 - 127 = 1. In mode 2 the same two places use 30 and 98.
        // Slots 51 and 64 are the pair of response 2, the fixture's default.
        const int w = mode == 1 ? 127 : 30;
        EXPECT_EQ(f.r.rec.status, mode == 1 ? 1 : 0);
        EXPECT_EQ(DFlt::Sent(words, 51), up_GetWetCoe(0, w, 64, 2));
        EXPECT_EQ(DFlt::Sent(words, 65), up_GetWetCoe(0, 128 - w, 64, 2));
    }
}

TEST(DynamicFilter, EnvelopeScaleNeverGoesNegativeAndACurveMovesItToTheIgnoredSlot) {
    DFlt f;
    f.Init();
    f.r.rec.hprm[4] = 50;
    // Limits become words by truncation: 50 * 258.00787 = 12900.39 gives 12900. With hidden 3 at
    // 10, below hidden 4, the difference would be negative, so the scale is held at 0 while the
    // offset is still sent.
    const int offset = static_cast<int>(50 * 258.00787);
    const Words below = f.Change(3, 10, UP_ENTRY_HIDDEN);
    EXPECT_EQ(below, (Words{{56, 0}, {57, 0}, {29, offset}}));
    const Words above = f.Change(3, 100, UP_ENTRY_HIDDEN);
    // Each limit is truncated before the subtraction: 25800 - 12900 = 12900. The comparison covers
    // the order of the three sends as well as their values.
    const int d = static_cast<int>(100 * 258.00787) - offset;
    EXPECT_EQ(above, (Words{{56, 0}, {57, d}, {29, offset}}));
    EXPECT_TRUE(std::none_of(f.r.sends.begin(), f.r.sends.end(),
                             [](const Call& c) { return c.what == "SendBlockTbl"; }));
    // With a curve selected the same scale goes to slot 56 and slot 57 gets 0. Both are rewritten
    // on each change, so no scale is left behind in the slot that is no longer used.
    const Words curve = f.Change(2, 3, UP_ENTRY_HIDDEN);
    EXPECT_EQ(curve, (Words{{56, d}, {57, 0}, {29, offset}}));
    // The table upload has to sit between the two halts, after the coefficient words. Checking the
    // names by position catches a missing halt as well as a changed order.
    const std::vector<std::string> order = {"SendCoef", "SendCoef",     "SendCoef",
                                            "SendHalt", "SendBlockTbl", "SendHalt"};
    ASSERT_EQ(f.r.sends.size(), order.size());
    for (size_t k = 0; k < order.size(); ++k) {
        EXPECT_EQ(f.r.sends[k].what, order[k]) << k;
    }
    EXPECT_EQ(f.r.sends[4].b, 1025);
}

TEST(DynamicFilter, SensitivityGoesToAllFourSlotsAndFollowsTheDirectionsAdjustment) {
    DFlt f;
    f.Init();
    const Words up = f.Change(1, 100);
    ASSERT_EQ(up.size(), 4u);
    for (const int slot : {16, 17, 18, 19}) {
        EXPECT_EQ(DFlt::Sent(up, slot), up[0].second);
    }
    EXPECT_GT(up[0].second, 0);
    // Hidden 6 belongs to direction 1: changing it leaves direction 0's word as it was.
    EXPECT_EQ(DFlt::Sent(f.Change(6, 10, UP_ENTRY_HIDDEN), 16), up[0].second);
    // Hidden 5 is the adjustment of direction 0, the fixture's direction, so lowering it from 64
    // to 10 must lower the word.
    EXPECT_LT(DFlt::Sent(f.Change(5, 10, UP_ENTRY_HIDDEN), 16), up[0].second);
}

TEST(DynamicFilter, InitialisationSetsTheDirectionWithoutSilenceAndIsHeld) {
    DFlt f;
    // Entry is called directly instead of Init, because Init throws away the very calls examined
    // here.
    f.r.Entry(UP_ENTRY_SETUP, 0);
    EXPECT_EQ(f.r.rec.hold, 0);
    Words words;
    for (const Call& c : f.r.sends) {
        EXPECT_NE(c.what.find("/held"), std::string::npos) << c;
        if (c.what == "SendCoef/held") {
            words.emplace_back(static_cast<int>(c.a), static_cast<int>(c.b));
        }
    }
    EXPECT_EQ(f.r.sends.front(), (Call{"SendAdrs/held", 45, 0}));
    EXPECT_EQ(DFlt::Sent(words, 42), 32767);
    EXPECT_EQ(DFlt::Sent(words, 41), 0);
    // A change of direction while running first writes 0 to slot 68. Set-up must go straight to
    // 8192, so the whole sequence is searched and not just the last word.
    EXPECT_TRUE(std::none_of(words.begin(), words.end(),
                             [](const auto& w) { return w.first == 68 && w.second == 0; }));
    EXPECT_EQ(DFlt::Sent(words, 68), 8192);
    EXPECT_EQ(up_TimerGetStatus(&f.r.rec.timers[1]), 0);
    EXPECT_EQ(DFlt::Sent(words, 7), 4096);  // the feed at unity gain code 64, shifted once
    EXPECT_EQ(DFlt::Sent(words, 38), 30 * 129);
    EXPECT_EQ(DFlt::Sent(words, 30), 0);
}

TEST(DynamicFilter, ListAnswersItsRangesAndIds) {
    DFlt f;
    UP_PrmInfo_s info;
    u5m_DFltPrmInfo(&f.r.rec, 0, &info);
    ASSERT_EQ(info.count, 16);
    EXPECT_EQ(info.ids[3], 342);
    EXPECT_EQ(info.ids[10], 163);
    u5m_DFltPrmInfo(&f.r.rec, 1, &info);
    ASSERT_EQ(info.count, 7);
    EXPECT_EQ(info.ids[6], 271);
    // Any list other than 0 (user) and 1 (hidden) is answered with null ids, which a caller has to
    // check before indexing.
    u5m_DFltPrmInfo(&f.r.rec, 2, &info);
    EXPECT_EQ(info.ids, nullptr);
    EXPECT_EQ(u5m_DFltVarPrmInfo(&f.r.rec, UP_PRM_USER_MAX, 0), 5);
    EXPECT_EQ(u5m_DFltVarPrmInfo(&f.r.rec, UP_PRM_USER_MIN, 9), 1);
    EXPECT_EQ(u5m_DFltVarPrmInfo(&f.r.rec, UP_PRM_HIDDEN_MAX, 1), 88);
    EXPECT_EQ(u5m_DFltVarPrmInfo(&f.r.rec, UP_PRM_HIDDEN_MIN, 0), 52);
    EXPECT_EQ(u5m_DFltVarPrmInfo(&f.r.rec, UP_PRM_HIDDEN_MAX, 7), 0);
    EXPECT_EQ(u5m_DFltVarPrmInfo(&f.r.rec, 4, 0), 0);
    EXPECT_EQ(u5m_DFltTypInfo(&f.r.rec, 0), 0x6D00);
    EXPECT_EQ(u5m_DFltTypInfo(&f.r.rec, 1), 0);
    UP_ConstPrm c;
    u5m_DFltGetConstPrm(&f.r.rec, &c);
    EXPECT_EQ(c.coefCount, 25u);
    EXPECT_EQ(c.adrsCount, 0u);
    // Local type 1 is not one this list serves, so set-up must send nothing. No entry has run on
    // this record before, so the empty log speaks for this call alone.
    f.r.Select(&u5m_DFltList, 1, f.user, f.hidden);
    f.r.Entry(UP_ENTRY_SETUP, 0);
    EXPECT_TRUE(f.r.sends.empty());
}

// There is no expectation on the words: the test passes if no handler crashes or reads out of
// bounds with 65535 as each user and hidden value. Limits therefore have to be applied inside the
// handlers before a value indexes a table.
TEST(DynamicFilter, RawValuesOutsideTheLimitsStayInsideTheTables) {
    uint16_t wild[32];
    std::fill(std::begin(wild), std::end(wild), uint16_t{65535});
    RecordingRecord r;
    r.Select(&u5m_DFltList, 0, wild, wild);
    r.Entry(UP_ENTRY_SETUP, 0);
    for (int i = 0; i < 16; ++i) {
        r.Entry(UP_ENTRY_USER, i);
    }
    for (int i = 0; i < 7; ++i) {
        r.Entry(UP_ENTRY_HIDDEN, i);
    }
    // Timer 1 is detached before r, the local that holds it, goes out of scope.
    up_TimerDetach(&r.rec.timers[1]);
}

}  // namespace

namespace {

using heff::dmi::up::sef::BlockU5m;

// The factory's result is owned by the unique_ptr from the start. The sample rate is set here so
// that it is in place before a test selects a type.
std::unique_ptr<BlockU5m> MakeBlock() {
    std::unique_ptr<BlockU5m> block(static_cast<BlockU5m*>(heff::dmi::up_sef_u5m_Create(2, 0, 2)));
    block->SetSampleRate(44100.0f);
    return block;
}

// Processes in place in pieces of at most 128 frames, the last one shorter: 441 frames run as 128,
// 128, 128 and 57. The length comes from left, so right must be at least as long.
void Run(BlockU5m& block, std::vector<float>& left, std::vector<float>& right) {
    for (size_t done = 0; done < left.size(); done += 128) {
        const int n = static_cast<int>(std::min<size_t>(128, left.size() - done));
        float* io[2] = {left.data() + done, right.data() + done};
        block.Process(io, io, n);
    }
}

void Silence(BlockU5m& block, size_t frames) {
    std::vector<float> l(frames, 0.0f), r(frames, 0.0f);
    Run(block, l, r);
}

TEST(DynamicFilterBlock, DirectionChangeSilencesForOneTickThenCompletes) {
    auto block = MakeBlock();
    uint16_t u[32] = {2, 64, 30, 64, 20, 60, 0, 0, 0, 100, 0, 0, 14, 64, 34, 64};
    uint16_t h[32] = {64, 64, 0, 127, 0, 64, 64};
    block->SetType(83, u, h);
    Silence(*block, 8192);
    const int16_t* coef = block->rec.coef;
    ASSERT_EQ(coef[68], 8192);
    ASSERT_EQ(coef[42], 32767);
    // Copied by value, because coef points into the live record and changes under the test.
    const int16_t sensitivity = coef[16];
    // The handler itself only mutes: slots 68 and 71 drop to 0 at once, while the direction words
    // and the sensitivity keep their old values. Swapping them before the mute would make the jump
    // audible.
    block->SetUprm(7, 1);
    EXPECT_EQ(coef[68], 0);
    EXPECT_EQ(coef[71], 0);
    EXPECT_EQ(coef[42], 32767);
    EXPECT_EQ(coef[16], sensitivity);
    // 441 frames are 10 ms at 44100 Hz, enough for the one tick that swaps slots 41 and 42, sends
    // the new sensitivity and lifts the mute.
    Silence(*block, 441);
    EXPECT_EQ(coef[42], 0);
    EXPECT_EQ(coef[41], 32767);
    // Hidden 5 and 6 are both 64 here, so the word differs because of the direction itself and not
    // because of a different adjustment.
    EXPECT_NE(coef[16], sensitivity);
    EXPECT_EQ(coef[68], 8192);
    EXPECT_EQ(coef[71], 8192);
}

using veltrano::test::effects::Centroid;
using veltrano::test::effects::WhiteNoise;

/** The left output's centroid of white noise at `dbfs` RMS through base type 83, after settling. */
double CentroidAt(double dbfs, uint16_t direction, uint16_t curve = 0, uint16_t offset = 0) {
    auto block = MakeBlock();
    // Four-pole low-pass, sensitivity 100, offset 0, resonance 40, fast attack, moderate release, wet only,
    // flat EQ; the envelope scaled to a third, so that the frequency coefficient stays in the section's
    // stable range in either direction.
    uint16_t u[32] = {2, 100, 0, 40, 10, 40, 0, direction, 0, 127, 0, 0, 14, 64, 34, 64};
    // The offset is added to both limits, so the scale stays the same while the range moves:
    // offset 0 gives 10320 - 0, offset 10 gives 12900 - 2580, and both are 10320.
    uint16_t h[32] = {64, 64, curve, static_cast<uint16_t>(40 + offset), offset, 64, 64};
    block->SetType(83, u, h);
    Silence(*block, 8192);
    // Uniform noise of peak A has an RMS of A / sqrt(3), hence the factor. At -6 dB the peak is
    // about 0.87, still below full scale; at -30 dB it is about 0.055.
    const float amplitude = static_cast<float>(std::pow(10.0, dbfs / 20.0) * std::sqrt(3.0));
    std::vector<float> l = WhiteNoise(16384, 7, amplitude), r = l;
    Run(*block, l, r);
    double sum = 0.0;
    // The first 8192 samples are left out as settling time. The rest gives exactly four windows,
    // at 8192, 10240, 12288 and 14336; the divisor 4.0 below depends on that count and must change
    // with the noise length.
    for (size_t at = 8192; at + 2048 <= l.size(); at += 2048) {
        sum += Centroid(l.data() + at);
    }
    return sum / 4.0;
}

TEST(DynamicFilterSignal, CentreRisesWithTheLevelAndFallsWithDirectionOne) {
    const double quiet = CentroidAt(-30.0, 0);
    const double loud = CentroidAt(-6.0, 0);
    EXPECT_GT(loud, 1.3 * quiet) << quiet << " " << loud;
    // Lowering from the top, the control keeps an offset: at 0 the section would stop passing anything.
    const double quietDown = CentroidAt(-30.0, 1, 0, 10);
    const double loudDown = CentroidAt(-6.0, 1, 0, 10);
    EXPECT_LT(loudDown * 1.3, quietDown) << quietDown << " " << loudDown;
}

TEST(DynamicFilterSignal, ACurveTableLeavesTheFilterDeafToTheLevel) {
    // The chosen curve goes to the block table, which the kernel does not read, and the scale word
    // becomes 0: only the offset reaches the control.
    const double quiet = CentroidAt(-30.0, 0, 3, 20);
    const double loud = CentroidAt(-6.0, 0, 3, 20);
    // A ratio near 1 would say little if the filter passed next to nothing, so the centroid is
    // first required to lie above 100 Hz.
    EXPECT_GT(quiet, 100.0);
    EXPECT_NEAR(loud / quiet, 1.0, 0.05) << quiet << " " << loud;
}

}  // namespace
