/*
 * Checks the u5m dynamics list, local types 0 to 5, from two sides: the words it sends to a
 * recording record, and the sound the kernel makes from those same words. CmpRecord fills in the
 * parameters and selects the list; a test then runs an entry and looks at coef, adrs or sends. The
 * gate with hold is stepped by calling its timer callback by hand, with detector readings queued
 * in script. The signal tests pass a record to CmpKernel, so the set-up entry has to run before
 * that kernel is built.
 */
#include "u5m_cmp.h"

#include "u5m_family_fixture.h"
#include "u5m_levels.h"
#include "u5m_lists.h"

#include <EffectsTestSupport.h>
#include <up_sef_u5m_cmp.h>
#include <up_cnv.h>
#include <up_family_tables.h>
#include <up_timer.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <iterator>
#include <cstdint>
#include <deque>
#include <string>
#include <vector>

namespace {

using veltrano::test::effects::Call;
using veltrano::test::effects::RecordingRecord;
using namespace veltrano::test::effects::levels;

/** A dynamics record at mid values: attack 5, release 5, threshold 100 (gates 80), ratio 3, output 100,
 *  P9 127; the enhancer's filter 40 and amount 64; the gate with hold's hold 2, gate on. Hidden trim 64. */
struct CmpRecord : RecordingRecord {
    explicit CmpRecord(uint8_t localType, uint8_t blockMode = 2) {
        uint16_t user[UP_PRM_COUNT] = {5, 5, 100, 3, 100, 0, 0, 0, 0, 127};
        // One index can mean different things by type: index 2 is a threshold for types 0, 2, 3
        // and 5 but the output level for types 1 and 4. Types 0 and 3 keep the values above as
        // they stand.
        if (localType == 1 || localType == 4) {
            user[0] = 40, user[1] = 64, user[2] = 100;
        } else if (localType == 2 || localType == 5) {
            user[2] = 80, user[3] = 100, user[4] = 2, user[15] = 1;
        }
        const uint16_t hidden[UP_PRM_COUNT] = {64};
        Select(&u5m_CmpList, localType, user, hidden);
        rec.mode = blockMode;
        // The lambda captures nothing and finds its record through r->owner. The owner is taken as
        // a RecordingRecord first and then cast down, so it must point at the base part of a
        // CmpRecord.
        rec.ReadValue = [](UP_CBlock_s* r, uint16_t item) {
            auto* self = static_cast<CmpRecord*>(static_cast<RecordingRecord*>(r->owner));
            self->reads.push_back(item);
            // An exhausted script reads as 0, which is a quiet detector. Tests that queue nothing,
            // such as TwoBlocksCountIndependently, depend on this.
            if (self->script.empty()) {
                return 0u;
            }
            const uint32_t v = self->script.front();
            self->script.pop_front();
            return v;
        };
    }
    std::vector<int64_t> Slots() const {
        std::vector<int64_t> slots;
        for (const Call& c : sends) {
            // rfind with position 0 matches only at the start of the text, so "SendCoef/held" is
            // taken as well as "SendCoef".
            if (c.what.rfind("SendCoef", 0) == 0) {
                slots.push_back(c.a);
            }
        }
        return slots;
    }
    // Gives the sends whose name starts with `what`, in sending order. Of("SendCoef") therefore
    // includes what Of("SendCoef/held") gives, and equal sizes mean that no coefficient was sent
    // unheld.
    std::vector<Call> Of(const std::string& what) const {
        std::vector<Call> out;
        for (const Call& c : sends) {
            if (c.what.rfind(what, 0) == 0) {
                out.push_back(c);
            }
        }
        return out;
    }
    // Forgets the recorded sends and nothing else: coef and adrs keep their last words, and script
    // and reads carry on where they were.
    void Clear() { sends.clear(); }
    // Detector readings still to be given out, one for each ReadValue call, front first.
    std::deque<uint32_t> script;
    // Item numbers asked for, in order, including those answered with the default 0.
    std::vector<uint16_t> reads;
};

TEST(CmpTables, LimitsIdsTypeNumbersAndConstants) {
    struct Cell {
        uint8_t type;
        int what;
        int index;
        uint16_t expected;
    };
    // Besides real limits, the rows cover questions that must answer 0: an index past the end (16,
    // or hidden 1), a negative index, an unknown question (4), a type past the last (6), and the
    // gate switch at index 15, which type 5 has and type 2 lacks.
    const Cell cells[] = {
        {0, UP_PRM_USER_MAX, 0, 19},
        {0, UP_PRM_USER_MIN, 2, 79},
        {3, UP_PRM_USER_MAX, 3, 7},
        {1, UP_PRM_USER_MIN, 0, 28},
        {4, UP_PRM_USER_MAX, 0, 58},
        {2, UP_PRM_USER_MIN, 2, 55},
        {5, UP_PRM_USER_MAX, 2, 97},
        {5, UP_PRM_USER_MAX, 4, 15},
        {5, UP_PRM_USER_MAX, 15, 1},
        {2, UP_PRM_USER_MAX, 15, 0},
        {0, UP_PRM_USER_MIN, 9, 1},
        {0, UP_PRM_USER_MAX, 16, 0},
        {6, UP_PRM_USER_MAX, 0, 0},
        {0, UP_PRM_HIDDEN_MAX, 0, 76},
        {0, UP_PRM_HIDDEN_MIN, 0, 52},
        {0, UP_PRM_HIDDEN_MAX, 1, 0},
        {0, 4, 0, 0},
        {0, UP_PRM_USER_MAX, -1, 0},
    };
    for (const Cell& c : cells) {
        // Type 6 has no layout to build from, so the record is made as type 0 and localType is
        // overwritten afterwards. The query then meets the bad type without Select having seen it.
        CmpRecord r(c.type < 6 ? c.type : 0);
        r.rec.localType = c.type;
        EXPECT_EQ(u5m_CmpVarPrmInfo(&r.rec, c.what, c.index), c.expected)
            << int{c.type} << " " << c.what << " " << c.index;
    }
    const uint16_t numbers[6] = {0x5300, 0x5100, 0x5400, 0xAB00, 0xAC00, 0x5408};
    for (uint8_t t = 0; t < 6; ++t) {
        CmpRecord r(t);
        EXPECT_EQ(u5m_CmpTypInfo(&r.rec, 0), numbers[t]);
        EXPECT_EQ(u5m_CmpTypInfo(&r.rec, 1), 0);
    }
    CmpRecord hold(5), gate(2);
    UP_PrmInfo_s a, b, h, other;
    u5m_CmpPrmInfo(&hold.rec, 0, &a);
    u5m_CmpPrmInfo(&gate.rec, 0, &b);
    ASSERT_EQ(a.count, 16);
    EXPECT_EQ(a.ids[4], 1458);
    EXPECT_EQ(a.ids[15], 1459);
    EXPECT_EQ(b.ids[4], 163);
    u5m_CmpPrmInfo(&gate.rec, 1, &h);
    ASSERT_EQ(h.count, 1);
    EXPECT_EQ(h.ids[0], 251);
    other.count = 7;
    // Argument 2 is neither the user list (0) nor the hidden list (1), so there is no id table to
    // point at.
    u5m_CmpPrmInfo(&gate.rec, 2, &other);
    EXPECT_EQ(other.ids, nullptr);
    UP_ConstPrm constants;
    // The constant for slot 53 is 0, the same word that the hold tests see when the gate is
    // closed.
    u5m_CmpGetConstPrm(&gate.rec, &constants);
    ASSERT_EQ(constants.coefCount, 3u);
    EXPECT_EQ(constants.coef[0].index, 18);
    EXPECT_EQ(constants.coef[1].index, 10);
    EXPECT_EQ(constants.coef[1].value, 16384);
    EXPECT_EQ(constants.coef[2].index, 53);
    EXPECT_EQ(constants.coef[2].value, 0);
}

// The word is the amount times 258: 64 gives 16512 and 127 gives 32766, just under the 16-bit
// limit of 32767. Slots 18 and 10 have to receive the same word.
TEST(CmpWords, EnhanceAmountSpansThePathGain) {
    for (const auto& [amount, word] : {std::pair{127, 32766}, std::pair{0, 0}, std::pair{64, 16512}}) {
        CmpRecord r(1);
        r.rec.uprm[1] = static_cast<uint16_t>(amount);
        r.Entry(UP_ENTRY_USER, 1);
        EXPECT_EQ(r.coef[18], word);
        EXPECT_EQ(r.coef[10], word);
    }
}

// The entry is the clamped value less the table's first threshold, 73 for the compressor and 55
// for the gates. Raw 0 on the compressor becomes 79 and so entry 6; subtracting first and clamping
// to the table's start would give entry 0. Raw 200 on the gate becomes 97, entry 42.
TEST(CmpWords, ThresholdsClampBeforeTheTable) {
    struct Case {
        uint8_t type;
        uint16_t raw;
        int entry;
    };
    // Raw values past the layout's limits (the compressor's layout stops at 79, its table at 73).
    for (const Case c : {Case{0, 0, 79 - 73}, Case{0, 500, 121 - 73}, Case{0, 100, 100 - 73}, Case{2, 0, 0},
                         Case{2, 200, 97 - 55}, Case{5, 70, 70 - 55}}) {
        CmpRecord r(c.type);
        r.rec.uprm[2] = c.raw;
        r.Entry(UP_ENTRY_USER, 2);
        EXPECT_EQ(r.coef[30], up_tb_coth[c.entry]) << int{c.type} << " " << c.raw;
        EXPECT_EQ(r.coef[41], c.type == 0 ? 128 : 8192);
        EXPECT_EQ(r.coef[42], c.type == 0 ? 1023 : 511);
    }
    // Raw attack, release and ratio values stay inside their tables.
    CmpRecord r(0);
    // 900 is past the end of all three tables, so the last usable entries are expected: attack 19,
    // release 15, ratio 7. Index 2 is left out because the cases above cover it.
    r.rec.uprm[0] = 900, r.rec.uprm[1] = 900, r.rec.uprm[3] = 900;
    for (int i : {0, 1, 3}) {
        r.Entry(UP_ENTRY_USER, i);
    }
    EXPECT_EQ(r.coef[55], up_tAttack[19]);
    EXPECT_EQ(r.coef[23], static_cast<int16_t>(up_tRelease[15]));
    // adrs holds one element for three slot numbers, so address slot 45 is element 15.
    EXPECT_EQ(r.adrs[45 / 3], up_SetCmpRatio(7));
}

// One side-chain case. `enhancer` picks the level curve (4 instead of 2), `halved` marks the
// stereo types, whose word is half the mono one, and `constant` marks the gates, whose word
// ignores the level and depends on config alone.
struct SideCase {
    const char* name;
    uint8_t type;
    uint8_t blockMode;
    uint8_t config;
    bool enhancer;
    bool halved;
    bool constant;
};

class CmpSideChain : public testing::TestWithParam<SideCase> {};

TEST_P(CmpSideChain, LevelFollowsTypeModeAndConfig) {
    const SideCase& c = GetParam();
    CmpRecord r(c.type, c.blockMode);
    r.rec.config = c.config;
    r.rec.level = 80;
    r.Entry(UP_ENTRY_SETUP, 0);
    int16_t expected = 0;
    if (c.constant) {
        expected = c.config == 1 ? 16384 : 32767;
    } else {
        int16_t l = up_GetLvlCoe(80, c.enhancer ? 4 : 2);
        // Block mode 1 takes the level unscaled; the other mode tested takes 0.7071 of it. The
        // scaled value is truncated before the halving below, and the order can matter by one: 3
        // becomes 2 and then 1, whereas halving first gives 1 and then 0.
        if (c.blockMode != 1) {
            l = static_cast<int16_t>(std::trunc(static_cast<float>(l) * 0.70710677f));
        }
        expected = c.halved ? static_cast<int16_t>(l >> 1) : l;
    }
    EXPECT_EQ(r.coef[19], expected);
    EXPECT_EQ(r.coef[20], expected);
}

INSTANTIATE_TEST_SUITE_P(Types, CmpSideChain,
                         testing::Values(SideCase{"Compressor", 0, 2, 0, false, true, false},
                                         SideCase{"CompressorMode1", 0, 1, 0, false, true, false},
                                         SideCase{"MonoCompressor", 3, 2, 0, false, false, false},
                                         SideCase{"Enhancer", 1, 2, 0, true, true, false},
                                         SideCase{"MonoEnhancerMode1", 4, 1, 0, true, false, false},
                                         SideCase{"Gate", 2, 2, 0, false, false, true},
                                         SideCase{"GateConfig1", 2, 2, 1, false, false, true},
                                         SideCase{"GateWithHoldConfig1", 5, 1, 1, false, false, true}),
                         [](const testing::TestParamInfo<SideCase>& c) { return std::string(c.param.name); });

// Runs set-up for types 0 to 4 and checks the whole routing. The mono types put half the stereo
// word in slot 12 and the other half in slot 11, so the compressor's 8192 + 8192 matches the
// stereo 16384, and their right output is fed from A instead of B.
TEST(CmpWords, SetupIsHeldAndSendsTheTypesMatrixAndOutput) {
    struct Case {
        uint8_t type;
        int16_t matrix[3];  // 12, 4, 11
        bool a2r;           // output to the right from A (91) rather than from B (93)
        int outputIndex;
    };
    for (const Case c : {Case{0, {16384, 16384, 0}, false, 4}, Case{3, {8192, 0, 8192}, true, 4},
                         Case{1, {32767, 32767, 0}, false, 2}, Case{4, {16384, 0, 16384}, true, 2},
                         Case{2, {16384, 16384, 0}, false, 3}}) {
        CmpRecord r(c.type);
        r.Entry(UP_ENTRY_SETUP, 0);
        // The hold is back at 0 when the entry returns, while the equal sizes below show that the
        // coefficients sent on the way all went out held.
        EXPECT_EQ(r.rec.hold, 0);
        EXPECT_TRUE(r.Of("SendCoef/held").size() == r.Of("SendCoef").size()) << int{c.type};
        EXPECT_EQ(r.coef[12], c.matrix[0]);
        EXPECT_EQ(r.coef[4], c.matrix[1]);
        EXPECT_EQ(r.coef[11], c.matrix[2]);
        // 100 and 64 are the output level and hidden trim that CmpRecord sets. The first argument
        // separates the enhancers (0) from the compressors and gates (1).
        const int16_t o = up_GetOutCoe(c.type == 1 || c.type == 4 ? 0 : 1, 100, 64, 2);
        EXPECT_EQ(r.coef[90], o);
        EXPECT_EQ(r.coef[c.a2r ? 91 : 93], o);
        EXPECT_EQ(r.coef[c.a2r ? 93 : 91], 0);
        const bool enhancer = c.type == 1 || c.type == 4;
        EXPECT_EQ(r.coef[89], enhancer ? 8192 : 0);
        EXPECT_EQ(r.coef[33], enhancer ? 0 : 8192);
        EXPECT_EQ(r.coef[34], enhancer ? 20480 : 0);
        EXPECT_EQ(r.coef[70], 16384);
        EXPECT_EQ(r.coef[94], up_GetLvlCoe(64, 2));
        for (const Call& s : r.Of("SendCoef")) {
            EXPECT_NE(s.a, 87);
        }
        // A hidden trim change is the output level's change; other hidden indexes do nothing.
        r.Clear();
        // The new trim is stored before the entry for index 1 runs, so silence there proves that
        // the index decides, not a changed value. The entry for index 0 then picks up the same 76.
        r.rec.hprm[0] = 76;
        r.Entry(UP_ENTRY_HIDDEN, 1);
        EXPECT_TRUE(r.sends.empty());
        r.Entry(UP_ENTRY_HIDDEN, 0);
        EXPECT_EQ(r.coef[90], up_GetOutCoe(enhancer ? 0 : 1, 100, 76, 2));
        r.Clear();
        r.Entry(UP_ENTRY_USER, 12);
        EXPECT_TRUE(r.sends.empty());
    }
    CmpRecord past(0);
    // The record is built as a valid compressor and then moved to a type past the last, for which
    // set-up must send nothing.
    past.rec.localType = 6;
    past.Entry(UP_ENTRY_SETUP, 0);
    EXPECT_TRUE(past.sends.empty());
}

// ---- The gate with hold ----

struct HoldCase {
    // One run of the hold control takes one reading, and 65536 is the lowest that counts as
    // signal: 65535 already closes the gate when the hold is 0. The length of `open` sets the
    // number of runs; where it exceeds `readings`, the extra run reads 0 from the empty script.
    const char* name;
    uint16_t hold;
    uint16_t gateOn;
    std::vector<uint32_t> readings;
    /** Slot 53 after each run (the set-up's own run first). */
    std::vector<int16_t> open;
};

class CmpHold : public testing::TestWithParam<HoldCase> {};

TEST_P(CmpHold, OpensWhileSignalAndForTheHold) {
    const HoldCase& c = GetParam();
    CmpRecord r(5);
    r.rec.uprm[4] = c.hold;
    r.rec.uprm[15] = c.gateOn;
    r.rec.uprm[1] = 7;
    // The script has to be filled before set-up, because set-up runs the control once itself and
    // takes the first reading.
    r.script.assign(c.readings.begin(), c.readings.end());
    std::vector<int16_t> seen;
    r.Entry(UP_ENTRY_SETUP, 0);
    seen.push_back(r.coef[53]);
    EXPECT_EQ(up_TimerGetStatus(&r.work.timer), UP_TIMER_ATTACHED);
    EXPECT_EQ(r.work.timer.period, 10);
    while (seen.size() < c.open.size()) {
        // Clearing before each callback leaves only this run's sends, so the count of one rate
        // below belongs to a single run.
        r.Clear();
        r.work.timer.callback(r.work.timer.argument);
        seen.push_back(r.coef[53]);
        // Each run sends the rate first: 1 to open, the release's rate to close.
        const auto ipr = r.Of("SendBlockIpr");
        ASSERT_EQ(ipr.size(), 1u);
        EXPECT_EQ(ipr[0].a, r.coef[53] == 0 ? t_RelTime[7] : 1);
    }
    EXPECT_EQ(seen, c.open);
    // The control may ask the detector for item 52 and nothing else, however many runs were made.
    for (uint16_t item : r.reads) {
        EXPECT_EQ(item, 52);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Readings, CmpHold,
    testing::Values(
        HoldCase{"HoldZeroReleasesAtOnce", 0, 1, {65536, 65535, 0}, {32767, 0, 0}},
        HoldCase{"HoldZeroSignalKeepsOpen", 0, 1, {0x7FFF0000, 65536, 0, 65536}, {32767, 32767, 0, 32767, 0}},
        // Hold 1: five quiet runs stay open, the sixth closes; a signal restarts the count.
        HoldCase{"HoldOneCountsRuns",
                 1,
                 1,
                 {65536, 0, 0, 0, 0, 0, 0, 65536, 0, 0, 0, 0, 0, 0},
                 {32767, 32767, 32767, 32767, 32767, 32767, 0, 32767, 32767, 32767, 32767, 32767, 32767, 0}},
        HoldCase{"GateOffStaysOpen", 0, 0, {0, 0, 0, 0}, {32767, 32767, 32767, 32767, 32767}}),
    [](const testing::TestParamInfo<HoldCase>& c) { return std::string(c.param.name); });

// The quiet count has to belong to the block. With hold 1 the sixth quiet run closes: a reaches
// six, one from set-up and five here, while b is only at its second. A count shared by both would
// be past six when b runs, and b would close too.
TEST(CmpHold, TwoBlocksCountIndependently) {
    CmpRecord a(5), b(5);
    for (CmpRecord* r : {&a, &b}) {
        r->rec.uprm[4] = 1;
        r->Entry(UP_ENTRY_SETUP, 0);  // one quiet run each: count 1
    }
    // Five more quiet runs of a alone close it; b, which has seen one, is still holding.
    for (int k = 0; k < 5; ++k) {
        a.work.timer.callback(a.work.timer.argument);
    }
    EXPECT_EQ(a.coef[53], 0);
    b.work.timer.callback(b.work.timer.argument);
    EXPECT_EQ(b.coef[53], 32767);
}

// A changed hold or gate switch takes effect at once instead of at the next timer call. The single
// SendBlockIpr is the sign that the control ran, since a run sends exactly one rate.
TEST(CmpHold, HoldAndGateChangesRunTheControlOthersNot) {
    CmpRecord r(5);
    r.Entry(UP_ENTRY_SETUP, 0);
    for (int index : {4, 15}) {
        r.Clear();
        r.Entry(UP_ENTRY_USER, index);
        EXPECT_EQ(r.Of("SendBlockIpr").size(), 1u) << index;
    }
    r.Clear();
    r.Entry(UP_ENTRY_USER, 1);  // the release only chooses the closing rate
    EXPECT_TRUE(r.sends.empty());
}

// ---- Signals through the real kernel ----

/** The real kernel at `rate` after the family's constant words and every word a record sent. */
struct CmpKernel {
    // Takes the words the record has sent up to now; changes made to the record later do not reach
    // this kernel.
    CmpKernel(const RecordingRecord& r, float rate) : kernel(harness.Scratch()) {
        kernel.SetSampleRate(rate);
        kernel.Reset();
        veltrano::test::effects::LoadWords(kernel, u5m_CmpGetConstPrm, r);
    }
    // Feeds the same signal to both inputs. The kernel's state carries over from one call to the
    // next until Reset.
    void Run(const std::vector<float>& x) { harness.Run(kernel, x, x, left, right); }

    // Must stay declared before kernel: members are built in declaration order, and the kernel is
    // constructed from this harness's scratch memory.
    veltrano::test::effects::KernelHarness harness;
    heff::dmi::up::sef::McdU5mCmp kernel;
    std::vector<float> left, right;
};

// Level in dB of the left output for a 1 kHz tone. The tone lasts one second and only the second
// half is measured, when the attack is over. A new kernel for each call keeps one level from
// affecting the next.
double SteadyLevel(const RecordingRecord& r, double dbfs) {
    CmpKernel k(r, 44100.0f);
    k.Run(Tones(44100, {{1000.0, dbfs}}));
    return Db(Rms(k.left, 22050, 22050));
}

TEST(CmpSignals, TheCompressorRaisesItsOutputLessThanItsInputAndMoreSoAtHigherRatios) {
    // The lowest threshold (79, about -50 dBFS here); the gain stage works at four times the input (the
    // curves give 1 below the threshold), so the levels stay below its clamp at -12 dBFS peak.
    const double levels[] = {-50.0, -40.0, -30.0, -20.0};
    double out[8][4] = {};
    for (uint16_t ratio = 0; ratio <= 7; ++ratio) {
        CmpRecord r(0);
        r.rec.uprm[2] = 79;
        r.rec.uprm[3] = ratio;
        r.Entry(UP_ENTRY_SETUP, 0);
        for (size_t k = 0; k < std::size(levels); ++k) {
            out[ratio][k] = SteadyLevel(r, levels[k]);
        }
    }
    // Comparing steps between neighbouring levels cancels the fixed gain and leaves the slope. The
    // input rises 10 dB a step: ratio 0 must follow within 0.2 dB, the others must rise by less
    // than 9.7 dB. Neighbouring ratios may tie, hence the 0.05 dB of slack.
    for (size_t k = 1; k < std::size(levels); ++k) {
        const double in = levels[k] - levels[k - 1];
        // Ratio 0 follows the input; every other ratio rises by less, the higher the ratio the less.
        EXPECT_NEAR(out[0][k] - out[0][k - 1], in, 0.2) << levels[k];
        for (int ratio = 1; ratio <= 7; ++ratio) {
            EXPECT_LT(out[ratio][k] - out[ratio][k - 1], in - 0.3)
                << "ratio " << ratio << " at " << levels[k];
            EXPECT_LE(out[ratio][k] - out[ratio][k - 1], out[ratio - 1][k] - out[ratio - 1][k - 1] + 0.05)
                << "ratio " << ratio << " at " << levels[k];
        }
    }
}

TEST(CmpSignals, TheGateShutsAQuietToneAndPassesALouderOneAtItsOutputGain) {
    CmpRecord r(2);
    r.rec.uprm[2] = 97;
    r.rec.uprm[1] = 0;
    r.Entry(UP_ENTRY_SETUP, 0);
    // The open gain the words give: input matrix, gain stage (4 x the curve's top), output matrix.
    const auto w = [&](int slot) { return static_cast<double>(r.coef[slot]) / 32768.0; };
    // Slot words are fractions of 32768. With 16384 in slot 12, for example, 8 * w(12) is 4.
    const double open = 8.0 * w(2) * w(12) * 4.0 * (32767.0 / 32768.0) * 16.0 * w(90) * w(94);
    EXPECT_NEAR(SteadyLevel(r, -40.0), -40.0 + Db(open), 1.0);
    // The limit is set against what an open gate would give at -80 dBFS, so the tone's own
    // quietness cannot pass for gating: the gate has to take off more than 60 dB.
    EXPECT_LT(SteadyLevel(r, -80.0), -80.0 + Db(open) - 60.0);
}

// Both tones go in at -36 dBFS, so the input's tilt is 0 dB and the difference between them at the
// output is free of overall gain. Each amount must add more than 0.5 dB; the first passes against
// -1e9 and only sets the starting point.
TEST(CmpSignals, TheEnhancerRaisesHighsAgainstLowsAsItsAmountRises) {
    double previous = -1e9;
    for (uint16_t amount : {0, 32, 64, 127}) {
        CmpRecord r(1);
        r.rec.uprm[0] = 40;
        r.rec.uprm[1] = amount;
        r.Entry(UP_ENTRY_SETUP, 0);
        CmpKernel k(r, 44100.0f);
        k.Run(Tones(44100, {{200.0, -36.0}, {5000.0, -36.0}}));
        const double tilt =
            Db(PartRms(k.left, 22050, 22050, 5000.0)) - Db(PartRms(k.left, 22050, 22050, 200.0));
        EXPECT_GT(tilt, previous + 0.5) << amount;
        previous = tilt;
    }
}

TEST(CmpKernel, DetectorReadingsFollowTheCurveAndResetKeepsTheWords) {
    CmpRecord r(2);
    r.rec.uprm[2] = 97;
    r.Entry(UP_ENTRY_SETUP, 0);
    CmpKernel k(r, 44100.0f);
    EXPECT_EQ(k.kernel.ReadValue(51), 0u);
    k.Run(Tones(4410, {{1000.0, -20.0}}));
    // 65536 is the same limit at which the hold control opens, so this ties the kernel's real
    // readings to the scripted ones in the CmpHold cases.
    EXPECT_GE(k.kernel.ReadValue(52), 65536u);
    const std::vector<float> quiet(44100, 0.0f);
    k.Run(quiet);
    EXPECT_LT(k.kernel.ReadValue(52), 65536u);
    // Reset keeps the words: the same tone gives the same output.
    k.kernel.Reset();
    k.Run(Tones(22050, {{1000.0, -20.0}}));
    const double again = Rms(k.left, 11025, 11025);
    CmpKernel fresh(r, 44100.0f);
    fresh.Run(Tones(22050, {{1000.0, -20.0}}));
    EXPECT_NEAR(again, Rms(fresh.left, 11025, 11025), 1e-6);
    // A rate index of 0 moves the offset at once, any other glides.
    k.kernel.SendBlockIpr(0);
    EXPECT_TRUE(k.kernel.Offset().immediate);
    k.kernel.SendBlockIpr(30);
    EXPECT_FALSE(k.kernel.Offset().immediate);
}

}  // namespace
