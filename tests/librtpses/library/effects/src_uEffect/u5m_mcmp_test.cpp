/*
 * Checks a three-band compressor at three depths: the words its parameters turn into, the block
 * that times those words, and the sound of the kernel that runs on them. Word tests fill a record,
 * change one parameter and compare the recorded sends with values worked out from the lookup
 * tables. A preset change on a running effect mutes the band gains first and lands four timer
 * ticks later, so those tests have to drive the ticks. Kernel tests load a record's words into a
 * real kernel, let its level ramps settle on silence and only then measure.
 */
#include "u5m_mcmp.h"

#include "u5m_family_fixture.h"
#include "u5m_levels.h"
#include "u5m_lists.h"

#include <EffectsTestSupport.h>
#include <up_cnv.h>
#include <up_filter_design.h>
#include <up_sef_u5m_mcmp.h>
#include <up_timer.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

namespace {

using veltrano::test::effects::Call;
using veltrano::test::effects::FamilyWords;
using veltrano::test::effects::RecordingRecord;
using veltrano::test::effects::Words;
using namespace veltrano::test::effects::levels;

// Two gain slots per band, 74 and 77 for band 1, 75 and 78 for band 2, 76 and 79 for band 3, in
// the order the mute sends them. The deferred-change test compares by position, so the order
// matters.
constexpr uint16_t kBandGainSlots[6] = {74, 77, 75, 78, 76, 79};

/** The preset forms' row: preset `row`, no offsets; hidden trim and detector level at 0 dB, not bypassed. */
FamilyWords Preset(uint8_t localType, uint16_t row) {
    return FamilyWords(&u5m_MCmpList, localType, {row, 64, 64, 64, 64, 64, 64, 64}, {64, 64, 0});
}

/** The full edit form: each band {attack, release, threshold, ratio, gain}, then the crossover. */
struct Band {
    uint16_t attack, release, threshold, ratio, gain;
};
// Lays the bands out as local type 1 reads them: band k, counted from 0, starts at parameter 5k,
// so band 3's threshold is P12, and P15 is the crossover. Values are written raw, so a test can
// pass one that is out of range.
struct FullEdit : FamilyWords {
    FullEdit(Band b1, Band b2, Band b3, uint16_t crossover) : FamilyWords(&u5m_MCmpList, 1, {}, {64, 64, 0}) {
        const Band bands[3] = {b1, b2, b3};
        for (int k = 0; k < 3; ++k) {
            const uint16_t v[5] = {bands[k].attack, bands[k].release, bands[k].threshold, bands[k].ratio,
                                   bands[k].gain};
            std::copy(v, v + 5, r.rec.uprm + 5 * k);
        }
        r.rec.uprm[15] = crossover;
    }
};

/** Ticks the process-wide timer list `n` times. */
void Tick(int n) {
    for (int k = 0; k < n; ++k) {
        up_TimerSystem();
    }
}

// Turns a gain index into the word sent, with 2048 for 1.0. Index 37 gives 2048, index 55 (+18 dB,
// a factor of about 7.943) gives 16267, and index 0 gives 0, which mutes. The cut is toward zero,
// not to the nearest, and the exact matches depend on it.
int16_t GainWord(int g) {
    return static_cast<int16_t>(std::trunc(up_tPowComp[g] * 2048.0f));
}

// Uses 16384 for 1.0, eight times the scale of the gain words: up_tDcf[0], 0.0028454592, becomes
// 46.6 and is cut to 46.
int16_t CrossoverWord(float k) {
    return static_cast<int16_t>(std::trunc(k * 16384.0f));
}

TEST(MCmpTables, LimitsIdsTypeNumbersAndConstants) {
    struct Cell {
        uint8_t type;
        int what;
        int index;
        uint16_t expected;
    };
    // Besides real limits, the list asks for index 16 and -1, type 4 and kind 4, and these must
    // answer 0 instead of reading outside the tables. An index that a layout leaves unused, such
    // as P9 of type 0, answers 0 too.
    const Cell cells[] = {
        {0, UP_PRM_USER_MAX, 0, 12},   {3, UP_PRM_USER_MAX, 0, 22},  {0, UP_PRM_USER_MIN, 1, 32},
        {0, UP_PRM_USER_MAX, 1, 96},   {0, UP_PRM_USER_MIN, 4, 1},   {0, UP_PRM_USER_MAX, 9, 0},
        {1, UP_PRM_USER_MAX, 5, 29},   {1, UP_PRM_USER_MAX, 11, 23}, {1, UP_PRM_USER_MIN, 12, 73},
        {1, UP_PRM_USER_MAX, 13, 7},   {1, UP_PRM_USER_MAX, 14, 55}, {1, UP_PRM_USER_MAX, 15, 89},
        {2, UP_PRM_USER_MAX, 12, 124}, {2, UP_PRM_USER_MAX, 14, 23}, {2, UP_PRM_USER_MAX, 15, 0},
        {3, UP_PRM_USER_MIN, 5, 57},   {3, UP_PRM_USER_MAX, 7, 84},  {0, UP_PRM_HIDDEN_MAX, 0, 76},
        {0, UP_PRM_HIDDEN_MIN, 1, 46}, {0, UP_PRM_HIDDEN_MAX, 2, 1}, {0, UP_PRM_HIDDEN_MAX, 6, 0},
        {0, UP_PRM_USER_MAX, 16, 0},   {4, UP_PRM_USER_MAX, 0, 0},   {0, 4, 0, 0},
        {0, UP_PRM_USER_MAX, -1, 0},
    };
    for (const Cell& c : cells) {
        FamilyWords f = Preset(0, 0);
        f.r.rec.localType = c.type;
        EXPECT_EQ(u5m_MCmpVarPrmInfo(&f.r.rec, c.what, c.index), c.expected)
            << int{c.type} << " " << c.what << " " << c.index;
    }
    FamilyWords f = Preset(0, 0);
    EXPECT_EQ(u5m_MCmpTypInfo(&f.r.rec, 0), 0x6900);
    EXPECT_EQ(u5m_MCmpTypInfo(&f.r.rec, 1), 0);
    UP_PrmInfo_s user, hidden, other;
    f.r.rec.localType = 2;
    u5m_MCmpPrmInfo(&f.r.rec, 0, &user);
    ASSERT_EQ(user.count, 16);
    EXPECT_EQ(user.ids[12], 579);
    EXPECT_EQ(user.ids[14], 66);
    u5m_MCmpPrmInfo(&f.r.rec, 1, &hidden);
    ASSERT_EQ(hidden.count, 6);
    EXPECT_EQ(hidden.ids[2], 307);
    EXPECT_EQ(hidden.ids[3], 163);
    u5m_MCmpPrmInfo(&f.r.rec, 2, &other);
    EXPECT_EQ(other.ids, nullptr);
    UP_ConstPrm constants;
    // The call gets no record, so the constant set must not depend on the local type or anything
    // else a record holds.
    u5m_MCmpGetConstPrm(nullptr, &constants);
    EXPECT_EQ(constants.coefCount, 37u);
    EXPECT_EQ(constants.adrsCount, 6u);
}

TEST(MCmpTables, ConversionTablesMeetTheirLandmarksAndStayInRange) {
    // Index 0 is a true zero and not just a low level, since a muted band relies on it. From 13
    // (-24 dB) to 55 (+18 dB), 42 steps cover 42 dB, an average of 1 dB each.
    EXPECT_EQ(up_tPowComp[0], 0.0f);
    EXPECT_EQ(up_tPowComp[37], 1.0f);
    EXPECT_NEAR(20.0 * std::log10(up_tPowComp[1]), -60.0, 1e-4);
    EXPECT_NEAR(20.0 * std::log10(up_tPowComp[13]), -24.0, 1e-4);
    EXPECT_NEAR(20.0 * std::log10(up_tPowComp[55]), 18.0, 1e-4);
    EXPECT_FLOAT_EQ(up_tDcf[0], 0.0028454592f);
    EXPECT_FLOAT_EQ(up_tDcf[60], 0.82581776f);
    EXPECT_FLOAT_EQ(up_tDcf2[0], 0.0022555417f);
    EXPECT_FLOAT_EQ(up_tDcf2[124], 0.82569468f);
    EXPECT_TRUE(std::is_sorted(std::begin(up_tDcf), std::end(up_tDcf)));
    EXPECT_TRUE(std::is_sorted(std::begin(up_tDcf2), std::end(up_tDcf2)));
    // A row is a pair of indices into up_tDcf, low crossover first. Row 57 is {22, 50}, which the
    // crossover test below follows through to the words.
    EXPECT_EQ(up_tDivideFrq[0][0], 4);
    EXPECT_EQ(up_tDivideFrq[0][1], 36);
    EXPECT_EQ(up_tDivideFrq[89][0], 30);
    EXPECT_EQ(up_tDivideFrq[89][1], 54);
    EXPECT_EQ(up_tDivideFrq[57][0], 22);
    EXPECT_EQ(up_tDivideFrq[57][1], 50);
    // Every preset row's values stay inside the tables they index.
    for (const auto& row : up_tMcmpType) {
        for (int b = 0; b < 3; ++b) {
            EXPECT_TRUE(row[5 * b] >= 0 && row[5 * b] <= 29);
            EXPECT_TRUE(row[5 * b + 1] >= 0 && row[5 * b + 1] <= 23);
            // Thresholds start at 73, and 73 is subtracted before up_tb_coth is read: 73 to 121
            // become entries 0 to 48.
            EXPECT_TRUE(row[5 * b + 2] >= 73 && row[5 * b + 2] <= 121);
            EXPECT_TRUE(row[5 * b + 3] >= 0 && row[5 * b + 3] <= 7);
            EXPECT_TRUE(row[5 * b + 4] >= 0 && row[5 * b + 4] <= 55);
        }
        EXPECT_TRUE(row[15] >= 0 && row[15] <= 89);
    }
}

TEST(MCmpWords, SetupIsHeldAndSendsTheFixedWordsThenTheType) {
    for (const uint8_t type : {0, 1, 2, 3}) {
        FamilyWords f(&u5m_MCmpList, type, {4, 64, 64, 64, 64, 64, 64, 64}, {64, 64, 0});
        f.r.Entry(UP_ENTRY_SETUP, 0);
        const Words w = f.Sends();
        EXPECT_EQ(FamilyWords::Sent(w, 94), 1428) << int{type};
        EXPECT_EQ(FamilyWords::Sent(w, 95), 1428);
        EXPECT_EQ(FamilyWords::Sent(w, 65), 8);
        int16_t highPass[5] = {};
        up_SetIIR(44100, 1, 1, 1, 1, 0, 64, 7, highPass);
        EXPECT_EQ(FamilyWords::Sent(w, 7), highPass[0]);
        EXPECT_EQ(FamilyWords::Sent(w, 2), highPass[2]);
        for (const uint16_t slot : kBandGainSlots) {
            EXPECT_NE(FamilyWords::Sent(w, slot), veltrano::test::effects::kNotSent)
                << int{type} << " " << slot;
        }
        for (const uint16_t slot : {56, 60, 67, 70, 27, 39, 49, 28, 42, 50, 14, 18}) {
            EXPECT_NE(FamilyWords::Sent(w, slot), veltrano::test::effects::kNotSent)
                << int{type} << " " << slot;
        }
        EXPECT_EQ(f.r.rec.hold, 0);
        EXPECT_EQ(f.r.rec.displayData, &u5m_MCmpGetGainReductionData);
        EXPECT_EQ(up_TimerGetStatus(&f.r.rec.timers[1]), 0) << "initialisation applies the row at once";
    }
}

TEST(MCmpWords, DetectorLevelIndexFollowsTrimLevelAndMode) {
    struct Row {
        uint16_t h1;
        uint8_t level, mode, config;
        int index;
        float scale;
    };
    // With trim 64, level 64 and mode 2 the index is 24. The trim moves it one step a unit: 65535
    // is first held at 82, and 24 + 82 - 64 = 42. Mode 1 adds 3, and config 1 halves the scale but
    // leaves the index alone. The rows with levels 40 and 127 push the index to its limits, 0 and
    // 48.
    const Row rows[] = {
        {64, 64, 2, 0, 24, 2048.0f}, {64, 64, 1, 0, 27, 2048.0f},  {64, 64, 2, 1, 24, 1024.0f},
        {46, 40, 2, 0, 0, 2048.0f},  {82, 127, 2, 0, 48, 2048.0f}, {65535, 64, 2, 0, 42, 2048.0f},
    };
    for (const Row& r : rows) {
        FamilyWords f(&u5m_MCmpList, 0, {0, 64, 64, 64, 64}, {64, r.h1, 0}, r.config);
        f.r.rec.level = r.level;
        f.r.rec.mode = r.mode;
        const Words w = f.Change(1, r.h1, UP_ENTRY_HIDDEN);
        const auto expected =
            static_cast<int16_t>(std::trunc(up_tPowFil[static_cast<size_t>(r.index)] * r.scale));
        ASSERT_EQ(w.size(), 6u);
        for (const auto& [slot, word] : w) {
            EXPECT_EQ(word, expected) << r.h1 << " " << int{r.level} << " slot " << slot;
        }
    }
}

TEST(MCmpWords, BypassSendsDryOnlyAndOtherwiseTheTrimmedWet) {
    FamilyWords f = Preset(0, 0);
    const Words dry = f.Change(2, 1, UP_ENTRY_HIDDEN);
    // Level 64 is the neutral setting, so bypass passes the input at unity on the dry slots 82 and
    // 86 while the wet slots 81 and 85 go to 0.
    const int16_t unity = up_GetLvlCoe(64, 2);
    EXPECT_EQ(dry, (Words{{82, unity}, {86, unity}, {81, 0}, {85, 0}}));
    // The trim goes into the record with no event of its own, so leaving bypass has to read it
    // afresh. The product is cut to an integer only after the up_tVol factor is applied.
    f.r.rec.hprm[0] = 70;
    const Words wet = f.Change(2, 0, UP_ENTRY_HIDDEN);
    const auto w = static_cast<int16_t>(std::trunc(static_cast<float>(up_GetLvlCoe(70, 2)) * up_tVol[96]));
    EXPECT_EQ(wet, (Words{{82, 0}, {86, 0}, {81, w}, {85, w}}));
}

TEST(MCmpWords, ThresholdAndGainOffsetsClampToTheirTables) {
    // Row 0's thresholds are 96, 90, 90 and gains 40, 39, 39.
    FamilyWords f = Preset(0, 0);
    f.Init();
    // Offsets count from 64. At 96 the thresholds 96 and 90 rise to 128 and 122 and are held at
    // 121; at 32 they fall to 64 and 58 and are held at 73; at 70 they become 102, 96 and 96 and
    // no limit is reached.
    Words w = f.Change(1, 96);
    EXPECT_EQ(w, (Words{{28, up_tb_coth[121 - 73]}, {42, up_tb_coth[121 - 73]}, {50, up_tb_coth[121 - 73]}}));
    w = f.Change(1, 32);
    EXPECT_EQ(w, (Words{{28, up_tb_coth[73 - 73]}, {42, up_tb_coth[0]}, {50, up_tb_coth[0]}}));
    w = f.Change(1, 70);
    EXPECT_EQ(w, (Words{{28, up_tb_coth[102 - 73]}, {42, up_tb_coth[96 - 73]}, {50, up_tb_coth[96 - 73]}}));
    // P2, P3 and P4 each move one band's gain: 40 + 63 is held at 55 for band 1, and 39 - 63 is
    // held at 0, which mutes band 3.
    w = f.Change(2, 127);
    EXPECT_EQ(w, (Words{{74, GainWord(55)}, {77, GainWord(55)}}));
    w = f.Change(4, 1);
    EXPECT_EQ(w, (Words{{76, GainWord(0)}, {79, GainWord(0)}}));
    w = f.Change(3, 65535);  // a raw value past the limit is held at 127 first
    EXPECT_EQ(w, (Words{{75, GainWord(55)}, {78, GainWord(55)}}));
}

TEST(MCmpWords, OffsetFormClampsAttackReleaseAndRatio) {
    struct Row {
        uint16_t preset, ratio, attack, release;
        int a[3], r[3], k[3];
    };
    // Row 12: attacks 23, 18, 17; releases 2, 1, 2; ratios 3, 3, 3. Row 15: 16, 14, 9; 9, 4, 2; 4, 4, 4.
    const Row rows[] = {
        {12, 64, 64, 64, {23, 18, 17}, {2, 1, 2}, {3, 3, 3}},
        {12, 71, 84, 44, {29, 29, 29}, {0, 0, 0}, {7, 7, 7}},
        {12, 57, 44, 84, {3, 0, 0}, {22, 21, 22}, {0, 0, 0}},
        {15, 66, 70, 80, {22, 20, 15}, {23, 20, 18}, {6, 6, 6}},
    };
    // Each offset is added to the row's value and the sum is held to the table. Row 12's ratio 3 +
    // 7 gives 7, its attack 23 + 20 gives 29 and its release 2 - 20 gives 0. In the last case
    // release 9 + 16 = 25 is held at 23, while 4 + 16 and 2 + 16 pass.
    for (const Row& row : rows) {
        FamilyWords f(&u5m_MCmpList, 3, {row.preset, 64, 64, 64, 64, row.ratio, row.attack, row.release},
                      {64, 64, 0});
        f.r.Entry(UP_ENTRY_SETUP, 0);
        const Words w = f.Sends();
        const Words a = f.Sends("SendAdrs");
        const uint16_t attack[3] = {27, 39, 49}, release[3] = {24, 37, 45}, address[3] = {33, 51, 57};
        for (int b = 0; b < 3; ++b) {
            EXPECT_EQ(FamilyWords::Sent(w, attack[b]), up_tAttack_new[row.a[b]])
                << row.preset << " band " << b;
            EXPECT_EQ(FamilyWords::Sent(w, release[b]), up_tRelease_new[row.r[b]])
                << row.preset << " band " << b;
            EXPECT_EQ(FamilyWords::Sent(a, address[b]), up_SetCmpRatio(row.k[b]))
                << row.preset << " band " << b;
            EXPECT_EQ(FamilyWords::Sent(a, address[b] + 3), up_SetCmpRatio(row.k[b]));
        }
    }
}

TEST(MCmpWords, AttackAndReleaseWordsTakeTheRatesClass) {
    FullEdit f({7, 5, 100, 3, 37}, {}, {}, 0);
    f.r.rec.sampleRate = 48000;
    f.Init();
    // The tables hold 30 attacks and 24 releases per rate class, 44.1 kHz first: at 48 kHz attack
    // 7 is entry 37 and release 5 is entry 29.
    EXPECT_EQ(f.Change(0, 7), (Words{{27, up_tAttack_new[30 + 7]}}));
    EXPECT_EQ(f.Change(1, 5), (Words{{24, up_tRelease_new[24 + 5]}}));
    // The rate changes in the record without a new Init, so the words must follow the rate at the
    // time of each change. Release 999 is held at 23, the last entry of this class, and does not
    // run on into the next one.
    f.r.rec.sampleRate = 44100;
    EXPECT_EQ(f.Change(10, 29), (Words{{49, up_tAttack_new[29]}}));
    EXPECT_EQ(f.Change(11, 999), (Words{{45, up_tRelease_new[23]}}));
}

TEST(MCmpWords, CrossoversFromTheDividedPairAndTheCompactForm) {
    FullEdit full({}, {}, {}, 0);
    full.Init();
    EXPECT_EQ(full.Change(15, 57), (Words{{56, CrossoverWord(up_tDcf[22])},
                                          {60, CrossoverWord(up_tDcf[22])},
                                          {67, CrossoverWord(up_tDcf[50])},
                                          {70, CrossoverWord(up_tDcf[50])}}));
    FamilyWords compact(&u5m_MCmpList, 2, {}, {64, 64, 0});
    compact.r.rec.uprm[12] = 40;
    compact.r.rec.uprm[13] = 90;
    compact.Init();
    Words w = compact.Change(13, 90);
    EXPECT_EQ(FamilyWords::Sent(w, 56), CrossoverWord(up_tDcf2[40]));
    EXPECT_EQ(FamilyWords::Sent(w, 67), CrossoverWord(up_tDcf2[90]));
    // A high crossover not above the low one empties the middle band: both take the low word.
    for (const uint16_t high : {40, 12}) {
        // With 40 the two words agree by themselves. With 12 the high word would fall below the
        // low one, so it is raised to index 40.
        w = compact.Change(13, high);
        EXPECT_EQ(FamilyWords::Sent(w, 67), CrossoverWord(up_tDcf2[40])) << high;
        EXPECT_EQ(FamilyWords::Sent(w, 70), CrossoverWord(up_tDcf2[40])) << high;
        EXPECT_EQ(FamilyWords::Sent(w, 60), CrossoverWord(up_tDcf2[40])) << high;
    }
    // The shared release goes to all three bands.
    w = compact.Change(14, 6);
    EXPECT_EQ(w, (Words{{24, up_tRelease_new[6]}, {37, up_tRelease_new[6]}, {45, up_tRelease_new[6]}}));
}

TEST(MCmpDeferred, APresetChangeWhileRunningMutesTheBandsAndAppliesTheRowFourTicksLater) {
    FamilyWords f = Preset(0, 0);
    f.Init();
    // Six zeros are the whole answer to the change: nothing of row 7 may go out while the bands
    // can still sound with row 0's settings.
    Words w = f.Change(0, 7);
    ASSERT_EQ(w.size(), 6u);
    for (int k = 0; k < 6; ++k) {
        EXPECT_EQ(w[static_cast<size_t>(k)], std::make_pair(int{kBandGainSlots[k]}, int64_t{0}));
    }
    EXPECT_EQ(up_TimerGetStatus(&f.r.rec.timers[1]), UP_TIMER_ATTACHED);
    f.r.sends.clear();
    Tick(3);
    EXPECT_TRUE(f.r.sends.empty()) << "the old row stays muted for four ticks";
    Tick(1);
    // The row's values go through the same tables as direct edits: threshold 89 is entry 16 of
    // up_tb_coth. The timer is detached afterwards, so the row lands once.
    w = f.Sends();
    // Row 7: attacks 0, 0, 0; thresholds 90, 89, 90; gains 43, 43, 42; crossover 66 = {24, 48}.
    EXPECT_EQ(FamilyWords::Sent(w, 27), up_tAttack_new[0]);
    EXPECT_EQ(FamilyWords::Sent(w, 42), up_tb_coth[89 - 73]);
    EXPECT_EQ(FamilyWords::Sent(w, 76), GainWord(42));
    EXPECT_EQ(FamilyWords::Sent(w, 56), CrossoverWord(up_tDcf[24]));
    EXPECT_EQ(FamilyWords::Sent(w, 67), CrossoverWord(up_tDcf[48]));
    EXPECT_EQ(up_TimerGetStatus(&f.r.rec.timers[1]), 0);
    // The offset form's ratio, attack and release offsets take the same path.
    FamilyWords o = Preset(3, 0);
    o.Init();
    for (const int index : {5, 6, 7}) {
        w = o.Change(index, 60);
        EXPECT_EQ(w.size(), 6u) << index;
        EXPECT_EQ(up_TimerGetStatus(&o.r.rec.timers[1]), UP_TIMER_ATTACHED) << index;
    }
    // The last pass of the loop left the timer armed. Unless it is detached here, the status check
    // below could not show that P1 leaves it alone.
    up_TimerDetach(&o.r.rec.timers[1]);
    // Other parameters act at once and never arm the timer.
    w = o.Change(1, 64);
    EXPECT_EQ(w.size(), 3u);
    EXPECT_EQ(up_TimerGetStatus(&o.r.rec.timers[1]), 0);
}

TEST(MCmpWords, WildRawValuesNeverIndexPastTheTables) {
    for (uint8_t type = 0; type < U5M_MCMP_TYPES; ++type) {
        veltrano::test::effects::RunWildValues(&u5m_MCmpList, type, 16, 6);
    }
    // A local type past the family's does nothing.
    FamilyWords f = Preset(0, 0);
    f.r.rec.localType = 4;
    f.r.Entry(UP_ENTRY_SETUP, 0);
    EXPECT_TRUE(f.r.sends.empty());
}

TEST(MCmpWords, GainReductionDataReadsTheFiveItemsUpperHalves) {
    FamilyWords f = Preset(0, 0);
    // The reading sits in the upper 16 bits and the lower ones are all set, so any use of the
    // lower half shows: item 51 has 5100 on top and must come out as exactly 5100.
    f.r.rec.ReadValue = [](UP_CBlock_s*, uint16_t item) { return (uint32_t{item} * 100u) << 16 | 0xFFFFu; };
    uint16_t out[5] = {};
    u5m_MCmpGetGainReductionData(&f.r.rec, out);
    EXPECT_EQ(out[0], 5100);
    EXPECT_EQ(out[1], 5800);
    EXPECT_EQ(out[2], 6400);
    EXPECT_EQ(out[3], 9400);
    EXPECT_EQ(out[4], 9500);
    // With no reader the outputs must be overwritten with 0. The array still holds the values of
    // the first call, so stale numbers would show.
    f.r.rec.ReadValue = nullptr;
    u5m_MCmpGetGainReductionData(&f.r.rec, out);
    EXPECT_EQ(out[0], 0);
    EXPECT_EQ(out[4], 0);
}

// The local types without a base type row run through a block with their words, and a preset change in
// the offset form mutes the bands at once and lands on the block's own timer four ticks (40 ms) later.
TEST(MCmpBlock, TheEditFormsRunThroughTheBlockAndAPresetChangeLandsOnItsTimer) {
    using veltrano::test::effects::RecordingBlock;
    // One array serves three layouts. Type 3 takes 5 as the preset row and 64 as neutral offsets;
    // type 1 reads P12 and P14 as band 3's threshold and gain; type 2 reads P12 and P13 as
    // crossovers and P14 as the shared release.
    uint16_t u[32] = {5, 64, 64, 64, 64, 64, 64, 64, 40, 60, 10, 2, 80, 90, 3, 45};
    uint16_t h[32] = {64, 64, 0};
    for (const uint8_t type : {1, 2, 3}) {
        RecordingBlock block;
        block.SetTypeAs(116, &u5m_MCmpList, type, u, h);
        block.Settle();
        EXPECT_NE(block.coefRegs[74], 0) << int{type};
        EXPECT_NE(block.coefRegs[79], 0) << int{type};
        EXPECT_NE(block.coefRegs[67], 0) << int{type};
        EXPECT_EQ(block.rec.displayData, &u5m_MCmpGetGainReductionData) << int{type};
    }
    RecordingBlock block;
    block.SetTypeAs(116, &u5m_MCmpList, 3, u, h);
    block.Settle();
    // Row 5: band 1 gain 42; row 7: 43.
    ASSERT_EQ(block.coefRegs[74], GainWord(42));
    block.SetUprm(0, 7);
    EXPECT_EQ(block.coefRegs[74], 0);
    EXPECT_EQ(block.coefRegs[79], 0);
    // Silence is processed only to move the block's clock on. The bound of 44100 frames ends the
    // loop after a second if the row does not land, and the checks below then fail.
    std::vector<float> quiet(64, 0.0f);
    float* io[2] = {quiet.data(), quiet.data()};
    int frames = 0;
    while (block.coefRegs[74] == 0 && frames < 44100) {
        block.Process(io, io, 64);
        frames += 64;
    }
    EXPECT_EQ(block.coefRegs[74], GainWord(43));
    // One tick is 441 frames at 44.1 kHz. The change can fall anywhere between two ticks, so the
    // fourth comes at least 1323 frames later; the limit of 2205 leaves room for the steps of 64.
    EXPECT_GE(frames, 3 * 441) << "not before the fourth tick";
    EXPECT_LE(frames, 5 * 441);
}

// ---- Signals through the real kernel ----

struct MCmpKernel {
    explicit MCmpKernel(const RecordingRecord& r, float rate = 44100.0f) : kernel(harness.Scratch()) {
        kernel.SetSampleRate(rate);
        kernel.Reset();
        veltrano::test::effects::LoadWords(kernel, u5m_MCmpGetConstPrm, r);
        // The level ramps start from 0: let them reach their targets.
        Run(std::vector<float>(1024, 0.0f));
    }
    void Run(const std::vector<float>& x) { harness.Run(kernel, x, x, left, right); }

    // Has to stay above kernel: members are built in the order they are declared, and kernel is
    // constructed with scratch memory from the harness.
    veltrano::test::effects::KernelHarness harness;
    heff::dmi::up::sef::McdU5mMCmp kernel;
    std::vector<float> left, right;
};

/** Flat bands: ratio 0 (no compression), 0 dB make-up. */
constexpr Band kFlat{0, 0, 121, 0, 37};

// Sums the impulse response against one complex exponential, so f need not fall on an FFT bin. The
// rate is fixed at 44100, and a response of zero gives minus infinity.
double ResponseDb(const std::vector<float>& h, double f) {
    std::complex<double> sum = 0.0;
    for (size_t i = 0; i < h.size(); ++i) {
        sum +=
            static_cast<double>(h[i]) * std::polar(1.0, -2.0 * M_PI * f * static_cast<double>(i) / 44100.0);
    }
    return 20.0 * std::log10(std::abs(sum));
}

TEST(MCmpSignals, TheBandsSumFlatAndEachBandKeepsItsRange) {
    const double a = 0.001;  // small enough that the output saturation stays linear
    std::vector<float> impulse(8192, 0.0f);
    impulse[0] = static_cast<float>(a);
    FullEdit f(kFlat, kFlat, kFlat, 80);
    f.r.Entry(UP_ENTRY_SETUP, 0);
    MCmpKernel k(f.r);
    k.Run(impulse);
    for (float& y : k.left) {
        y = static_cast<float>(y / a);
    }
    const double reference = ResponseDb(k.left, 1000.0);
    double worst = 0.0;
    for (double fr = 100.0; fr <= 20000.0; fr *= 1.1) {
        worst = std::max(worst, std::fabs(ResponseDb(k.left, fr) - reference));
    }
    EXPECT_LT(worst, 0.2);
    // Each band alone: band 1 keeps the lows, band 3 the highs.
    struct Alone {
        int band;
        double low, high;
    };
    for (const Alone& alone : {Alone{0, 100.0, 10000.0}, Alone{2, 10000.0, 100.0}}) {
        Band b[3] = {kFlat, kFlat, kFlat};
        for (int j = 0; j < 3; ++j) {
            if (j != alone.band) {
                // Gain index 0 mutes the other two bands. The output is not divided by the impulse
                // height afterwards, because that factor cancels in the difference of two levels.
                b[j].gain = 0;
            }
        }
        FullEdit g(b[0], b[1], b[2], 80);
        g.r.Entry(UP_ENTRY_SETUP, 0);
        MCmpKernel m(g.r);
        m.Run(impulse);
        EXPECT_GT(ResponseDb(m.left, alone.low) - ResponseDb(m.left, alone.high), 20.0) << alone.band;
    }
}

/** The left output's level of `frequency` for a tone pair (100 Hz loud, 5 kHz quiet) after 0.5 s. */
struct Levels {
    double low, high;
};
Levels TonePair(const RecordingRecord& r) {
    // A new kernel for each call keeps one case's detector state out of the next. The measured
    // half second holds 50 whole cycles of 100 Hz and 2500 of 5 kHz, so neither tone is cut
    // mid-cycle.
    MCmpKernel k(r);
    k.Run(Tones(44100, {{100.0, -20.0}, {5000.0, -50.0}}));
    return {Db(PartRms(k.left, 22050, 22050, 100.0)), Db(PartRms(k.left, 22050, 22050, 5000.0))};
}

TEST(MCmpSignals, TheLowBandsReductionFollowsItsThresholdAndRatioAndSparesAQuietHighTone) {
    FullEdit flat(kFlat, kFlat, kFlat, 80);
    flat.r.Entry(UP_ENTRY_SETUP, 0);
    const Levels open = TonePair(flat.r);
    double last = 0.0;
    for (const uint16_t ratio : {1, 3, 7}) {
        FullEdit f({10, 5, 85, ratio, 37}, kFlat, kFlat, 80);
        f.r.Entry(UP_ENTRY_SETUP, 0);
        const Levels l = TonePair(f.r);
        // Make-up is 0 dB in both runs, so the whole fall of the low tone is gain reduction.
        const double reduction = open.low - l.low;
        EXPECT_GT(reduction, last + 0.5) << "ratio " << ratio;
        EXPECT_NEAR(l.high, open.high, 1.0) << "ratio " << ratio;
        last = reduction;
    }
    // A lower threshold word reduces more; the highest leaves this tone alone.
    last = -1.0;
    // The start value of -1 lets the 0 dB expected at 121 pass, as it only has to beat -0.6. After
    // that each lower threshold must add more than 0.4 dB.
    for (const uint16_t threshold : {121, 97, 85, 73}) {
        FullEdit f({10, 5, threshold, 7, 37}, kFlat, kFlat, 80);
        f.r.Entry(UP_ENTRY_SETUP, 0);
        const double reduction = open.low - TonePair(f.r).low;
        EXPECT_GT(reduction, last + 0.4) << "threshold " << threshold;
        if (threshold == 121) {
            EXPECT_NEAR(reduction, 0.0, 0.1);
        }
        last = reduction;
    }
}

/** The left output's level of `frequency` for the sum of `tones` through base type 116, after half a second:
 *  preset row 1 (only the low band compresses), its threshold at the lowest and its make-up at 0 dB, which
 *  keeps the output saturation from modulating the quiet tone. */
double Through116(std::initializer_list<std::pair<double, double>> tones, double frequency) {
    uint16_t user[32] = {1, 55, 56, 64, 64};
    uint16_t hidden[32] = {64, 64, 0};
    auto block = veltrano::test::effects::SettledBlock(116, user, hidden);
    std::vector<float> left = Tones(44100, tones), right = left;
    veltrano::test::effects::RunBlock(*block, left, right);
    return Db(PartRms(left, 22050, 22050, frequency));
}

TEST(MCmpSignals, ThePresetUnderALoudLowToneReducesTheLowBandAndKeepsAQuietHighOne) {
    // Adding back the input level turns an output level into a gain: 50 for the -50 dB tone, 20
    // for the -20 dB one. Without compression the two gains would match.
    const double quietGain = Through116({{100.0, -50.0}}, 100.0) + 50.0;
    const double loudGain = Through116({{100.0, -20.0}, {5050.0, -50.0}}, 100.0) + 20.0;
    EXPECT_GT(quietGain - loudGain, 3.0) << "the loud low tone is compressed";
    // 5050 Hz rather than 5 kHz: the compressed low tone's harmonics fall on every multiple of 100 Hz.
    const double highAlone = Through116({{5050.0, -50.0}}, 5050.0);
    const double highBeside = Through116({{100.0, -20.0}, {5050.0, -50.0}}, 5050.0);
    EXPECT_NEAR(highBeside, highAlone, 1.0);
}

TEST(MCmpKernel, ReadingsReportTheBandGainsAndOutputPeaksAndResetClearsThem) {
    FullEdit f({10, 5, 73, 7, 37}, kFlat, kFlat, 80);
    f.r.Entry(UP_ENTRY_SETUP, 0);
    MCmpKernel k(f.r);
    k.Run(Tones(22050, {{100.0, -6.0}}));
    // The gain is in the upper half of the reading. An open band reads above 32000, so a value
    // under 16384 means the low band is turned down to about half or less.
    const uint32_t band1 = k.kernel.ReadValue(51) >> 16;
    const uint32_t band3 = k.kernel.ReadValue(64) >> 16;
    EXPECT_LT(band1, 16384u) << "the low band is held down";
    EXPECT_GT(band3, 32000u) << "the high band is open";
    EXPECT_GT(k.kernel.ReadValue(94) >> 16, 0u);
    EXPECT_EQ(k.kernel.ReadValue(94) & 0xFFFFu, 0u);
    EXPECT_EQ(k.kernel.ReadValue(52), 0u);
    k.kernel.Reset();
    EXPECT_EQ(k.kernel.ReadValue(95), 0u);
}

}  // namespace
