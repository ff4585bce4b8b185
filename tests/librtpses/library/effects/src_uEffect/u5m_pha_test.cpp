/*
 * Drives the phaser's parameter list through a recording record and compares the coefficient, LFO
 * and info answers it produces with expected words. A test builds a `Pha` for one local type, may
 * write raw parameters or mode into the record first, runs `Init`, and then reads the words that a
 * `Change` or an event sends. Because the record keeps its values between calls, the order of
 * direct writes and changes matters. The last part leaves single words behind and runs audio
 * through a settled block, measuring impulse delays, notch positions and level swings to show that
 * the same parameters have the intended effect on sound.
 */
#include "u5m_pha.h"

#include "u5m_family_fixture.h"

#include <EffectsTestSupport.h>
#include <sef_block.h>
#include <up_cnv.h>
#include <up_lfo_words.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdint>
#include <cstdio>
#include <initializer_list>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace {

using veltrano::test::effects::Call;
using veltrano::test::effects::RecordingRecord;

using veltrano::test::effects::FamilyWords;
using veltrano::test::effects::kNotSent;
using veltrano::test::effects::Words;

// Local types 0 and 3 behave as one series chain, 1 and 2 as two parallel chains; 2 and 3 take
// their rate from the tempo. The first list holds user parameters 0 to 12, the second hidden
// parameters 0 to 4. Several tests lean on these defaults, such as dry/wet 64 at index 9 and 96 at
// index 12, so changing one here changes expected words further down.
struct Pha : FamilyWords {
    explicit Pha(uint8_t localType, uint8_t config = 1)
        : FamilyWords(&u5m_PhaList, localType, {20, 64, 64, 80, 0, 14, 64, 34, 64, 64, 8, 0, 96},
                      {64, 64, 34, 64, 10}, config) {}
    Words Coefs() const { return Sends(); }
    /** The chain state each bank taps (stage count), from the tap words of slots 35..26 and 45..36. */
    static std::pair<int, int> Taps(const Words& words) {
        // A chain without a tap stays at -1, which matches no case in the table, so a missing tap
        // fails as clearly as a wrong one.
        int a = -1, b = -1;
        for (int k = 0; k < 10; ++k) {
            // Slots count down as stages go up: slot 35 (k = 0) stands for 11 stages and slot 26
            // (k = 9) for 2. 0x4000 marks the tapped state.
            if (Sent(words, 35 - k) == 0x4000) {
                EXPECT_EQ(a, -1) << "two taps on chain A";
                a = 11 - k;
            }
            if (Sent(words, 45 - k) == 0x4000) {
                EXPECT_EQ(b, -1) << "two taps on chain B";
                b = 11 - k;
            }
        }
        return {a, b};
    }
};

// `p10` is the raw value written to parameter 10, which may lie outside its range; the two stage
// counts are what remains after clipping and splitting.
struct StageCase {
    const char* name;
    uint8_t localType;
    uint16_t p10;
    int stagesA, stagesB;
};

// In series the two counts add up to the clipped parameter. Up to 13 chain B stays at 2 and A
// takes the rest (13 gives 11 + 2); from 14 on B stays at 11 and A takes the rest (14 gives 3 +
// 11, 22 gives 11 + 11). In parallel both chains get the same count, from 3 to 11. Raw values such
// as 0, 1, 300 and 900 end at the nearest limit.
const StageCase kStages[] = {
    {"Series4", 0, 4, 2, 2},         {"Series13", 0, 13, 11, 2},        {"Series14", 0, 14, 3, 11},
    {"Series22", 0, 22, 11, 11},     {"SeriesAbove", 0, 900, 11, 11},   {"SeriesBelow", 0, 0, 2, 2},
    {"TempoSeries14", 3, 14, 3, 11}, {"Parallel3", 1, 3, 3, 3},         {"Parallel11", 1, 11, 11, 11},
    {"ParallelBelow", 1, 1, 3, 3},   {"ParallelAbove", 2, 300, 11, 11}, {"Parallel7", 2, 7, 7, 7},
};

class PhaserStages : public testing::TestWithParam<StageCase> {};

TEST_P(PhaserStages, TapTheChainStatesTheStageCountNames) {
    const StageCase& c = GetParam();
    Pha p(c.localType);
    // `Init` comes first so that the words read next belong to the stage change alone.
    p.Init();
    EXPECT_EQ(Pha::Taps(p.Change(10, c.p10)), (std::pair{c.stagesA, c.stagesB}));
}

INSTANTIATE_TEST_SUITE_P(Cases, PhaserStages, testing::ValuesIn(kStages),
                         [](const testing::TestParamInfo<StageCase>& i) {
                             return std::string(i.param.name);
                         });

TEST(Phaser, OddStageModeTakesWetLeftOneStageEarlyAndInvertsWetRight) {
    // This matches the default 64 of parameter 9, so the expected level has to move together with
    // that default.
    const int wet = up_GetWetCoe(0, 64, 64, 2);
    struct Case {
        uint16_t p10, p11;
        int mixSlot;
        int wetR;
    };
    // With the mode on, the tap slot depends on which chain grows: 56 up to 13 stages, 58 from 14
    // on. With the mode off it is slot 55 for 4 and for 22 stages, and the right wet word keeps
    // its positive sign.
    for (const Case& c : {Case{13, 1, 56, -wet}, Case{14, 1, 58, -wet}, Case{22, 1, 58, -wet},
                          Case{4, 0, 55, wet}, Case{22, 0, 55, wet}}) {
        for (const uint8_t localType : {0, 3}) {
            Pha p(localType);
            // The stage count is placed before `Init`, so the later mode change finds it already
            // in the record.
            p.r.rec.uprm[10] = c.p10;
            p.Init();
            const Words words = p.Change(11, c.p11);
            // Checking all five slots proves that the old mix source is cleared as well as the new
            // one set; two open slots would add two taps together.
            for (const int slot : {54, 55, 56, 57, 58}) {
                EXPECT_EQ(Pha::Sent(words, slot), slot == c.mixSlot ? 0x4000 : 0) << c.p10 << " " << slot;
            }
            EXPECT_EQ(Pha::Sent(words, 64), wet);
            EXPECT_EQ(Pha::Sent(words, 51), c.wetR) << c.p10 << " " << c.p11;
            // A stage change re-evaluates the tap choice.
            if (c.p11 == 1) {
                // Moves across the 13/14 border in the direction the case allows: 13 goes to 14
                // and must now open slot 58, while 14 and 22 go to 13 and must open slot 56.
                const Words other = p.Change(10, c.p10 <= 13 ? 14 : 13);
                EXPECT_EQ(Pha::Sent(other, c.p10 <= 13 ? 58 : 56), 0x4000);
            }
        }
    }
}

// The amount is signed around 64. In series it lands in slot 70, with slot 84 held at full scale
// to join the chains; in parallel the same amount goes to 69 and 83, one per chain, and the series
// words are zero.
TEST(Phaser, FeedbackWordsRouteSeriesAndParallelChains) {
    struct Case {
        uint8_t localType, config;
        uint16_t p3;
        int w69, w70, w83, w84;
    };
    // The step is 516 with `config` 1 and 500 with `config` 0: 127 is 63 steps above the centre,
    // so 63 × 516 = 32508 and 63 × 500 = 31500, and 1 gives -32508.
    const Case cases[] = {
        {0, 1, 64, 0, 0, 0, 32767},     {0, 1, 127, 0, 32508, 0, 32767}, {0, 0, 127, 0, 31500, 0, 32767},
        {0, 1, 1, 0, -32508, 0, 32767}, {1, 1, 127, 32508, 0, 32508, 0}, {2, 1, 64, 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        Pha p(c.localType, c.config);
        p.Init();
        const Words w = p.Change(3, c.p3);
        // The whole set is compared, so a routine that left out one of the zero words, and with it
        // a stale path from another layout, would fail.
        EXPECT_EQ(w, (Words{{69, c.w69}, {70, c.w70}, {83, c.w83}, {84, c.w84}}))
            << int{c.localType} << " " << c.p3;
    }
}

// Slots 2 and 5 carry the offset, 1 and 4 the depth, and their sum must stay within 32767. Depth
// therefore scales the room that the offset leaves instead of having a fixed size.
TEST(Phaser, SweepOffsetAndDepthNeverPassFullScale) {
    Pha series(0);
    series.Init();
    series.r.rec.uprm[1] = 127;
    // Offset 127 × 258 = 32766 leaves a room of 1, and full depth takes all of it.
    EXPECT_EQ(series.Change(2, 127), (Words{{2, 32766}, {5, 32766}, {1, 1}, {4, 1}}));
    // One step less depth gives 126 × 1 / 127, which truncates to 0.
    EXPECT_EQ(series.Change(1, 126), (Words{{2, 32766}, {5, 32766}, {1, 0}, {4, 0}}));
    // With no offset the whole range is free: 126 × 32767 / 127 truncates to 32508.
    EXPECT_EQ(series.Change(2, 0), (Words{{2, 0}, {5, 0}, {1, 32508}, {4, 32508}}));
    Pha parallel(1);
    parallel.Init();
    parallel.r.rec.uprm[1] = 127;
    // The right side of the parallel layout uses 242 per offset step: 127 × 242 = 30734, which
    // leaves 2033 for the depth.
    EXPECT_EQ(parallel.Change(2, 127), (Words{{2, 32766}, {5, 30734}, {1, 1}, {4, 2033}}));
    for (int depth = 0; depth <= 127; depth += 9) {
        for (int off = 0; off <= 127; off += 7) {
            // Depth is written straight into the record because the offset routine recomputes both
            // offset and depth words from the two parameters.
            parallel.r.rec.uprm[1] = static_cast<uint16_t>(depth);
            const Words w = parallel.Change(2, static_cast<uint16_t>(off));
            EXPECT_LE(Pha::Sent(w, 2) + Pha::Sent(w, 1), 32767);
            EXPECT_LE(Pha::Sent(w, 5) + Pha::Sent(w, 4), 32767);
        }
    }
}

// The word is 546 per step away from 64, so the end values 4 and 124 give -32760 and 32760, just
// inside a signed 16-bit word.
TEST(Phaser, PhaseDifferenceGoesToTheRightSideOnly) {
    for (const uint8_t localType : {1, 2}) {
        Pha p(localType);
        // Runs the setup entry directly and reads what it sent, because here the words of the
        // initialisation itself are under test. The default of 96 gives 32 × 546 = 17472.
        p.r.Entry(UP_ENTRY_SETUP, 0);
        const Words init = p.Coefs();
        EXPECT_EQ(Pha::Sent(init, 0), kNotSent);
        EXPECT_EQ(Pha::Sent(init, 3), 546 * (96 - 64));
        EXPECT_EQ(p.Change(12, 4), (Words{{3, 546 * (4 - 64)}}));
        EXPECT_EQ(p.Change(12, 124), (Words{{3, 546 * (124 - 64)}}));
    }
    Pha series(0);
    series.Init();
    // The series type has no use for parameter 12, and a change of it must send nothing at all.
    EXPECT_TRUE(series.Change(12, 100).empty());
}

// `p4` picks the restart event: 0 for none, 1 for event 12, 2 for event 13. The two flags say
// whether an LFO reset is expected on that event.
struct RestartCase {
    uint8_t localType;
    uint16_t p4;
    bool on12, on13;
};

// Types 0 and 1 must ignore the choice even when `p4` is 1 or 2. Both events are tried on a fresh
// record, so a reset on the wrong event shows up too.
TEST(Phaser, TempoTypesRestartTheLfoOnTheirChosenEventOnly) {
    const RestartCase cases[] = {{2, 0, false, false}, {2, 1, true, false}, {2, 2, false, true},
                                 {3, 1, true, false},  {3, 2, false, true}, {1, 1, false, false},
                                 {1, 2, false, false}, {0, 2, false, false}};
    for (const RestartCase& c : cases) {
        for (const int event : {12, 13}) {
            Pha p(c.localType);
            p.r.rec.uprm[4] = c.p4;
            p.Init();
            p.r.Event(event);
            // Looks for the reset among all calls, so other sends on the same event do not disturb
            // the result.
            const bool reset = std::any_of(p.r.sends.begin(), p.r.sends.end(),
                                           [](const Call& x) { return x.what == "SendLfoReset"; });
            EXPECT_EQ(reset, event == 12 ? c.on12 : c.on13)
                << int{c.localType} << " " << c.p4 << " " << event;
        }
    }
    // Without `config` 1 the restart choice has no range at all.
    Pha plain(2, 0);
    // With `config` 0 the list answers a maximum of 0 for parameter 4, so this 1 is clipped to the
    // "no restart" choice.
    plain.r.rec.uprm[4] = 1;
    plain.Init();
    plain.r.Event(12);
    EXPECT_TRUE(plain.r.sends.empty());
}

TEST(Phaser, RateWordsFollowTheCodeOrTheTempoAndKeepBitTen) {
    Pha free(0);
    free.Init();
    // Copied before the change, so that `up_SetLfo` below starts from the same words as the
    // routine under test did.
    uint16_t words[2] = {free.r.rec.lfo[0], free.r.rec.lfo[1]};
    free.Change(0, 90);
    up_SetLfo(1, 90, 0, words);
    EXPECT_EQ(free.r.rec.lfo[0], words[0]);
    ASSERT_FALSE(free.r.sends.empty());
    // The LFO send has to be the last call, after the record holds the new word.
    EXPECT_EQ(free.r.sends.back(), (Call{"SendLfo", 1, 0}));

    for (const uint8_t localType : {2, 3}) {
        Pha tempo(localType);
        tempo.r.SetTempo(1200);
        tempo.Init();
        // Sets bit 10 by hand. The rate code fills the ten bits below it (mask 0x03FF), and
        // writing the code over the whole word would wipe this bit.
        tempo.r.rec.lfo[0] = 0x0400;
        tempo.Change(0, 16);
        const uint16_t code = up_CnvTempoNoteToSwpRegHz(1200, 16);
        EXPECT_EQ(tempo.r.rec.lfo[0], (code & 0x03FF) | 0x0400);
        // A tempo change re-evaluates the rate.
        tempo.r.SetTempo(600);
        // Cleared so that the final check sees a send caused by the tempo event and not the one
        // left from the parameter change.
        tempo.r.sends.clear();
        tempo.r.Event(11);
        EXPECT_EQ(tempo.r.rec.lfo[0], (up_CnvTempoNoteToSwpRegHz(600, 16) & 0x03FF) | 0x0400);
        ASSERT_FALSE(tempo.r.sends.empty());
        EXPECT_EQ(tempo.r.sends.back(), (Call{"SendLfo", 1, 0}));
    }
    Pha notTempo(1);
    notTempo.Init();
    // A type without tempo sync has to stay silent on event 11, as its rate does not depend on the
    // tempo.
    notTempo.r.Event(11);
    EXPECT_TRUE(notTempo.r.sends.empty());
}

// In mode 1 the dry/wet value 30 is replaced by 127, which makes the dry argument 128 - 127 = 1;
// in mode 2 the 30 is used and the dry argument is 98. Slots 65 and 52 hold the dry words, 64 and
// 51 the wet ones.
TEST(Phaser, SystemConnectionIsFullyWet) {
    for (const uint8_t localType : {0, 1}) {
        for (const uint8_t mode : {1, 2}) {
            Pha p(localType);
            p.r.rec.mode = mode;
            p.Init();
            const Words w = p.Change(9, 30);
            const int level = mode == 1 ? 127 : 30;
            EXPECT_EQ(Pha::Sent(w, 65), up_GetWetCoe(0, 128 - level, 64, 2));
            EXPECT_EQ(Pha::Sent(w, 64), up_GetWetCoe(0, level, 64, 2));
            EXPECT_EQ(Pha::Sent(w, 52), up_GetWetCoe(0, 128 - level, 64, 2));
            EXPECT_EQ(Pha::Sent(w, 51), up_GetWetCoe(0, level, 64, 2));
            // The status flag needs both conditions: mode 1 on the parallel type leaves it at 0.
            EXPECT_EQ(p.r.rec.status, localType == 0 && mode == 1 ? 1 : 0);
        }
    }
}

TEST(Phaser, InitialisationIsHeldAndFeedsEachLayoutItsInputs) {
    // The series layout feeds one chain, so it gets half the level in each of slots 67 and 68. The
    // parallel layout gives the full level to 67 and 82, one for each chain, and closes 68.
    const int c = up_GetLvlCoe(64, 1);
    struct Case {
        uint8_t localType;
        Words input;
        int mixA;
    };
    for (const Case& k :
         {Case{0, {{67, c >> 1}, {68, c >> 1}, {82, 0}}, 0}, Case{1, {{67, c}, {68, 0}, {82, c}}, 0x4000}}) {
        Pha p(k.localType);
        // Starts from a set flag, so the check below proves that setup clears it and does not
        // merely leave it alone.
        p.r.rec.status = 1;
        p.r.Entry(UP_ENTRY_SETUP, 0);
        // Back at 0 after setup: each hold taken has been released, otherwise later changes would
        // stay held.
        EXPECT_EQ(p.r.rec.hold, 0);
        EXPECT_EQ(p.r.rec.status, 0);
        for (const Call& call : p.r.sends) {
            EXPECT_NE(call.what.find("/held"), std::string::npos) << call;
        }
        const Words w = p.Coefs();
        for (const auto& [slot, word] : k.input) {
            EXPECT_EQ(Pha::Sent(w, slot), word) << slot;
        }
        EXPECT_EQ(Pha::Sent(w, 54), k.mixA);
        // Every part of the sound has its words: sweep, feedback, both shelves, taps, mix, peaking EQ.
        for (const int slot :
             {1, 2, 4, 5, 13, 14, 15, 16, 17, 18, 20, 25, 26, 45, 46, 50, 51, 52, 59, 63, 64, 65, 69, 84}) {
            EXPECT_NE(Pha::Sent(w, slot), kNotSent) << slot;
        }
        // Shelves at 0 dB and the peaking EQ at 0 dB pass the signal: a0 words only.
        EXPECT_EQ(Pha::Sent(w, 14), Pha::Sent(w, 21));
        EXPECT_EQ(Pha::Sent(w, 61), Pha::Sent(w, 48));
    }
}

// Checks the answers that callers use to show and limit parameters: ids, ranges, type words and
// constant parameters. Indices just past the last one, 16 for user and 5 for hidden, must answer
// 0, and an unknown group a null id list.
TEST(Phaser, ListAnswersItsRowsRangesAndWords) {
    Pha p(2);
    UP_PrmInfo_s info;
    u5m_PhaPrmInfo(&p.r.rec, 0, &info);
    ASSERT_EQ(info.count, 16);
    EXPECT_EQ(info.ids[0], 304);
    EXPECT_EQ(info.ids[4], 305);
    EXPECT_EQ(info.ids[12], 41);
    u5m_PhaPrmInfo(&p.r.rec, 1, &info);
    ASSERT_EQ(info.count, 5);
    EXPECT_EQ(info.ids[1], 250);
    u5m_PhaPrmInfo(&p.r.rec, 3, &info);
    EXPECT_EQ(info.ids, nullptr);
    EXPECT_EQ(u5m_PhaVarPrmInfo(&p.r.rec, UP_PRM_USER_MAX, 4), 2);
    p.r.rec.config = 0;
    // The same question as before with `config` 0: the restart choice shrinks from 0..2 to the
    // single value 0.
    EXPECT_EQ(u5m_PhaVarPrmInfo(&p.r.rec, UP_PRM_USER_MAX, 4), 0);
    EXPECT_EQ(u5m_PhaVarPrmInfo(&p.r.rec, UP_PRM_USER_MIN, 0), 5);
    // Type 2 is parallel, so its stage count ends at 11, where the series layout goes up to 22.
    EXPECT_EQ(u5m_PhaVarPrmInfo(&p.r.rec, UP_PRM_USER_MAX, 10), 11);
    EXPECT_EQ(u5m_PhaVarPrmInfo(&p.r.rec, UP_PRM_HIDDEN_MAX, 4), 120);
    EXPECT_EQ(u5m_PhaVarPrmInfo(&p.r.rec, UP_PRM_HIDDEN_MIN, 2), 14);
    EXPECT_EQ(u5m_PhaVarPrmInfo(&p.r.rec, UP_PRM_HIDDEN_MAX, 5), 0);
    EXPECT_EQ(u5m_PhaVarPrmInfo(&p.r.rec, UP_PRM_USER_MAX, 16), 0);
    const std::pair<uint8_t, uint16_t> ids[] = {{0, 0x4800}, {1, 0x4808}, {2, 0x6C00}, {3, 0xA600}, {4, 0}};
    for (const auto& [localType, id] : ids) {
        // Rewrites the type on the same record, since these answers are looked up from `localType`
        // alone without a new setup.
        p.r.rec.localType = localType;
        EXPECT_EQ(u5m_PhaTypInfo(&p.r.rec, 0), id);
        EXPECT_EQ(u5m_PhaTypInfo(&p.r.rec, 1), 0);
        UP_ConstPrm c;
        u5m_PhaGetConstPrm(&p.r.rec, &c);
        // Type 4 lies one past the four valid types. It has no coefficients and the type word 0,
        // yet it still reports the one LFO.
        EXPECT_EQ(c.coefCount, localType < 4 ? 6u : 0u);
        EXPECT_EQ(c.adrsCount, 0u);
        ASSERT_EQ(c.lfoCount, 1u);
        EXPECT_EQ(c.lfo[0].freq, 0xAC00);
        EXPECT_EQ(c.lfo[0].wave, 0);
    }
    EXPECT_EQ(u5m_PhaList.localTypeCount, 4);
    EXPECT_EQ(u5m_PhaList.inputSteps[0], 12);
    EXPECT_EQ(u5m_PhaList.inputSteps[1], 19);
    // Setup and a parameter entry with an unknown type must return without a single send.
    Pha beyond(4);
    beyond.r.Entry(UP_ENTRY_SETUP, 0);
    beyond.r.Entry(UP_ENTRY_USER, 3);
    EXPECT_TRUE(beyond.r.sends.empty());
}

// Row s is the stage count and the two columns are the tap bits of chains A and B, where 512
// stands for 2 stages and 1 for 11. Row 13 is {1, 512}, which is 11 + 2 stages; row 14 is {256,
// 1}, which is 3 + 11. Rows below the smallest count repeat its values. In the parallel table both
// columns are equal, from 256 for 3 stages to 1 for 11.
TEST(Phaser, StageTablesHoldTheirShape) {
    for (int s = 0; s < 23; ++s) {
        const uint16_t a = s <= 4 ? 512 : s <= 13 ? 512 >> (s - 4) : 256 >> (s - 14);
        EXPECT_EQ(up_tPha1Stage[s][0], a) << s;
        EXPECT_EQ(up_tPha1Stage[s][1], s <= 13 ? 512 : 1) << s;
    }
    for (int s = 0; s < 12; ++s) {
        const uint16_t m = s <= 3 ? 256 : 256 >> (s - 3);
        EXPECT_EQ(up_tPha2Stage[s][0], m) << s;
        EXPECT_EQ(up_tPha2Stage[s][1], m) << s;
    }
}

TEST(Phaser, RawValuesOutsideTheLimitsStayInsideTheTables) {
    // Runs up to 4 to include one type beyond the list; 16 and 5 are the user and hidden counts
    // that the list answers.
    for (uint8_t localType = 0; localType < 5; ++localType) {
        veltrano::test::effects::RunWildValues(&u5m_PhaList, localType, 16, 5);
    }
}

}  // namespace

namespace {

using heff::dmi::up::sef::BlockU5m;

using veltrano::test::effects::RunBlock;
using veltrano::test::effects::SettledBlock;

/** A phaser block of `base` with `user` over the defaults, settled on silence. */
std::unique_ptr<BlockU5m> Phaser(uint32_t base, std::initializer_list<std::pair<int, uint16_t>> user) {
    // Quieter than the `Pha` defaults: rate 0 stops the LFO, 64 at index 3 gives zero feedback and
    // 64 at index 12 no phase difference, so a test adds just what it wants to measure.
    uint16_t u[32] = {0, 64, 64, 64, 0, 14, 64, 34, 64, 64, 8, 0, 64};
    uint16_t h[32] = {64, 64, 34, 64, 10};
    for (const auto& [i, v] : user) {
        u[i] = v;
    }
    return SettledBlock(base, u, h);
}

/** Frame of the largest magnitude and its sign. */
std::pair<size_t, float> Peak(const std::vector<float>& x) {
    size_t at = 0;
    for (size_t i = 1; i < x.size(); ++i) {
        if (std::fabs(x[i]) > std::fabs(x[at])) {
            at = i;
        }
    }
    return {at, x[at]};
}

// Series14 splits into 3 and 11 stages, so the impulse needs (3 + 1) + (11 + 1) = 16 frames. In
// OddSeries22 the left side is taken one stage early, 23 frames instead of 24, and the right side
// arrives inverted, hence the -1.
struct DelayCase {
    const char* name;
    uint32_t base;
    uint16_t p10, p11;
    /** Frames until the impulse leaves each side (0: not exact), and the sign of each side. */
    size_t left, right;
    float signL, signR;
};

// With the sweep offset at its top and no depth each stage's coefficient is almost 0: a stage is a
// one-frame delay, and every chain output is one frame behind its input. Series: chain A's m stages, then
// chain B's n, (m + 1) + (n + 1) frames; parallel: m + 1 on the left (the right side's offset runs on a
// smaller scale, so its stages keep a coefficient and smear the impulse).
const DelayCase kDelays[] = {
    {"Series4", 161, 4, 0, 6, 6, 1, 1},        {"Series13", 161, 13, 0, 15, 15, 1, 1},
    {"Series14", 161, 14, 0, 16, 16, 1, 1},    {"Series22", 161, 22, 0, 24, 24, 1, 1},
    {"OddSeries4", 161, 4, 1, 5, 6, 1, -1},    {"OddSeries22", 161, 22, 1, 23, 24, 1, -1},
    {"Parallel3", 162, 3, 0, 4, 0, 1, 1},      {"Parallel11", 162, 11, 0, 12, 0, 1, 1},
    {"TempoParallel7", 164, 7, 0, 8, 0, 1, 1},
};

class PhaserDelay : public testing::TestWithParam<DelayCase> {};

TEST_P(PhaserDelay, AnImpulseCrossesTheStagesTheCountNames) {
    const DelayCase& c = GetParam();
    // Depth 0 keeps the stages from moving, offset 127 turns them into plain delays, and dry/wet
    // 127 keeps the direct impulse at frame 0 from winning the peak search.
    auto block = Phaser(c.base, {{1, 0}, {2, 127}, {9, 127}, {10, c.p10}, {11, c.p11}});
    std::vector<float> l(256, 0.0f), r(256, 0.0f);
    l[0] = r[0] = 0.5f;
    RunBlock(*block, l, r);
    const auto [atL, valueL] = Peak(l);
    const auto [atR, valueR] = Peak(r);
    EXPECT_EQ(atL, c.left);
    // Multiplying by the expected sign lets one check cover both the polarity and a minimum size
    // of 0.2 from an impulse of 0.5.
    EXPECT_GT(valueL * c.signL, 0.2f);
    if (c.right != 0) {
        EXPECT_EQ(atR, c.right);
        EXPECT_GT(valueR * c.signR, 0.2f);
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, PhaserDelay, testing::ValuesIn(kDelays),
                         [](const testing::TestParamInfo<DelayCase>& i) {
                             return std::string(i.param.name);
                         });

/** |H| in dB of the left impulse response at k × rate / n, k < n / 2, by a direct transform. */
std::vector<double> MagnitudeDb(const std::vector<float>& h) {
    const size_t n = h.size();
    std::vector<double> db(n / 2);
    for (size_t k = 0; k < n / 2; ++k) {
        // `step` is the rotation per frame for bin k. Multiplying `w` by it spares a sine and
        // cosine per sample; double precision keeps the accumulated error small over thousands of
        // frames.
        const std::complex<double> step =
            std::polar(1.0, -2.0 * M_PI * static_cast<double>(k) / static_cast<double>(n));
        std::complex<double> w = 1.0, s = 0.0;
        for (size_t i = 0; i < n; ++i) {
            s += static_cast<double>(h[i]) * w;
            w *= step;
        }
        // The small term keeps the logarithm finite for an empty bin, which then reads -240 dB.
        db[k] = 20.0 * std::log10(std::abs(s) + 1e-12);
    }
    return db;
}

/** Bins of the separate runs deeper than 20 dB below the response's peak. */
std::vector<size_t> Notches(const std::vector<double>& db) {
    const double top = *std::max_element(db.begin(), db.end());
    std::vector<size_t> notches;
    bool inside = false;
    size_t deepest = 0;
    // Starts at 1, so bin 0 (DC) never counts as a notch, although it still takes part in finding
    // the peak above.
    for (size_t k = 1; k < db.size(); ++k) {
        if (db[k] < top - 20.0) {
            // The first bin of a run is taken without comparing, because `deepest` still points
            // into the previous run, which may be deeper.
            if (!inside || db[k] < db[deepest]) {
                deepest = k;
            }
            inside = true;
        } else if (inside) {
            notches.push_back(deepest);
            inside = false;
        }
    }
    // A run that reaches the last bin has no bin after it to close it, so it is added here.
    if (inside) {
        notches.push_back(deepest);
    }
    return notches;
}

// Both sides get the impulse but only the left is returned. The block keeps its state afterwards,
// so a second response needs a fresh block.
std::vector<float> ImpulseResponse(BlockU5m& block, size_t n) {
    std::vector<float> l(n, 0.0f), r(n, 0.0f);
    l[0] = r[0] = 0.25f;
    RunBlock(block, l, r);
    return l;
}

// With dry and wet equal, N all-pass stages turn the phase through N half-turns and cut N/2 notches; the two
// chains' one-frame lags add a whole turn by half the rate, which cuts one more notch, always above a
// quarter of the rate.
TEST(PhaserSignal, SeriesStagesCutHalfTheirCountOfNotches) {
    for (const uint16_t stages : {4, 8, 12}) {
        // Stopped LFO, zero depth and dry/wet 64 give a fixed response with the equal mix that
        // deep notches need.
        auto block = Phaser(161, {{0, 0}, {1, 0}, {2, 70}, {9, 64}, {10, stages}});
        const std::vector<size_t> notches = Notches(MagnitudeDb(ImpulseResponse(*block, 8192)));
        // Bin 2048 is a quarter of the rate.
        const auto stageNotches =
            std::count_if(notches.begin(), notches.end(), [](size_t k) { return k < 2048; });
        // 4, 8 and 12 stages give 2, 4 and 6 notches below the quarter; the count on the next
        // check is one higher for the notch of the lags.
        EXPECT_EQ(stageNotches, stages / 2) << stages;
        EXPECT_EQ(notches.size(), stages / 2u + 1u) << stages;
    }
}

TEST(PhaserSignal, TheSweepOffsetAndTheRunningLfoMoveTheNotches) {
    auto low = Phaser(161, {{0, 0}, {1, 0}, {2, 60}, {10, 8}});
    auto high = Phaser(161, {{0, 0}, {1, 0}, {2, 90}, {10, 8}});
    const auto a = Notches(MagnitudeDb(ImpulseResponse(*low, 4096)));
    const auto b = Notches(MagnitudeDb(ImpulseResponse(*high, 4096)));
    ASSERT_FALSE(a.empty());
    ASSERT_FALSE(b.empty());
    // A higher offset has to move the lowest notch up in frequency.
    EXPECT_LT(a.front(), b.front());

    // A steady tone: its level stays put with the LFO stopped and swings with it running, as notches pass.
    auto swing = [](uint16_t rate) {
        auto block = Phaser(161, {{0, rate}, {1, 64}, {2, 60}, {10, 8}});
        std::vector<float> l(131072), r;
        for (size_t i = 0; i < l.size(); ++i) {
            l[i] =
                static_cast<float>(0.25 * std::sin(2.0 * M_PI * 1000.0 * static_cast<double>(i) / 44100.0));
        }
        r = l;
        RunBlock(*block, l, r);
        double lo = 1e9, hi = 0.0;
        // Skips the first 4096 frames so the onset does not count. A window of 1024 frames holds
        // about 23 cycles of the tone, enough that the energy hardly depends on where in a cycle
        // it starts.
        for (size_t at = 4096; at + 1024 <= l.size(); at += 1024) {
            double e = 0.0;
            for (size_t i = at; i < at + 1024; ++i) {
                e += static_cast<double>(l[i]) * l[i];
            }
            lo = std::min(lo, e);
            hi = std::max(hi, e);
        }
        // Ratio of the loudest to the quietest window in dB; it is a power ratio, hence the factor
        // 10.
        return 10.0 * std::log10(hi / lo);
    };
    const double still = swing(0), moving = swing(70);
    EXPECT_LT(still, 0.5);
    EXPECT_GT(moving, 10.0);
}

}  // namespace
