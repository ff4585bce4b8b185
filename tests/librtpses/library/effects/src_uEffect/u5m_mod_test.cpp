/*
 * Checks a family of modulation and delay effects, from chorus and flanger to tempo delays,
 * tremolo and ambience. Record tests select a local type, run setup, change a value, send its
 * event and compare the recorded words and addresses with the conversion functions. Block tests
 * set the rate and base type on a real block, settle it on silence and measure the sound. Layouts
 * that split the delay memory write the left channel at 1 and the right at 65537, half of the
 * 131072 samples further on. Tap addresses are a write point plus a length, and the record's
 * address array is indexed by slot / 3.
 */
#include "u5m_mod.h"

#include <EffectsTestSupport.h>
#include <up_cnv.h>
#include <up_family_tables.h>
#include <up_filter_design.h>
#include <up_lfo_words.h>
#include <up_timer.h>
#include <sef_block.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

namespace {

using heff::dmi::up::sef::BlockU5m;
using veltrano::test::effects::RecordingRecord;

std::unique_ptr<BlockU5m> MakeBlock(uint8_t config = 0) {
    return std::unique_ptr<BlockU5m>(static_cast<BlockU5m*>(heff::dmi::up_sef_u5m_Create(2, config, 2)));
}

// Runs 8192 frames, about 186 ms at 44.1 kHz, so that the type and parameters just set are in
// force before a test looks at the record or the sound. Both channels share one buffer for input
// and output.
void Settle(BlockU5m& block) {
    std::vector<float> a(4096, 0.0f);
    float* io[2] = {a.data(), a.data()};
    block.Process(io, io, 4096);
    block.Process(io, io, 4096);
}

struct Maximum {
    const char* name;
    uint32_t baseType;
    int index;
    uint8_t config;
    uint16_t max;
};

// Times count tenths of a millisecond. At 44.1 kHz the 131072-sample memory lasts 29721.5 of them
// and half of it 14860.8, which are cut to 29721 and 14860.
const Maximum kMaxima[] = {
    {"whole_memory_delay", 130, 0, 0, 29721}, {"half_memory_echo", 132, 0, 0, 14860},
    {"half_memory_cross", 133, 1, 0, 14860},  {"tempo_option_off", 142, 4, 0, 0},
    {"tempo_option_on", 142, 4, 1, 2},        {"chorus_q", 125, 12, 0, 120},
};

class ModLimits : public testing::TestWithParam<Maximum> {};

TEST_P(ModLimits, HoldAtEveryBlockRate) {
    const Maximum& m = GetParam();
    auto block = MakeBlock(m.config);
    const uint16_t u[32] = {};
    for (const float rate : {44100.0f, 48000.0f, 96000.0f, 22050.0f}) {
        // The type is set again after each rate change, yet the limits must not move. At 48 kHz
        // 29721 is over 142000 samples, longer than the memory, so the tap has to be held back
        // separately, as the DelayLcr cases show.
        block->SetSampleRate(rate);
        block->SetType(m.baseType, u, u);
        EXPECT_EQ(block->GetUmax(m.index), m.max) << rate;
    }
}

INSTANTIATE_TEST_SUITE_P(Layouts, ModLimits, testing::ValuesIn(kMaxima),
                         [](const auto& row) { return std::string(row.param.name); });

TEST(ModFamily, ParametersOutsideTheLayoutAndHiddenOnesButH0AreHeldAtZero) {
    auto block = MakeBlock();
    uint16_t u[32];
    uint16_t h[32];
    // 100 is non-zero and above several limits, so one value shows three outcomes: P3 keeps it,
    // P5, P14 and H0 are cut to their maxima, and a place with no parameter, such as P4, falls to
    // 0.
    std::fill(std::begin(u), std::end(u), uint16_t{100});
    std::fill(std::begin(h), std::end(h), uint16_t{100});
    block->SetType(125, u, h);
    Settle(*block);
    EXPECT_EQ(block->rec.uprm[4], 0);
    EXPECT_EQ(block->rec.uprm[3], 100);
    EXPECT_EQ(block->rec.uprm[5], 40);  // P5 4..40
    EXPECT_EQ(block->rec.uprm[14], 1);  // P14 0..1
    for (int i = 16; i < 32; ++i) {
        EXPECT_EQ(block->rec.uprm[i], 0) << i;
    }
    EXPECT_EQ(block->rec.hprm[0], 76);
    for (int i = 1; i < 32; ++i) {
        EXPECT_EQ(block->rec.hprm[i], 0) << i;
    }
}

TEST(ModFamily, NoEffectLoadsNothingAndThroughLoadsItsSet) {
    auto block = MakeBlock();
    const uint16_t u[32] = {};
    block->SetType(124, u, u);
    Settle(*block);
    EXPECT_EQ(block->Kernel(), block->Thru());
    EXPECT_EQ(block->rec.coef[7], 8192);
    EXPECT_EQ(block->rec.coef[45], 2048);
    EXPECT_EQ(block->rec.localType, 1);
    // No-effect has to come second: type 124 leaves non-zero words behind, so the 96 zeros prove
    // that they were cleared and not merely left unwritten.
    block->SetType(123, u, u);
    Settle(*block);
    EXPECT_EQ(block->Kernel(), block->NoEff());
    for (int slot = 0; slot < 96; ++slot) {
        ASSERT_EQ(block->rec.coef[slot], 0) << slot;
    }
}

TEST(ModFamily, LocalTypesWithoutABaseTypeAnswerThroughTheRecord) {
    RecordingRecord r;
    struct Row {
        uint8_t local;
        uint16_t typeId;
        size_t coefs;
        size_t lfos;
        uint16_t lastWave;
    };
    const Row rows[] = {
        {3, 0x4101, 10, 2, 0x0800},  {16, 0x4301, 10, 2, 0x0800}, {33, 0x8D00, 8, 0, 0},
        {36, 0x9401, 12, 4, 0x4300}, {39, 0x9600, 14, 5, 0xAC00}, {1, 0x4000, 12, 0, 0},
    };
    for (const Row& row : rows) {
        r.Select(&u5m_ModList, row.local);
        EXPECT_EQ(u5m_ModTypInfo(&r.rec, 0), row.typeId) << int{row.local};
        EXPECT_EQ(u5m_ModTypInfo(&r.rec, 1), 0);
        UP_ConstPrm prm;
        u5m_ModGetConstPrm(&r.rec, &prm);
        EXPECT_EQ(prm.coefCount, row.coefs) << int{row.local};
        EXPECT_EQ(prm.lfoCount, row.lfos) << int{row.local};
        if (row.lfos > 0) {
            EXPECT_EQ(prm.lfo[row.lfos - 1].wave, row.lastWave);
        }
        EXPECT_EQ(prm.adrsCount, row.local == 1 ? 0u : 10u);
    }
    // Type 0 has no constants, 40 is the first number past the family's 40 types, and 200 lies far
    // outside. Type 0 still answers 127 as its P9 limit, while the other two answer 0.
    for (const uint8_t local : {uint8_t{0}, uint8_t{40}, uint8_t{200}}) {
        r.Select(&u5m_ModList, local);
        UP_ConstPrm prm;
        u5m_ModGetConstPrm(&r.rec, &prm);
        EXPECT_EQ(prm.coefCount + prm.adrsCount + prm.lfoCount, 0u) << int{local};
        EXPECT_EQ(u5m_ModVarPrmInfo(&r.rec, UP_PRM_USER_MAX, 9), 0u + (local == 0 ? 127u : 0u));
    }
}

TEST(ModFamily, EntryDispatchAndParameterIds) {
    RecordingRecord r;
    // 9 is a marker: setup of type 0 must leave the status alone, while type 1 writes 0 over it.
    r.rec.status = 9;
    r.Select(&u5m_ModList, 0);
    r.Entry(UP_ENTRY_SETUP, 0);
    EXPECT_EQ(r.rec.status, 9);
    r.Select(&u5m_ModList, 1);
    r.Entry(UP_ENTRY_SETUP, 0);
    EXPECT_EQ(r.rec.status, 0);
    r.Select(&u5m_ModList, 45);
    r.Entry(UP_ENTRY_USER, 3);
    EXPECT_TRUE(r.sends.empty());

    UP_PrmInfo_s info;
    r.Select(&u5m_ModList, 21);  // layout f
    u5m_ModPrmInfo(&r.rec, 0, &info);
    ASSERT_EQ(info.count, 16);
    const uint16_t* f = info.ids;
    r.Select(&u5m_ModList, 33);  // layout q shares f's row
    u5m_ModPrmInfo(&r.rec, 0, &info);
    EXPECT_EQ(info.ids, f);
    EXPECT_EQ(info.ids[2], 85);
    EXPECT_EQ(info.ids[6], 163);
    u5m_ModPrmInfo(&r.rec, 1, &info);
    ASSERT_EQ(info.count, 1);
    EXPECT_EQ(info.ids[0], 251);
    // For a kind other than user or hidden the count is still 16 though ids is null, so a caller
    // has to test ids before trusting the count.
    u5m_ModPrmInfo(&r.rec, 2, &info);
    EXPECT_EQ(info.count, 16);
    EXPECT_EQ(info.ids, nullptr);
    EXPECT_EQ(u5m_ModList.localTypeCount, 40);
    EXPECT_EQ(u5m_ModList.inputSteps[3], 30);
}

using veltrano::test::effects::Call;

/** Chorus parameters: speed 20, depth 40, feedback 10, delay 30, flat EQ, balance 64, stereo input. */
void ChorusUser(uint16_t* u) {
    // P0 to P3 are speed, depth, feedback and delay, P9 is the balance and P14 the input mode;
    // tests below overwrite those last two. Values from P16 up are left as they were.
    const uint16_t values[16] = {20, 40, 10, 30, 0, 10, 64, 40, 64, 64, 30, 64, 10, 0, 1, 0};
    std::copy(std::begin(values), std::end(values), u);
}

struct DryWetCase {
    const char* name;
    uint8_t mode;
    uint16_t p9;
    int16_t dry;
    int16_t wet;
    uint8_t status;
};

// At the middle balance both sides get 8192 times the square root of one half, 5792.6, cut to
// 5792. Mode 1 sends the wet path alone at full level whatever the balance, and sets the status to
// 1 although the parameters ask for stereo input.
const DryWetCase kDryWet[] = {
    {"balanced", 2, 64, 5792, 5792, 0},
    {"all_wet_mode", 1, 64, 0, 8191, 1},
    {"all_wet_mode_ignores_balance", 1, 1, 0, 8191, 1},
};

class ChorusDryWet : public testing::TestWithParam<DryWetCase> {};

TEST_P(ChorusDryWet, WordsFromBalanceAndWetGain) {
    const DryWetCase& c = GetParam();
    RecordingRecord r;
    uint16_t u[32] = {};
    ChorusUser(u);
    u[9] = c.p9;
    uint16_t h[32] = {64};
    r.rec.mode = c.mode;
    r.Select(&u5m_ModList, 2, u, h);
    r.Entry(UP_ENTRY_SETUP, 0);
    EXPECT_EQ(r.rec.hold, 0);
    r.sends.clear();
    r.Entry(UP_ENTRY_HIDDEN, 0);
    const std::vector<Call> expected = {
        {"SendCoef", 80, c.dry}, {"SendCoef", 87, c.dry}, {"SendCoef", 78, c.wet}, {"SendCoef", 85, c.wet}};
    EXPECT_EQ(r.sends, expected);
    EXPECT_EQ(r.rec.status, c.status);
    r.sends.clear();
    r.Entry(UP_ENTRY_HIDDEN, 1);
    EXPECT_TRUE(r.sends.empty());
}

INSTANTIATE_TEST_SUITE_P(Modes, ChorusDryWet, testing::ValuesIn(kDryWet),
                         [](const auto& row) { return std::string(row.param.name); });

TEST(Chorus, InputModeSendsLeftTapsThenRightWriteWithItsTapsThenTheInputMatrix) {
    RecordingRecord r;
    uint16_t u[32] = {};
    ChorusUser(u);
    r.Select(&u5m_ModList, 2, u);
    // The tap addresses are built on the left write point, which setup does not send for this
    // type, so the test puts it in the record by hand.
    r.adrs[69 / 3] = 1;
    r.Entry(UP_ENTRY_SETUP, 0);
    EXPECT_EQ(r.adrs[75 / 3], 65537u);
    EXPECT_EQ(r.rec.status, 0);
    const auto d = static_cast<int64_t>(up_CalDly10(44100, up_tDly50[30]));
    ASSERT_GT(d, 0);
    r.sends.clear();
    r.rec.uprm[14] = 0;
    r.Entry(UP_ENTRY_USER, 14);
    // The taps read in pairs 64 samples apart, d + 1 and d + 65 behind the write point. In mono
    // the right taps read the left stream as well, the right write point is 0, and each input goes
    // in at half, 16384, so two equal inputs add up to one.
    const int64_t w = 1;
    const std::vector<Call> mono = {
        {"SendAdrs", 6, w + d + 1},   {"SendAdrs", 9, w + d + 1},   {"SendAdrs", 51, w + d + 65},
        {"SendAdrs", 54, w + d + 65}, {"SendAdrs", 75, 0},          {"SendAdrs", 30, w + d + 1},
        {"SendAdrs", 33, w + d + 1},  {"SendAdrs", 57, w + d + 65}, {"SendAdrs", 60, w + d + 65},
        {"SendCoef", 67, 16384},      {"SendCoef", 68, 16384},
    };
    EXPECT_EQ(r.sends, mono);
    EXPECT_EQ(r.rec.status, 1);
    r.sends.clear();
    // P14 changes here without its own event. The delay event resends the taps, the right write
    // point and the input matrix, so it must pick up the new mode: the right stream back at 65537
    // and the matrix at 32767 and 0.
    r.rec.uprm[14] = 1;
    r.Entry(UP_ENTRY_USER, 3);
    const int64_t rr = 65537;
    const std::vector<Call> stereo = {
        {"SendAdrs", 6, w + d + 1},   {"SendAdrs", 9, w + d + 1},    {"SendAdrs", 51, w + d + 65},
        {"SendAdrs", 54, w + d + 65}, {"SendAdrs", 75, rr},          {"SendAdrs", 30, rr + d + 1},
        {"SendAdrs", 33, rr + d + 1}, {"SendAdrs", 57, rr + d + 65}, {"SendAdrs", 60, rr + d + 65},
        {"SendCoef", 67, 32767},      {"SendCoef", 68, 0},
    };
    EXPECT_EQ(r.sends, stereo);
    EXPECT_EQ(r.rec.status, 0);
}

TEST(Chorus, InitialisationSendsEveryBranchHeldAndFlatFeedbackFilters) {
    RecordingRecord r;
    uint16_t u[32] = {};
    ChorusUser(u);
    r.Select(&u5m_ModList, 6, u);  // celeste set
    r.Entry(UP_ENTRY_SETUP, 0);
    for (const Call& c : r.sends) {
        EXPECT_TRUE(c.what.ends_with("/held")) << c;
    }
    // Keeps the last word sent to a slot, the one left in force if a slot is written more than
    // once. -99999 does not fit in 16 bits, so it can only mean that nothing was sent.
    const auto wordOf = [&r](int64_t slot) {
        int64_t last = -99999;
        for (const Call& c : r.sends) {
            if (c.what == "SendCoef/held" && c.a == slot) {
                last = c.b;
            }
        }
        return last;
    };
    for (const int slot : {4, 27, 48, 55}) {
        EXPECT_EQ(wordOf(slot), static_cast<int16_t>(up_SetLfopd(80))) << slot;
    }
    EXPECT_EQ(wordOf(64), up_CalFb(376, 10));
    EXPECT_EQ(wordOf(71), up_CalFb(376, 10));
    EXPECT_EQ(wordOf(54), 16384);  // b0 of tap 0's filter at unity
    EXPECT_EQ(wordOf(52), 0);
    size_t lfoSends = 0;
    for (const Call& c : r.sends) {
        // The first number of a SendLfo call tells which of an LFO's two words goes out, 1 for the
        // rate word and 2 for the phase word, and the second names the LFO. The record keeps the
        // words in pairs, so LFO k's rate word is at 2k.
        lfoSends += c.what == "SendLfo/held" && c.a == 1 ? 1u : 0u;
    }
    EXPECT_EQ(lfoSends, 4u);
    uint16_t expected[2] = {0, 0};
    up_SetLfo(1, 20, 0, expected);
    ASSERT_NE(expected[0], 0);
    for (const int k : {0, 1, 2, 3}) {
        EXPECT_EQ(r.lfo[2 * k], expected[0]) << k;
    }
}

/** The chorus on the real block: a left impulse alone reaches both outputs in the mono input mode. */
TEST(Chorus, MonoInputModeSpreadsALeftImpulseToBothSides) {
    for (const uint16_t p14 : {uint16_t{0}, uint16_t{1}}) {
        auto block = MakeBlock();
        block->SetSampleRate(44100.0f);
        uint16_t u[32] = {};
        ChorusUser(u);
        u[14] = p14;
        u[9] = 127;
        uint16_t h[32] = {64};
        block->SetType(125, u, h);
        Settle(*block);
        std::vector<float> left(8192, 0.0f);
        std::vector<float> right(8192, 0.0f);
        std::vector<float> outL(8192, 0.0f);
        std::vector<float> outR(8192, 0.0f);
        left[0] = 1.0f;
        float* in[2] = {left.data(), right.data()};
        float* out[2] = {outL.data(), outR.data()};
        block->Process(in, out, 8192);
        double energyL = 0.0;
        double energyR = 0.0;
        for (size_t i = 0; i < outL.size(); ++i) {
            ASSERT_TRUE(std::isfinite(outL[i]) && std::isfinite(outR[i]));
            energyL += double{outL[i]} * outL[i];
            energyR += double{outR[i]} * outR[i];
        }
        EXPECT_GT(energyL, 1e-4) << p14;
        if (p14 == 0) {
            EXPECT_GT(energyR, 1e-4);
            EXPECT_NEAR(energyR / energyL, 1.0, 0.5);
        } else {
            // In stereo mode the silent right input must stay silent, with nothing leaking over
            // from the left. In mono both inputs are mixed first, so the two energies come within
            // 50 percent of each other.
            EXPECT_LT(energyR, 1e-12);
        }
    }
}

/** The last word a recorded run sent to `slot` (-99999 when none). */
int64_t LastCoef(const RecordingRecord& r, int64_t slot) {
    int64_t last = -99999;
    for (const Call& c : r.sends) {
        if (c.what.starts_with("SendCoef") && c.a == slot) {
            last = c.b;
        }
    }
    return last;
}

TEST(Flanger, TempoTypeTurnsThePhaseScaleAndConfigOneUsesTheFinerFeedback) {
    struct Row {
        uint16_t p13;
        int phase;
    };
    // The phase scale runs from 4 to 123, one turn in 120 steps, and this type adds 30. 93 gives
    // 123; 94 gives 124, which wraps to 4; 124 gives 154, and less 120 that is 34, the same as for
    // 4.
    const Row rows[] = {{4, 34}, {50, 80}, {93, 123}, {94, 4}, {110, 20}, {124, 34}};
    for (const Row& row : rows) {
        RecordingRecord r;
        uint16_t u[32] = {14, 88, 98, 1, 0, 14, 64, 34, 64, 46, 28, 64, 10, row.p13};
        r.Select(&u5m_ModList, 32, u);
        r.Entry(UP_ENTRY_SETUP, 0);
        uint16_t expected[2] = {0, 0};
        up_SetLfo(4, row.phase, 0, expected);
        EXPECT_EQ(r.lfo[3], expected[1]) << row.p13;
        uint16_t lfo0[2] = {0, 0};
        up_SetLfo(4, 94, 0, lfo0);
        EXPECT_EQ(r.lfo[1], lfo0[1]);
        r.sends.clear();
        r.Entry(UP_ENTRY_USER, 13);
        EXPECT_EQ(r.sends, (std::vector<Call>{{"SendLfo", 2, 1}}));
    }
    // The other flangers pass P13 through unchanged.
    RecordingRecord plain;
    uint16_t u[32] = {14, 88, 98, 1, 0, 14, 64, 34, 64, 46, 28, 64, 10, 50};
    plain.Select(&u5m_ModList, 15, u);
    plain.adrs[69 / 3] = 1;  // the left write point the constant words give
    plain.Entry(UP_ENTRY_SETUP, 0);
    uint16_t expected[2] = {0, 0};
    up_SetLfo(4, 50, 0, expected);
    EXPECT_EQ(plain.lfo[3], expected[1]);
    EXPECT_EQ(plain.adrs[75 / 3], 65537u);
    EXPECT_EQ(LastCoef(plain, 64), up_CalFb(500, 98));
    const uint32_t d = up_CalDly10(44100, up_tDly50[1]);
    EXPECT_EQ(plain.adrs[6 / 3], 1 + d + 1);
    EXPECT_EQ(plain.adrs[30 / 3], 65537 + d + 1);
    // The config changes after setup, so the factor must be chosen when the feedback event
    // arrives: 516 in place of 500, for both feedback slots.
    plain.rec.config = 1;
    plain.Entry(UP_ENTRY_USER, 2);
    EXPECT_EQ(LastCoef(plain, 64), up_CalFb(516, 98));
    EXPECT_EQ(LastCoef(plain, 71), up_CalFb(516, 98));
}

TEST(Flanger, TempoEventsRecomputeTheRateAndRestartOnlyAsP4Says) {
    RecordingRecord r;
    uint16_t u[32] = {11, 88, 98, 1, 1, 14, 64, 34, 64, 46, 28, 64, 10, 64};
    r.Select(&u5m_ModList, 32, u);
    r.Entry(UP_ENTRY_SETUP, 0);
    r.sends.clear();
    // Tempo is in tenths of a beat per minute, so 900 is 90. The rate is compared in the low ten
    // bits of the word, and the mask leaves out the upper ones.
    r.SetTempo(900);
    EXPECT_EQ(r.lfo[0] & 0x3FF, up_CnvTempoNoteToSwpRegHz(900, 11) & 0x3FF);
    EXPECT_EQ(r.lfo[2] & 0x3FF, up_CnvTempoNoteToSwpRegHz(900, 11) & 0x3FF);
    EXPECT_EQ(r.sends, (std::vector<Call>{{"SendLfo", 1, 0}, {"SendLfo", 1, 1}}));
    struct Row {
        uint16_t p4;
        int index;
        bool restart;
    };
    // P4 picks the event that restarts the LFO: 1 answers to event 12, 2 to event 13 and 0 to
    // neither here. The loop sets it with no setup in between, so it must be read when the event
    // arrives.
    for (const Row row :
         {Row{1, 12, true}, Row{1, 13, false}, Row{2, 13, true}, Row{2, 12, false}, Row{0, 12, false}}) {
        r.rec.uprm[4] = row.p4;
        r.sends.clear();
        r.Event(row.index);
        EXPECT_EQ(r.sends.size(), row.restart ? 1u : 0u) << row.p4 << " " << row.index;
    }
    // A flanger without the tempo option ignores the events.
    RecordingRecord plain;
    plain.Select(&u5m_ModList, 15, u);
    plain.Entry(UP_ENTRY_SETUP, 0);
    plain.sends.clear();
    plain.SetTempo(900);
    plain.Event(12);
    EXPECT_TRUE(plain.sends.empty());
}

TEST(Symphonic, RatesDepthsAndThreeTapsOnTheMonoStream) {
    for (const uint8_t local : {uint8_t{19}, uint8_t{39}}) {
        RecordingRecord r;
        uint16_t u[32] = {2, 100, 20, 0, 0, 14, 64, 34, 64, 64, 28, 64, 10};
        r.Select(&u5m_ModList, local, u);
        r.adrs[69 / 3] = 1;
        r.Entry(UP_ENTRY_SETUP, 0);
        EXPECT_EQ(r.lfo[8] & 0x3FF, 192) << int{local};
        EXPECT_EQ(r.lfo[6] & 0x3FF, up_tLfo[0] & 0x3FF);
        EXPECT_EQ(LastCoef(r, 4), static_cast<int16_t>(up_SetLfopd(62)));
        EXPECT_EQ(LastCoef(r, 47), static_cast<int16_t>(up_SetLfopd(37)));
        // The three taps lie 64 samples apart, at d + 2, d + 66 and d + 130, all behind write
        // point 1. Slot 30 reads the right stream in the stereo chorus, but here it reads the left
        // one like the others.
        const uint32_t d = up_CalDly10(44100, up_tDly50[20]);
        EXPECT_EQ(r.adrs[6 / 3], 1 + d + 2);
        EXPECT_EQ(r.adrs[51 / 3], 1 + d + 66);
        EXPECT_EQ(r.adrs[30 / 3], 1 + d + 130);
        EXPECT_EQ(LastCoef(r, 64), -99999) << "no feedback";
    }
}

TEST(ThreePhaseChorus, SineTapsCentredOnTheTriangleTapsAndDechorusVariants) {
    const uint16_t user[32] = {20, 60, 10, 30, 0, 10, 64, 40, 64, 64, 30, 64, 10, 0, 0, 0};
    const int tri = up_tTriDepthCh3[60];
    const int sine = up_tSineDepthCh3[60];
    // The sine sweep is shallower than the triangle's, so its taps start later by half the
    // difference to keep the same centre: a difference of 40 would move them by 20 samples. The
    // cast to unsigned needs tri to be no smaller than sine.
    const auto e = static_cast<uint32_t>((tri - sine) / 2);
    const uint32_t d = up_CalDly10(44100, up_tDly50[30]);
    for (const uint8_t config : {uint8_t{0}, uint8_t{1}}) {
        RecordingRecord r;
        r.rec.config = config;
        r.rec.mode = 1;
        r.Select(&u5m_ModList, 4, user);
        r.adrs[69 / 3] = 1;
        r.Entry(UP_ENTRY_SETUP, 0);
        EXPECT_EQ(LastCoef(r, 4), 16 * tri);
        EXPECT_EQ(LastCoef(r, 55), 16 * sine);
        EXPECT_EQ(r.adrs[6 / 3], 1 + d + 1);
        EXPECT_EQ(r.adrs[51 / 3], 1 + d + e + config);
        EXPECT_EQ(r.adrs[57 / 3], 1 + d + e + 1);
        EXPECT_EQ(r.rec.status, 1);
        EXPECT_EQ(LastCoef(r, 66), up_CalFb(250, 10));
    }
    // Amplitude-modulated chorus: P1 is the AM depth, the three-phase one keeps it at 0 whatever P1 says.
    const uint16_t am[32] = {20, 90, 60, 10, 30, 10, 64, 40, 64, 64, 30, 64, 10, 0, 1, 0};
    RecordingRecord de;
    de.Select(&u5m_ModList, 35, am);
    de.Entry(UP_ENTRY_SETUP, 0);
    // In this layout P2 is the delay depth, and 60 is doubled to 120 for slot 4. Only right-stream
    // addresses are compared, so the left write point need not be put in first.
    EXPECT_EQ(LastCoef(de, 5), static_cast<int16_t>(up_SetLfoad(90)));
    EXPECT_EQ(LastCoef(de, 4), static_cast<int16_t>(up_SetLfopd(120)));
    EXPECT_EQ(LastCoef(de, 71), up_CalFb(376, 10));
    EXPECT_EQ(de.adrs[30 / 3], 65537 + d + 1);
    RecordingRecord de3;
    de3.Select(&u5m_ModList, 36, am);
    de3.Entry(UP_ENTRY_SETUP, 0);
    EXPECT_EQ(LastCoef(de3, 5), static_cast<int16_t>(up_SetLfoad(0)));
    EXPECT_EQ(LastCoef(de3, 4), 16 * tri);
    EXPECT_EQ(LastCoef(de3, 73), up_CalFb(250, 10));
    EXPECT_EQ(de3.adrs[57 / 3], 65537 + d + e + 1);
}

// ---- Delays ----

/** Runs an impulse on the left input through `base` on the real block; returns both outputs. */
struct Impulse {
    std::vector<float> left;
    std::vector<float> right;
};

Impulse RunImpulse(uint32_t base, const uint16_t* user, float rate, size_t frames, float amplitude = 1.0f) {
    auto block = MakeBlock();
    block->SetSampleRate(rate);
    uint16_t h[32] = {64};
    block->SetType(base, user, h);
    Settle(*block);
    std::vector<float> in(frames, 0.0f);
    std::vector<float> silent(frames, 0.0f);
    in[0] = amplitude;
    Impulse out{std::vector<float>(frames), std::vector<float>(frames)};
    for (size_t done = 0; done < frames; done += 4096) {
        // The last chunk may be shorter: 140000 frames are 34 chunks of 4096 and one of 736.
        const int n = static_cast<int>(std::min<size_t>(4096, frames - done));
        float* i[2] = {in.data() + done, silent.data() + done};
        float* o[2] = {out.left.data() + done, out.right.data() + done};
        block->Process(i, o, n);
    }
    return out;
}

/** The first sample after `from` whose magnitude passes `threshold`, or -1. */
long FirstAbove(const std::vector<float>& x, size_t from, float threshold) {
    // The search includes the index given; callers pass 1 to step over the sample where the
    // impulse enters.
    for (size_t i = from; i < x.size(); ++i) {
        if (std::fabs(x[i]) > threshold) {
            return static_cast<long>(i);
        }
    }
    return -1;
}

struct DelayCase {
    const char* name;
    float rate;
    // In tenths of a millisecond, while the lag counts samples. 1000 at 44.1 kHz is nominally 4410
    // samples, and the echo is expected at 4409.
    uint16_t time;
    long lag;
};

// At 48 kHz the longest time the limits allow reaches past the memory: held to its region it still
// echoes once, a whole memory later, not a wrapped 11582 samples.
const DelayCase kDelayLcr[] = {
    {"one_hundred_ms_44100", 44100.0f, 1000, 4409},
    {"one_hundred_ms_48000", 48000.0f, 1000, 4799},
    {"longest_44100", 44100.0f, 29721, 131066},
    {"longest_48000_held_to_the_memory", 48000.0f, 29721, 131070},
};

class DelayLcr : public testing::TestWithParam<DelayCase> {};

TEST_P(DelayLcr, ImpulseReturnsOnTheLeftAfterItsLength) {
    const DelayCase& c = GetParam();
    // P0 left, P1 right, P2 centre, P3 feedback delay; P4 64, P5 centre level 0, P9 all wet.
    const uint16_t u[32] = {c.time, 29721, 29721, 29721, 64, 0, 10, 0, 0, 127, 0, 0, 4, 64, 58, 64};
    const Impulse out = RunImpulse(130, u, c.rate, 140000);
    EXPECT_EQ(FirstAbove(out.left, 1, 1e-3f), c.lag);
    // Runs for the long cases alone. A length past the memory that wrapped round would echo after
    // about 11582 samples, so up to there the output must stay silent.
    for (size_t i = 0; i < 11583 && c.lag > 20000; ++i) {
        ASSERT_LT(std::fabs(out.left[i + 1]), 1e-3f) << i;
    }
}

INSTANTIATE_TEST_SUITE_P(Rates, DelayLcr, testing::ValuesIn(kDelayLcr),
                         [](const auto& row) { return std::string(row.param.name); });

TEST(Echo, EachLeftEchoIsTheFeedbackWordTimesTheOneBefore) {
    // P0 left delay 1 = 100 ms, P1 feedback 127, P4 damping 10 (flat), P7 delay-2 level 0, P9 all wet.
    const uint16_t u[32] = {1000, 127, 1000, 1, 10, 14860, 14860, 0, 0, 127, 0, 0, 4, 64, 58, 64};
    const Impulse out = RunImpulse(132, u, 44100.0f, 6 * 4410 + 100, 0.5f);
    const long first = FirstAbove(out.left, 1, 1e-4f);
    ASSERT_GT(first, 0);
    // The delay is measured, and later echoes are looked for at whole multiples of it. Flat
    // damping keeps the shape of the echoes, so one sample from each is enough to find the ratio,
    // 31500 / 32768 or about 0.961.
    const auto step = static_cast<size_t>(first);
    double previous = out.left[step];
    for (size_t k = 2; k * step < out.left.size(); ++k) {
        const double echo = out.left[k * step];
        EXPECT_NEAR(echo / previous, 31500.0 / 32768.0, 1e-5) << k;
        previous = echo;
    }
    // 127 lies 63 above 64, and 63 times 500 is 31500. That is just under 1.0 on the 32768 scale,
    // so the loop still dies away at the highest setting.
    EXPECT_EQ(up_CalFb(500, 127), 31500);
}

TEST(Echo, ANanBurstWithFullFeedbackLeavesTheDelayMemoryFinite) {
    auto block = MakeBlock();
    const uint16_t u[32] = {1000, 127, 1000, 127, 10, 14860, 14860, 127, 0, 64, 0, 0, 4, 64, 58, 64};
    uint16_t h[32] = {64};
    block->SetType(132, u, h);
    Settle(*block);
    std::vector<float> burst(256, std::numeric_limits<float>::quiet_NaN());
    std::vector<float> silence(4096, 0.0f);
    float* bad[2] = {burst.data(), burst.data()};
    std::vector<float> o1(4096), o2(4096);
    float* out[2] = {o1.data(), o2.data()};
    block->Process(bad, out, 256);
    float* quiet[2] = {silence.data(), silence.data()};
    // 40 passes of 4096 are 163840 frames, more than the 131072-sample memory, so a NaN that got
    // in would have had time to be fed back many times. The whole memory is then scanned, since a
    // NaN could sit where no tap reads at that moment.
    for (int k = 0; k < 40; ++k) {
        block->Process(quiet, out, 4096);
    }
    const float* memory = block->Delay();
    for (uint32_t i = 0; i < heff::dmi::up::sef::SEF_DELAY_FLOATS; ++i) {
        ASSERT_TRUE(std::isfinite(memory[i])) << i;
    }
}

TEST(DelayTypes, TapsFeedbackAndLayoutsThroughTheRecord) {
    const uint32_t rate = 44100;
    const auto len = [rate](uint32_t t) { return up_CalDly10(rate, t); };
    // Delay L, R: two feedback taps at half the word each into the one write point.
    RecordingRecord lr;
    const uint16_t ulr[32] = {1000, 2000, 3000, 4000, 100, 5, 0, 0, 0, 64, 0, 0, 4, 64, 58, 64};
    lr.Select(&u5m_ModList, 21, ulr);
    lr.adrs[69 / 3] = 1;
    lr.Entry(UP_ENTRY_SETUP, 0);
    EXPECT_EQ(lr.adrs[51 / 3], 1 + len(1000));
    EXPECT_EQ(lr.adrs[57 / 3], 1 + len(2000));
    EXPECT_EQ(lr.adrs[6 / 3], 1 + len(3000));
    EXPECT_EQ(lr.adrs[30 / 3], 1 + len(4000));
    // Two taps feed one write point, so each gets half the word; together they feed back as much
    // as one tap at the full word.
    EXPECT_EQ(LastCoef(lr, 64), up_CalFb(500, 100) / 2);
    EXPECT_EQ(LastCoef(lr, 65), up_CalFb(500, 100) / 2);
    int16_t damp[2] = {};
    up_SetFIR(1, 0, 5, 64, damp);
    EXPECT_EQ(LastCoef(lr, 54), damp[0]);
    EXPECT_EQ(LastCoef(lr, 59), damp[1]);
    EXPECT_EQ(LastCoef(lr, 80), up_GetWetCoe(1, 64, 64, 2));

    // Stereo delay L, R: the right taps behind the upper write point, held to half the memory at 48 kHz.
    RecordingRecord st;
    const uint16_t ust[32] = {14860, 14860, 1000, 1000, 100, 5, 0, 0, 0, 64, 0, 0, 4, 64, 58, 64};
    st.rec.sampleRate = 48000;
    st.Select(&u5m_ModList, 33, ust);
    st.Entry(UP_ENTRY_SETUP, 0);
    // Here setup sends both write points itself. 14860 at 48 kHz is 71328 samples, more than the
    // 65536 of one half, and is held at 65534: the left tap then lies at 65535, short of the right
    // write point at 65537.
    EXPECT_EQ(st.adrs[69 / 3], 1u);
    EXPECT_EQ(st.adrs[75 / 3], 65537u);
    EXPECT_EQ(st.adrs[51 / 3], 1u + 65534u);
    EXPECT_EQ(st.adrs[57 / 3], 65537u + 65534u);
    EXPECT_EQ(st.adrs[30 / 3], 65537 + up_CalDly10(48000, 1000));
    EXPECT_EQ(LastCoef(st, 71), up_CalFb(500, 100));
    EXPECT_EQ(LastCoef(st, 74), 32767);
}

TEST(CrossDelay, InputOneSwapsTheWritePointsAndKeepsEveryReadAddress) {
    RecordingRecord r;
    uint16_t u[32] = {1000, 2000, 100, 0, 10, 0, 0, 0, 0, 64, 0, 0, 4, 64, 58, 64};
    r.rec.mode = 1;
    r.Select(&u5m_ModList, 23, u);
    r.Entry(UP_ENTRY_SETUP, 0);
    // The taps cross over: slot 30 reads the stream based at 1 with the first time, and slot 6 the
    // stream based at 65537 with the second.
    const uint32_t tap1 = r.adrs[30 / 3];
    const uint32_t tap0 = r.adrs[6 / 3];
    EXPECT_EQ(tap1, 1 + up_CalDly10(44100, 1000));
    EXPECT_EQ(tap0, 65537 + up_CalDly10(44100, 2000));
    EXPECT_EQ(r.rec.status, 1);
    EXPECT_EQ(LastCoef(r, 64), up_CalFb(500, 100));
    EXPECT_EQ(LastCoef(r, 65), 0);
    // Swapping the write points trades the channels at the input. The streams stay where they are
    // in memory, so the taps need no new address, but the feedback word moves from slot 64 to slot
    // 72 to follow the swap.
    r.rec.uprm[3] = 1;
    r.sends.clear();
    r.Entry(UP_ENTRY_USER, 3);
    EXPECT_EQ(r.adrs[69 / 3], 65537u);
    EXPECT_EQ(r.adrs[75 / 3], 1u);
    for (const Call& c : r.sends) {
        EXPECT_TRUE(c.a != 6 && c.a != 30) << c;
    }
    EXPECT_EQ(LastCoef(r, 64), 0);
    EXPECT_EQ(LastCoef(r, 72), up_CalFb(500, 100));
    // The taps, recomputed, read the same streams.
    r.Entry(UP_ENTRY_USER, 0);
    r.Entry(UP_ENTRY_USER, 1);
    // Both events ran while the write points were swapped, so the addresses must be built on the
    // fixed bases 1 and 65537 and not on the current write points.
    EXPECT_EQ(r.adrs[30 / 3], tap1);
    EXPECT_EQ(r.adrs[6 / 3], tap0);
    r.rec.uprm[3] = 2;
    r.Entry(UP_ENTRY_USER, 3);
    EXPECT_EQ(LastCoef(r, 74), 32767);
    EXPECT_EQ(r.rec.status, 0);
}

/** Ticks the process-wide timer list `n` times. */
void Ticks(int n) {
    for (int k = 0; k < n; ++k) {
        up_TimerSystem();
    }
}

TEST(TempoDelay, TapsFollowTheNoteAndHalveWhenTooLongAfterAMute) {
    RecordingRecord r;
    uint16_t u[32] = {11, 100, 10, 64, 64, 0, 0, 0, 0, 64, 0, 0, 4, 64, 58, 64};
    r.Select(&u5m_ModList, 24, u);
    r.adrs[69 / 3] = 1;
    r.Entry(UP_ENTRY_SETUP, 0);
    // Note 11 lasts 0.5 s, a beat at 120 per minute: nominally 22050 samples, 22049 after
    // conversion. With both offsets at the neutral 64 the four taps agree.
    for (const int slot : {6, 51, 30, 57}) {
        EXPECT_EQ(r.adrs[slot / 3], 1u + 22049u) << slot;
    }
    // A note change while running: the mute at once, the new taps four ticks later.
    r.rec.uprm[0] = 19;
    // The feedback slots 64, 65, 71 and 72 go to 0 together with the wet slots 78 and 85, so
    // neither the loop nor the output carries the jump when the taps move.
    r.sends.clear();
    r.Entry(UP_ENTRY_USER, 0);
    const std::vector<Call> mute = {{"SendCoef", 64, 0}, {"SendCoef", 65, 0}, {"SendCoef", 71, 0},
                                    {"SendCoef", 72, 0}, {"SendCoef", 78, 0}, {"SendCoef", 85, 0}};
    EXPECT_EQ(r.sends, mute);
    Ticks(3);
    EXPECT_EQ(r.sends.size(), mute.size());
    Ticks(1);
    for (const int slot : {6, 51, 30, 57}) {
        EXPECT_EQ(r.adrs[slot / 3], 1u + 66148u) << slot;
    }
    EXPECT_EQ(LastCoef(r, 64), up_CalFb(500, 100));
    EXPECT_EQ(LastCoef(r, 78), up_GetWetCoe(1, 64, 0, 2));
    // A tempo change recomputes them the same way.
    r.rec.uprm[0] = 11;
    // 600 is 60 beats per minute, where note 11 lasts a second, 10000 tenths of a millisecond. The
    // note was put back without an event, so the tempo change alone has to bring it in.
    r.SetTempo(600);
    Ticks(4);
    EXPECT_EQ(r.adrs[6 / 3], 1u + up_CalDly10(44100, 10000));
    // Offsets that take a length to zero or below give one sample; nothing loops.
    r.rec.uprm[0] = 0;
    r.rec.uprm[3] = 1;
    r.rec.uprm[4] = 1;
    r.Entry(UP_ENTRY_USER, 4);
    Ticks(4);
    // The tap at slot 51 comes out at zero or below and is held at one sample: 1 + 1 = 2. The one
    // at slot 6 loses 63 steps of 1 ms, and 83.3 - 63 leaves 20.3 ms.
    EXPECT_EQ(r.adrs[51 / 3], 2u);
    EXPECT_EQ(r.adrs[6 / 3], 1u + up_CalDly10(44100, 833 - 630));  // at 60 beats per minute
}

TEST(TempoDelay, EchoAndCrossDelayFitTheirHalvesOfTheMemory) {
    RecordingRecord e;
    uint16_t u[32] = {19, 100, 10, 64, 64, 0, 0, 0, 0, 64, 0, 0, 4, 64, 58, 64};
    e.Select(&u5m_ModList, 25, u);
    e.adrs[69 / 3] = 1;
    e.Entry(UP_ENTRY_SETUP, 0);
    EXPECT_EQ(e.adrs[75 / 3], 65537u);
    // Note 19 is 66148 samples, more than the 65536 a channel has in the split memory, so its
    // length must come down. Both taps have to stay in their own half and keep the same length.
    EXPECT_LT(e.adrs[51 / 3], 65536u);
    EXPECT_LT(e.adrs[57 / 3], 131072u);
    EXPECT_EQ(e.adrs[57 / 3] - 65537u, e.adrs[51 / 3] - 1u);
    EXPECT_EQ(LastCoef(e, 71), up_CalFb(500, 100));

    RecordingRecord c;
    uint16_t uc[32] = {19, 11, 100, 0, 10, 64, 0, 0, 0, 64, 0, 0, 4, 64, 58, 64};
    c.Select(&u5m_ModList, 26, uc);
    c.Entry(UP_ENTRY_SETUP, 0);
    // Note 19 is too long for half the memory and is halved to 33074, which keeps it in step with
    // the beat; note 11 fits and keeps its 22049.
    EXPECT_EQ(c.adrs[30 / 3], 1u + 66148u / 2u);
    EXPECT_EQ(c.adrs[6 / 3], 65537u + 22049u);
}

// ---- Rotary speakers, tremolo, auto pan, vibe, ambience ----

TEST(LevelTypes, H0AloneSetsTheWetWordAndP9SendsNothing) {
    struct Row {
        uint8_t local;
        const char* name;
    };
    for (const Row row : {Row{28, "two_rotor"}, Row{29, "tremolo"}, Row{30, "auto_pan"},
                          Row{37, "tempo_tremolo"}, Row{38, "tempo_auto_pan"}}) {
        RecordingRecord r;
        uint16_t u[32] = {20, 60, 60, 64, 0, 10, 64, 40, 64, 64, 30, 30, 10, 64, 1, 0};
        uint16_t h[32] = {70};
        r.Select(&u5m_ModList, row.local, u, h);
        r.Entry(UP_ENTRY_SETUP, 0);
        EXPECT_EQ(LastCoef(r, 78), up_GetLvlCoe(70, 2)) << row.name;
        EXPECT_EQ(LastCoef(r, 85), up_GetLvlCoe(70, 2)) << row.name;
        // Slot 80 carries the dry word in the types with a balance. Here it must not be sent at
        // all, so P9 has nothing to act on.
        EXPECT_EQ(LastCoef(r, 80), -99999) << row.name;
        r.sends.clear();
        r.Entry(UP_ENTRY_USER, 9);
        EXPECT_TRUE(r.sends.empty()) << row.name;
        r.rec.hprm[0] = 52;
        r.Entry(UP_ENTRY_HIDDEN, 0);
        EXPECT_EQ(r.sends, (std::vector<Call>{{"SendCoef", 78, up_GetLvlCoe(52, 2)},
                                              {"SendCoef", 85, up_GetLvlCoe(52, 2)}}))
            << row.name;
    }
}

TEST(Tremolo, StereoWritesTheRightInputAt1024AndReadsItASampleLater) {
    RecordingRecord r;
    uint16_t u[32] = {64, 127, 0, 0, 0, 10, 64, 40, 64, 64, 30, 64, 10, 64, 1, 0};
    r.Select(&u5m_ModList, 29, u);
    r.adrs[69 / 3] = 1;
    r.rec.mode = 1;
    r.Entry(UP_ENTRY_SETUP, 0);
    // The stream is read a sample after it is written, so the right one can start as near as 1024
    // and not at 65537. Unlike in the chorus, mode 1 leaves the status at 0 while the input is
    // stereo.
    EXPECT_EQ(r.adrs[75 / 3], 1024u);
    EXPECT_EQ(r.adrs[30 / 3], 1025u);
    EXPECT_EQ(r.adrs[33 / 3], 1025u);
    EXPECT_EQ(r.rec.status, 0);
    EXPECT_EQ(LastCoef(r, 5), static_cast<int16_t>(up_SetLfoad(127)));
    r.rec.uprm[14] = 0;
    r.Entry(UP_ENTRY_USER, 14);
    EXPECT_EQ(r.adrs[75 / 3], 0u);
    EXPECT_EQ(r.adrs[30 / 3], 2u);
    EXPECT_EQ(r.rec.status, 1);
    EXPECT_EQ(LastCoef(r, 68), 16384);
}

TEST(AutoPan, OnlyTheFrontToBackDirectionsModulateTheDelay) {
    for (uint16_t p3 = 0; p3 <= 5; ++p3) {
        RecordingRecord r;
        uint16_t u[32] = {20, 60, 127, p3, 0, 10, 64, 40, 64, 64, 30, 64, 10};
        r.Select(&u5m_ModList, 30, u);
        r.Entry(UP_ENTRY_SETUP, 0);
        const bool moves = p3 == 3 || p3 == 4;
        EXPECT_EQ(LastCoef(r, 4), static_cast<int16_t>(up_SetLfopd(moves ? 31 : 0))) << p3;
        // Direction 5 stands apart: it has its own words in slots 0 and 1, sets the top bit of LFO
        // 0's second word and clears the three-bit field at bit 12 of LFO 1's, which holds 4 in
        // the other directions.
        EXPECT_EQ(LastCoef(r, 0), p3 == 5 ? 15360 : 2048) << p3;
        EXPECT_EQ(LastCoef(r, 1), p3 == 5 ? 16384 : 0) << p3;
        EXPECT_EQ((r.lfo[1] >> 15) & 1, p3 == 5 ? 1 : 0) << p3;
        EXPECT_EQ((r.lfo[3] >> 12) & 7, p3 == 5 ? 0 : 4) << p3;
    }
}

TEST(Ambience, PolarityZeroSendsTheDelayedSignalInvertedToTheRight) {
    const uint16_t u[32] = {40, 0, 0, 0, 0, 4, 64, 58, 64, 127};
    const Impulse out = RunImpulse(141, u, 44100.0f, 8192);
    const long first = FirstAbove(out.left, 1, 1e-3f);
    ASSERT_GT(first, 0);
    // The arrival found in the first run serves for the second as well, because P1 flips the signs
    // and does not move the echo.
    const auto k = static_cast<size_t>(first);
    EXPECT_GT(out.left[k], 0.0f);
    EXPECT_NEAR(out.right[k], -out.left[k], 1e-3f * std::fabs(out.left[k]) + 1e-4f);
    const uint16_t same[32] = {40, 1, 0, 0, 0, 4, 64, 58, 64, 127};
    const Impulse flipped = RunImpulse(141, same, 44100.0f, 8192);
    EXPECT_LT(flipped.left[k], 0.0f);
    EXPECT_GT(flipped.right[k], 0.0f);
}

struct TremoloRate {
    float rate;
    // In samples: 44100 / 16384 and 48000 / 17834 both come to about 2.69 Hz.
    size_t period;
};

class TremoloEnvelope : public testing::TestWithParam<TremoloRate> {};

/** The envelope of a 1 kHz tone: its period is the LFO's (the same 2.69 Hz at both rates) and it swings
 * from 1 to 1 - P1/127 of its peak. */
TEST_P(TremoloEnvelope, PeriodAndSwingOfA1kHzTone) {
    const TremoloRate& c = GetParam();
    auto block = MakeBlock();
    block->SetSampleRate(c.rate);
    const uint16_t u[32] = {64, 64, 0, 0, 0, 4, 64, 58, 64, 127, 14, 64, 10, 4, 0, 0};
    uint16_t h[32] = {64};
    block->SetType(139, u, h);
    Settle(*block);
    const size_t frames = 4 * c.period + 8192;
    std::vector<float> tone(frames);
    for (size_t i = 0; i < frames; ++i) {
        tone[i] = 0.5f * static_cast<float>(std::sin(2.0 * 3.14159265358979 * 1000.0 * double(i) / c.rate));
    }
    std::vector<float> outL(frames), outR(frames);
    for (size_t done = 0; done < frames; done += 4096) {
        const int n = static_cast<int>(std::min<size_t>(4096, frames - done));
        float* in[2] = {tone.data() + done, tone.data() + done};
        float* out[2] = {outL.data() + done, outR.data() + done};
        block->Process(in, out, n);
    }
    // Peak of each 1 ms window: the envelope, sampled once a tone cycle.
    const size_t window = static_cast<size_t>(c.rate / 1000.0f);
    std::vector<float> env;
    for (size_t i = 0; i + window <= frames; i += window) {
        float m = 0.0f;
        for (size_t k = i; k < i + window; ++k) {
            m = std::max(m, std::fabs(outL[k]));
        }
        env.push_back(m);
    }
    // The windows where the envelope is lowest, one per period: their spacing is the period.
    const size_t per = c.period / window;
    std::vector<size_t> minima;
    // At 44.1 kHz a window is 44 samples and a period 372 windows. Each whole stretch of that
    // length gives its lowest window, four of them in this run.
    for (size_t start = 0; start + per <= env.size(); start += per) {
        minima.push_back(static_cast<size_t>(std::min_element(env.begin() + static_cast<long>(start),
                                                              env.begin() + static_cast<long>(start + per)) -
                                             env.begin()));
    }
    ASSERT_GE(minima.size(), 3u);
    // The first minimum is left out because the start may still be settling, so size - 2 gaps
    // remain, and the check for three minima keeps that from being 0. A minimum is only found to
    // the nearest window, hence the tolerance of two.
    const double spacing = double(minima.back() - minima[1]) * double(window) / double(minima.size() - 2);
    EXPECT_NEAR(spacing, double(c.period), 2.0 * double(window));
    const float hi = *std::max_element(env.begin() + static_cast<long>(per), env.end());
    const float lo = *std::min_element(env.begin() + static_cast<long>(per), env.end());
    // P1 = 64 gives 1 - 64/127, about 0.496, so the quietest point is about half the loudest. The
    // first period is left out of both extremes.
    EXPECT_NEAR(lo / hi, 1.0 - 64.0 / 127.0, 0.03);
}

INSTANTIATE_TEST_SUITE_P(Rates, TremoloEnvelope,
                         testing::Values(TremoloRate{44100.0f, 16384}, TremoloRate{48000.0f, 17834}),
                         [](const auto& row) { return std::to_string(static_cast<int>(row.param.rate)); });

}  // namespace
