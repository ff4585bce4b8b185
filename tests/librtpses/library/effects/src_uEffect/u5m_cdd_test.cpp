/*
 * Checks one family of effect types in three ways. The first tests call the parameter and type
 * queries directly on a hand-made block. Most others run the family's entry routine on a record
 * that logs coefficient and address sends, then compare the stored words with values built from
 * the filter design helpers. The signal tests replay such a log into the real kernel and measure
 * distortion, echo lag and level. Deferred changes hang on a process-wide timer list, so those
 * tests advance time with explicit ticks or by running audio, and a change left pending would
 * reach into later tests.
 */
#include "u5m_cdd.h"

#include "u5m_lists.h"

#include <EffectsTestSupport.h>
#include <up_sef_u5m_cdd.h>
#include <sef_block.h>
#include <up_cnv.h>
#include <up_family_tables.h>
#include <up_filter_design.h>
#include <up_timer.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include <cstdint>
#include <string>

namespace {

// The memory size handed to the limit queries. At 44100 Hz 131072 samples last 2.97215 s, which
// gives the 29721 steps of 0.1 ms in the rows below; at 48000 Hz the same memory gives 27306.
uint32_t FullMemory(UP_CBlock_s*) {
    return 131072;
}

// Sets the type, the rate and the memory callback, which is what the info queries are tested with.
// Tests that run the entry routine use CddRecord instead.
UP_CBlock_s Block(uint8_t localType, uint32_t rate = 44100) {
    UP_CBlock_s block;
    block.localType = localType;
    block.sampleRate = rate;
    block.GetMemSize = FullMemory;
    return block;
}

// One query and its answer: `what` selects the question (user or hidden, minimum or maximum),
// `index` is the position in that parameter row, and `rate` matters where the limit is a delay
// time.
struct LimitCase {
    const char* name;
    uint8_t localType;
    int what;
    int index;
    uint32_t rate;
    uint16_t expected;
};

class CddLimits : public testing::TestWithParam<LimitCase> {};

// One query per row. Positions outside a row, types beyond the table, an unknown question and a
// negative index must all answer 0 rather than read past a table, and a rate of 0 must answer 0
// instead of dividing by it.
TEST_P(CddLimits, AnswerTheTypesRow) {
    const LimitCase& c = GetParam();
    UP_CBlock_s block = Block(c.localType, c.rate);
    EXPECT_EQ(u5m_CddVarPrmInfo(&block, c.what, c.index), c.expected);
}

INSTANTIATE_TEST_SUITE_P(Rows, CddLimits,
                         testing::Values(
                             // The delay times' maximum: the memory's length in 0.1 ms at the rate asked.
                             LimitCase{"DelayTimeAt44k", 4, UP_PRM_USER_MAX, 0, 44100, 29721},
                             LimitCase{"DelayTimeAt48k", 4, UP_PRM_USER_MAX, 0, 48000, 27306},
                             LimitCase{"ThirdFreeDelayTime", 7, UP_PRM_USER_MAX, 2, 44100, 29721},
                             LimitCase{"TableOnlyRowDelayTime", 12, UP_PRM_USER_MAX, 0, 44100, 29721},
                             LimitCase{"TableOnlyRowLikeFreeDelay", 13, UP_PRM_USER_MAX, 1, 44100, 29721},
                             LimitCase{"DelayTimeMinimum", 6, UP_PRM_USER_MIN, 1, 44100, 1},
                             LimitCase{"ZeroRate", 6, UP_PRM_USER_MAX, 0, 0, 0},
                             // Ordinary cells, the compressor's four and an empty position.
                             LimitCase{"DriveMax", 0, UP_PRM_USER_MAX, 0, 44100, 127},
                             LimitCase{"AmpType", 2, UP_PRM_USER_MAX, 1, 44100, 3},
                             LimitCase{"CmpAttack", 3, UP_PRM_USER_MAX, 11, 44100, 19},
                             LimitCase{"CmpRelease", 3, UP_PRM_USER_MAX, 12, 44100, 15},
                             LimitCase{"CmpThresholdMin", 3, UP_PRM_USER_MIN, 13, 44100, 79},
                             LimitCase{"CmpRatio", 3, UP_PRM_USER_MAX, 14, 44100, 7},
                             LimitCase{"TempoNote", 10, UP_PRM_USER_MAX, 0, 44100, 19},
                             LimitCase{"EmptyPosition", 0, UP_PRM_USER_MAX, 5, 44100, 0},
                             LimitCase{"PastTheRow", 0, UP_PRM_USER_MAX, 16, 44100, 0},
                             LimitCase{"PastTheTypes", 16, UP_PRM_USER_MAX, 0, 44100, 0},
                             LimitCase{"UnknownQuestion", 0, 4, 0, 44100, 0},
                             // The hidden parameters, the same for every type.
                             LimitCase{"WetLevelMax", 5, UP_PRM_HIDDEN_MAX, 0, 44100, 76},
                             LimitCase{"WetLevelMin", 5, UP_PRM_HIDDEN_MIN, 0, 44100, 52},
                             LimitCase{"FilterQMax", 0, UP_PRM_HIDDEN_MAX, 4, 44100, 120},
                             LimitCase{"HiddenPastFive", 0, UP_PRM_HIDDEN_MAX, 5, 44100, 0},
                             LimitCase{"HiddenNegative", 0, UP_PRM_HIDDEN_MIN, -1, 44100, 0}),
                         [](const testing::TestParamInfo<LimitCase>& c) {
                             // The name becomes the suffix of the test's name, so it has to be
                             // unique within the suite and hold nothing but letters, digits and
                             // underscores.
                             return std::string(c.param.name);
                         });

// The ids are compared as pointers: types 0 and 1 must return the very same row, while type 2
// returns another. Question 0 gives the user row and question 1 the hidden row of five ids.
TEST(CddInfo, TypesShareTheirLayoutRow) {
    UP_PrmInfo_s a, b, amp, hidden, other;
    UP_CBlock_s dst = Block(0), dst1 = Block(1), asim = Block(2);
    u5m_CddPrmInfo(&dst, 0, &a);
    u5m_CddPrmInfo(&dst1, 0, &b);
    u5m_CddPrmInfo(&asim, 0, &amp);
    EXPECT_EQ(a.count, 16);
    EXPECT_EQ(a.ids, b.ids);
    EXPECT_NE(a.ids, amp.ids);
    EXPECT_EQ(a.ids[1], 21);
    EXPECT_EQ(amp.ids[1], 78);
    EXPECT_EQ(amp.ids[4], 163);
    u5m_CddPrmInfo(&asim, 1, &hidden);
    ASSERT_EQ(hidden.count, 5);
    EXPECT_EQ(hidden.ids[0], 251);
    EXPECT_EQ(hidden.ids[4], 255);
    // A value no real row has, so the test can tell that an unknown question clears the id pointer
    // but leaves the count as the caller set it.
    other.count = 9;
    u5m_CddPrmInfo(&asim, 2, &other);
    EXPECT_EQ(other.ids, nullptr);
    EXPECT_EQ(other.count, 9);
}

// Question 0 returns the type's number and question 1 returns 0. The constant words are the ones
// CddKernel loads before a record's own sends, so a change to them alters the signal tests too.
TEST(CddInfo, TypeNumbersAndConstantWords) {
    const std::pair<uint8_t, uint16_t> numbers[] = {{0, 0x4900}, {2, 0x4B00}, {3, 0x4901},  {4, 0x6000},
                                                    {7, 0x5F01}, {9, 0x6501}, {11, 0x6401}, {15, 0xF303}};
    for (const auto& [type, number] : numbers) {
        UP_CBlock_s block = Block(type);
        EXPECT_EQ(u5m_CddTypInfo(&block, 0), number) << int{type};
        EXPECT_EQ(u5m_CddTypInfo(&block, 1), 0);
    }
    UP_CBlock_s block = Block(6);
    UP_ConstPrm constants;
    u5m_CddGetConstPrm(&block, &constants);
    ASSERT_EQ(constants.coefCount, 3u);
    EXPECT_EQ(constants.coef[0].index, 0);
    EXPECT_EQ(constants.coef[0].value, -32768);
    EXPECT_EQ(constants.coef[2].index, 12);
    EXPECT_EQ(constants.coef[2].value, 32767);
    EXPECT_EQ(constants.adrsCount, 0u);
    EXPECT_EQ(constants.lfoCount, 0u);
}

using veltrano::test::effects::Call;
using veltrano::test::effects::RecordingRecord;

/** Parameters at their layout's middle values. Distortion rows: drive 64, low shelf 20/64, cut-off 50,
 *  level 100, mid 30/64/10, dry/wet 64, edge 64, attack 5, release 5, threshold 100, ratio 3. Delay rows
 *  (`Delays`): times or note and offsets, feedback, delay level, drive, level, tone gains, dry/wet and the
 *  compressor. Hidden H0 64, a flat post-drive filter. */
struct CddRecord : RecordingRecord {
    // A null `user` selects the distortion row. Short lists are padded with zeros up to
    // UP_PRM_COUNT. The mode is written after Select and before any Entry call, so the first setup
    // already sees it.
    explicit CddRecord(uint8_t localType, uint8_t blockMode = 2, const uint16_t* user = nullptr) {
        const uint16_t distortion[UP_PRM_COUNT] = {64, 20, 64, 50, 100, 0, 30, 64, 10, 64, 64, 5, 5, 100, 3};
        const uint16_t hidden[UP_PRM_COUNT] = {64, 11, 0, 64, 0};
        Select(&u5m_CddList, localType, user != nullptr ? user : distortion, hidden);
        rec.mode = blockMode;
    }
    /** The slots of the coefficient sends since the last `Clear`, in order. */
    std::vector<int64_t> CoefSlots() const {
        std::vector<int64_t> slots;
        for (const Call& c : sends) {
            // A prefix match, because a send made during initialisation carries a "/held" suffix
            // after its name and has to be counted as well.
            if (c.what.rfind("SendCoef", 0) == 0) {
                slots.push_back(c.a);
            }
        }
        return slots;
    }
    /** The stored address word of `slot`. */
    uint32_t Address(uint16_t slot) const { return adrs[slot / 3]; }
    void Clear() { sends.clear(); }
};

/** Middle values of each delay layout row (rows 3 to 6), by local type. */
std::vector<uint16_t> Delays(uint8_t localType) {
    // Zeros beyond the row's own values keep every index up to UP_PRM_COUNT readable. Dry/wet sits
    // at index 9 in all three rows, but feedback and delay level move: 1 and 2 in the free and
    // tempo rows, 3 and 4 in the split row, whose first three places are times.
    std::vector<uint16_t> u(UP_PRM_COUNT, 0);
    const std::vector<uint16_t> free = {3000, 100, 64, 64, 100, 64, 64, 0, 0, 64, 5, 5, 100, 3};
    const std::vector<uint16_t> split = {3000, 4000, 5000, 80, 100, 64, 100, 64, 64, 64};
    const std::vector<uint16_t> tempo = {11, 100, 64, 64, 100, 64, 64, 64, 64, 64, 5, 5, 100, 3};
    const std::vector<uint16_t>& row = localType < 6 ? free : localType < 8 ? split : tempo;
    std::copy(row.begin(), row.end(), u.begin());
    return u;
}

// The expected words for one type and block mode. With mode 1 the dry words are 0 and the status
// is 1; with mode 2 and dry/wet at 64 both sides get 5792, about 8192 times the square root of one
// half, so the two powers add up to a constant.
struct MixCase {
    const char* name;
    uint8_t localType;
    uint8_t blockMode;
    int16_t selected;  // slot 25
    int16_t dry;       // slots 83, 86
    int16_t wet;       // slots 84, 87
    uint8_t status;
};

class CddMix : public testing::TestWithParam<MixCase> {};

// Checks the values and also the exact order of the sends. The same list must come from a user
// change of dry/wet and from a hidden change of the wet level.
TEST_P(CddMix, SetsDryWetAndTheCompressedGainThenTheDriveWords) {
    const MixCase& c = GetParam();
    const std::vector<uint16_t> delays = Delays(c.localType);
    CddRecord r(c.localType, c.blockMode, c.localType >= 4 ? delays.data() : nullptr);
    // Setup fills all the words first; its sends are then cleared so that the list compared below
    // holds just those of the single change.
    r.Entry(UP_ENTRY_SETUP, 0);
    // The dry/wet branch sits at P9 in every layout; a delay type's drive is P3/P4 or P5/P6.
    for (const bool hidden : {false, true}) {
        r.Clear();
        // A dry/wet change, and a hidden wet-level change, rerun the same branch.
        r.Entry(hidden ? UP_ENTRY_HIDDEN : UP_ENTRY_USER, hidden ? 0 : 9);
        EXPECT_EQ(r.rec.status, c.status);
        EXPECT_EQ(r.coef[25], c.selected);
        EXPECT_EQ(r.coef[83], c.dry);
        EXPECT_EQ(r.coef[86], c.dry);
        EXPECT_EQ(r.coef[84], c.wet);
        EXPECT_EQ(r.coef[87], c.wet);
        std::vector<int64_t> expected = {25, 83, 86, 84, 87, 44, 45, 57};
        const bool compressor = c.localType == 3 || c.localType == 4 || c.localType == 5 || c.localType == 8;
        // The two inserts depend on their order. The delay pair goes in at offset 5 of the base
        // list, between 87 and 44; adding slot 12 after slot 25 first would shift that position by
        // one.
        if (c.localType >= 4) {
            expected.insert(expected.begin() + 5, {77, 78});  // the delay input from both paths
        }
        if (compressor) {
            expected.insert(expected.begin() + 1, 12);  // the compressor's detector gain
        }
        EXPECT_EQ(r.CoefSlots(), expected) << (hidden ? "hidden 0" : "P9");
    }
}

// The gain in slot 25 is four times larger with a compressor: 0x2000 against 0x0800 when fully
// wet, and 0x16A0 (5792) against 0x05A8 (1448) at half.
INSTANTIATE_TEST_SUITE_P(Modes, CddMix,
                         testing::Values(MixCase{"DistortionFullyWet", 0, 1, 0x0800, 0, 8191, 1},
                                         MixCase{"DistortionHalf", 1, 2, 0x05A8, 5792, 5792, 0},
                                         MixCase{"CompressorFullyWet", 3, 1, 0x2000, 0, 8191, 1},
                                         MixCase{"CompressorHalf", 3, 2, 0x16A0, 5792, 5792, 0},
                                         MixCase{"AmpFullyWet", 2, 1, 0x0800, 0, 8191, 1},
                                         MixCase{"CompressorDelayHalf", 4, 2, 0x16A0, 5792, 5792, 0},
                                         MixCase{"DelayFullyWet", 6, 1, 0x0800, 0, 8191, 1},
                                         MixCase{"CompressorTempoDelayHalf", 8, 2, 0x16A0, 5792, 5792, 0},
                                         MixCase{"TempoDelayHalf", 11, 2, 0x05A8, 5792, 5792, 0}),
                         [](const testing::TestParamInfo<MixCase>& c) { return std::string(c.param.name); });

// Setup must mark every send as held and release the hold before it returns. The filter words are
// rebuilt here with the same design helper at 44100 Hz and the type's own frequency numbers, then
// compared slot by slot.
TEST(CddRoutines, InitialisationIsHeldAndTheVoicingFollowsTheType) {
    struct Voicing {
        uint8_t localType;
        int preFilter;
        int preClip;
    };
    for (const Voicing v : {Voicing{0, 0, 54}, Voicing{1, 8, 44}, Voicing{3, 0, 54}}) {
        CddRecord r(v.localType);
        r.Entry(UP_ENTRY_SETUP, 0);
        EXPECT_EQ(r.rec.hold, 0);
        ASSERT_FALSE(r.sends.empty());
        EXPECT_TRUE(std::all_of(r.sends.begin(), r.sends.end(),
                                [](const Call& c) { return c.what.find("/held") != std::string::npos; }));
        int16_t pre[5] = {}, clip[5] = {};
        up_SetIIR(44100, 2, 1, 1, 1, v.preFilter, 64, 0, pre);
        up_SetIIR(44100, 1, 1, 1, 0, v.preClip, 64, 0, clip);
        // The first word of the second-order design goes to the highest slot, 10, and the other
        // four to 6 through 9. The first-order pre-clip filter goes straight into 29, 30 and 31.
        const uint16_t preSlots[5] = {10, 6, 7, 8, 9};
        for (int k = 0; k < 5; ++k) {
            EXPECT_EQ(r.coef[preSlots[k]], pre[k]) << int{v.localType} << " pre-filter word " << k;
        }
        for (int k = 0; k < 3; ++k) {
            EXPECT_EQ(r.coef[29 + k], clip[k]) << int{v.localType} << " pre-clip word " << k;
        }
        // Every type sends the input levels, the unity output levels and a gain for the compressed signal.
        EXPECT_NE(r.coef[2], 0);
        EXPECT_NE(r.coef[93], 0);
        EXPECT_NE(r.coef[25], 0);
        // The compressor type halves its input word, 0x2000 in place of 0x4000.
        EXPECT_EQ(r.coef[4], v.localType == 3 ? 0x2000 : 0x4000);
    }
}

// Types 12 to 15 have table entries but no routine work, and 16 lies beyond the table. For the
// types that do have a routine, an unknown mode, the empty user position 5 and a hidden index past
// the row must fall through without a send.
TEST(CddRoutines, TableOnlyTypesAndUnknownModesSendNothing) {
    for (const uint8_t type : {12, 13, 14, 15, 16}) {
        CddRecord r(type);
        r.Entry(UP_ENTRY_SETUP, 0);
        r.Entry(UP_ENTRY_USER, 0);
        EXPECT_TRUE(r.sends.empty()) << int{type};
    }
    for (const uint8_t type : {0, 3}) {
        CddRecord r(type);
        r.Entry(7, 0);
        r.Entry(UP_ENTRY_USER, 5);
        r.Entry(UP_ENTRY_HIDDEN, 6);
        EXPECT_TRUE(r.sends.empty()) << int{type};
    }
}

// `parameter` is the feedback's index in the type's layout, 3 for the split types and 1 for the
// others, and `word` is the expected content of slot 76.
struct FeedbackCase {
    const char* name;
    uint8_t localType;
    int parameter;
    uint16_t value;
    int16_t word;
};

class CddFeedback : public testing::TestWithParam<FeedbackCase> {};

// The word is (value - 64) * 500 / 2. The top value 127 gives 63 * 500 = 31500, halved to 15750;
// the value 1 gives -15750, and 64 gives 0. Halving keeps the word well within 16 bits, and the
// echo test below hears the full 31500 / 32768.
TEST_P(CddFeedback, IsHalfOfFiveHundredStepsAroundTheMiddle) {
    const FeedbackCase& c = GetParam();
    std::vector<uint16_t> u = Delays(c.localType);
    u[static_cast<size_t>(c.parameter)] = c.value;
    CddRecord r(c.localType, 2, u.data());
    r.Entry(UP_ENTRY_SETUP, 0);
    EXPECT_EQ(r.coef[76], c.word);
    // Overwrites the stored word so that the user entry has to send it again; otherwise the value
    // left by setup would pass the check by itself.
    r.coef[76] = 1;
    r.Entry(UP_ENTRY_USER, c.parameter);
    EXPECT_EQ(r.coef[76], c.word);
}

INSTANTIATE_TEST_SUITE_P(Types, CddFeedback,
                         testing::Values(FeedbackCase{"CompressorDelayMiddle", 4, 1, 64, 0},
                                         FeedbackCase{"CompressorDelayTop", 5, 1, 127, 15750},
                                         FeedbackCase{"SplitDelayBottom", 6, 3, 1, -15750},
                                         FeedbackCase{"SplitDelayTop", 7, 3, 127, 15750},
                                         FeedbackCase{"CompressorTempoBottom", 8, 1, 1, -15750},
                                         FeedbackCase{"TempoTop", 10, 1, 127, 15750}),
                         [](const testing::TestParamInfo<FeedbackCase>& c) {
                             return std::string(c.param.name);
                         });

TEST(CddRoutines, DelayTypesVoiceTheirFiltersAndFeedThemTheirToneColumns) {
    for (const uint8_t type : {4, 5, 6, 7, 8, 9, 10, 11}) {
        std::vector<uint16_t> u = Delays(type);
        CddRecord r(type, 2, u.data());
        r.Entry(UP_ENTRY_SETUP, 0);
        // The voicing table holds six bytes per entry, reached through the type's index in
        // tDstType. Bytes 0 to 3 set the pre-filter, pre-clip, low-pass and shelf, and byte 5 the
        // clipping edge.
        const uint8_t* v = up_tb_dst + 6 * tDstType[type];
        // The shelf gain is at index 7 in the split layout and at 5 in the others. The same test
        // on types 6 and 7 picks the delay level's index further down.
        const int shelfGain = u[type == 6 || type == 7 ? 7 : 5];
        int16_t pre[5] = {}, clip[5] = {}, lowPass[5] = {}, shelf[5] = {};
        up_SetIIR(44100, 2, 1, 1, 1, v[0], 64, 0, pre);
        up_SetIIR(44100, 1, 1, 1, 0, v[1], 64, 0, clip);
        up_SetIIR(44100, 2, 1, 1, 4, v[2], 64, 7, lowPass);
        up_SetIIR(44100, 2, 4, 4, 2, v[3], shelfGain, 0, shelf);
        int16_t edge[13] = {};
        up_SetDstSc(v[5], edge);
        EXPECT_EQ(r.coef[10], pre[0]) << int{type};
        EXPECT_EQ(r.coef[6], pre[1]) << int{type};
        EXPECT_EQ(r.coef[29], clip[0]) << int{type};
        EXPECT_EQ(r.coef[62], lowPass[0]) << int{type};
        EXPECT_EQ(r.coef[58], lowPass[1]) << int{type};
        EXPECT_EQ(r.coef[72], shelf[0]) << int{type};
        EXPECT_EQ(r.coef[46], edge[3]) << int{type};
        // Both outputs' taps open, a delay level on both returns, and a delay input from the processed path.
        EXPECT_EQ(r.coef[79], 0x7FFF);
        EXPECT_EQ(r.coef[81], 0x7FFF);
        EXPECT_EQ(r.coef[80], 0);
        EXPECT_EQ(r.coef[82], 0);
        EXPECT_EQ(r.coef[85], up_GetOutCoe(1, u[type == 6 || type == 7 ? 4 : 2], 64, 2));
        EXPECT_EQ(r.coef[88], r.coef[85]);
        EXPECT_NE(r.coef[77], 0);
        // The compressor types keep half the input into the compressor until a tempo delay restores it.
        const bool tempo = type >= 8;
        const bool compressor = type == 4 || type == 5 || type == 8 || type == 9;
        EXPECT_EQ(r.coef[4], compressor && !tempo ? 0x2000 : 0x4000) << int{type};
    }
}

// `p` holds the first three parameters, which are times for the types below 8. For the tempo types
// they are the note, the left/right offset and the common offset, and the test moves them to their
// places.
struct TimeCase {
    const char* name;
    uint8_t localType;
    uint32_t rate;
    uint16_t p[3];
    /** Feedback, right (tap 1), left (tap 3) read addresses. */
    uint32_t feedback, right, left;
};

class CddDelayTimes : public testing::TestWithParam<TimeCase> {};

// An address counts samples back from the write position, close to one below the time in samples:
// 10000 steps of 0.1 ms are 44100 samples and give 44099. Long times can lose a little more, as
// 88198 for 20000 steps. The split row orders its times left, right, feedback. A stored address
// lies at a third of its slot number, so slot 60 is word 20.
TEST_P(CddDelayTimes, PlaceEachTapFromTheWritePosition) {
    const TimeCase& c = GetParam();
    std::vector<uint16_t> u = Delays(c.localType);
    std::copy(c.p, c.p + 3, u.begin());
    if (c.localType >= 8) {  // note, left/right offset, common offset
        // The copy above also overwrote indices 1 and 2, which are feedback and delay level in the
        // tempo layout, so they are restored after the offsets have moved to 7 and 8.
        u[7] = c.p[1];
        u[8] = c.p[2];
        u[1] = 100;
        u[2] = 64;
    }
    CddRecord r(c.localType, 2, u.data());
    // Has to come before setup, which turns times into samples at the record's rate.
    r.rec.sampleRate = c.rate;
    r.Entry(UP_ENTRY_SETUP, 0);
    EXPECT_EQ(r.Address(60), c.feedback);
    EXPECT_EQ(r.Address(69), c.right);
    EXPECT_EQ(r.Address(63), c.left);
    EXPECT_EQ(r.Address(81), 0u);
}

INSTANTIATE_TEST_SUITE_P(
    Times, CddDelayTimes,
    testing::Values(
        // One time for every tap.
        TimeCase{"OneSecond", 4, 44100, {10000, 0, 0}, 44099, 44099, 44099},
        TimeCase{"LongestAt44k", 5, 44100, {29721, 0, 0}, 131066, 131066, 131066},
        // The limits are computed at 44100 Hz; at 48000 the longest time stops short of the memory's end.
        TimeCase{"LongestAt48kHeldInTheMemory", 4, 48000, {29721, 0, 0}, 131070, 131070, 131070},
        // Left, right and feedback times of their own.
        TimeCase{"SplitTimes", 6, 44100, {10000, 5000, 20000}, 88198, 22049, 44099},
        // Tempo 1200: a quarter note is 5000 tenths of a millisecond.
        TimeCase{"QuarterNote", 10, 44100, {11, 64, 64}, 22049, 22049, 22049},
        TimeCase{"LongNoteHalved", 11, 44100, {19, 64, 64}, 66148, 66148, 66148},
        TimeCase{"LeftRightSpread", 8, 44100, {11, 1, 64}, 22049, 19271, 24827},
        TimeCase{"CommonShift", 9, 44100, {11, 64, 127}, 24827, 24827, 24827}),
    [](const testing::TestParamInfo<TimeCase>& c) { return std::string(c.param.name); });

// The halving of a tempo time that does not fit ends, however slow the tempo and whichever offsets: every
// tap lands at one sample or more and inside the memory.
TEST(CddRoutines, TempoTimesFitTheMemoryAtAnyTempoAndOffset) {
    // The tempos run from the smallest non-zero value to the largest 16-bit one. A slow tempo
    // makes a time far longer than the memory, which tests the halving; a fast one makes a time so
    // short that a negative offset could push a tap below one sample.
    for (const uint16_t tempo : {1, 10, 300, 1200, 2400, 65535}) {
        for (const uint16_t note : {0, 11, 19}) {
            for (const uint16_t offset : {1, 64, 127}) {
                std::vector<uint16_t> u = Delays(10);
                u[0] = note;
                u[7] = offset;
                // Mirrors the left/right offset around 64, so 127 pairs with 1: the spread and the
                // common shift then pull in opposite directions at their extremes.
                u[8] = static_cast<uint16_t>(128 - offset);
                for (const uint32_t rate : {44100u, 48000u}) {
                    CddRecord r(10, 2, u.data());
                    r.rec.sampleRate = rate;
                    r.rec.tempo = tempo;
                    r.Entry(UP_ENTRY_SETUP, 0);
                    // All four read taps are checked. The upper bound of 131070 is two below the
                    // memory's 131072 samples.
                    for (const uint16_t slot : {60, 63, 66, 69}) {
                        EXPECT_GE(r.Address(slot), 1u)
                            << tempo << " " << note << " " << offset << " " << slot;
                        EXPECT_LE(r.Address(slot), 131070u)
                            << tempo << " " << note << " " << offset << " " << slot;
                    }
                }
            }
        }
    }
}

/** Silence through a real block in calls of at most 4096 frames. */
void RunSilence(heff::dmi::up::sef::Block& block, int frames) {
    // Both inputs share one silent buffer and both outputs share another, since the result is
    // thrown away. The last call takes the remainder; a count of zero or less runs nothing.
    std::vector<float> a(4096, 0.0f), b(4096, 0.0f);
    for (; frames > 0; frames -= 4096) {
        float* in[2] = {a.data(), a.data()};
        float* out[2] = {b.data(), b.data()};
        block.Process(in, out, std::min(frames, 4096));
    }
}

/** Ticks the process-wide timer list `n` times. */
void Tick(int n) {
    for (int k = 0; k < n; ++k) {
        up_TimerSystem();
    }
}

// The change has two stages. The entry call sets the gains in slots 4 and 5 to 0 and starts a
// one-tick timer while the taps stay put; the tick then moves the taps and restores the gains.
// Moving the taps before muting would put a jump into the audible signal.
TEST(CddDeferred, TempoChangesMuteAtOnceAndMoveTheTapsOneTickLater) {
    for (const uint8_t type : {8, 10}) {
        std::vector<uint16_t> u = Delays(type);
        CddRecord r(type, 2, u.data());
        r.Entry(UP_ENTRY_SETUP, 0);
        EXPECT_EQ(up_TimerGetStatus(&r.rec.timers[1]), 0) << "initialisation applies the tempo at once";
        ASSERT_EQ(r.Address(69), 22049u);
        r.Clear();
        r.rec.uprm[0] = 19;
        r.Entry(UP_ENTRY_USER, 0);
        EXPECT_EQ(r.coef[4], 0);
        EXPECT_EQ(r.coef[5], 0);
        EXPECT_EQ(r.Address(69), 22049u);
        // A second change within the tick restarts it and the taps take the last values.
        r.rec.uprm[7] = 1;
        r.Entry(UP_ENTRY_USER, 7);
        // Drops the mute's own sends, so the comparison covers just what the tick sends.
        r.Clear();
        Tick(1);
        // The order matters: four addresses first, then the two gains, so the sound returns after
        // the taps have moved. Note 19 at tempo 1200 is too long and is halved to 1.5 s, 66148.
        // The offset of 1 is 63 steps of 1 ms from the middle, 2778 samples, taken off the right
        // tap and added to the left.
        const std::vector<Call> expected = {{"SendAdrs", 60, 66148}, {"SendAdrs", 69, 66148 - 2778},
                                            {"SendAdrs", 66, 66148}, {"SendAdrs", 63, 66148 + 2778},
                                            {"SendCoef", 4, 0x4000}, {"SendCoef", 5, 0x4000}};
        EXPECT_EQ(r.sends, expected) << int{type};
        // The tempo event recomputes the times from the new tempo.
        r.rec.uprm[0] = 11;
        r.rec.uprm[7] = 64;
        // Half the tempo doubles the quarter note from 5000 to 10000 steps of 0.1 ms, so the tap
        // moves from 22049 to 44099, again one tick later.
        r.SetTempo(600);
        Tick(1);
        EXPECT_EQ(r.Address(69), 44099u) << int{type};
        r.Clear();
        r.Event(12);
        EXPECT_TRUE(r.sends.empty());
    }
}

// A record destroyed with a change still pending leaves nothing in the process-wide timer list, where the
// next tick would reach into it.
TEST(CddDeferred, ARecordGoneTakesItsPendingChangeWithIt) {
    // The list is shared by the whole process, so it must be empty at the start for the final
    // check to say anything about this record.
    ASSERT_FALSE(up_CheckTimerObjInfo());
    {
        std::vector<uint16_t> u = Delays(10);
        auto r = std::make_unique<CddRecord>(10, 2, u.data());
        r->Entry(UP_ENTRY_SETUP, 0);
        r->Entry(UP_ENTRY_USER, 0);
        EXPECT_TRUE(up_CheckTimerObjInfo());
    }
    EXPECT_FALSE(up_CheckTimerObjInfo());
}

// Like the tempo change, but the rebuild waits four ticks and each new change restarts the wait.
// Five ticks pass after the first change and three after the second, and the old words must still
// be in place; the next tick brings in amp type 3 without type 2 ever being built.
TEST(CddDeferred, AmpTypeChangesMuteAtOnceAndRebuildFourTicksAfterTheLast) {
    const uint16_t user[UP_PRM_COUNT] = {64, 1, 48, 100, 0, 0, 0, 0, 0, 64, 64};
    CddRecord r(2, 2, user);
    r.Entry(UP_ENTRY_SETUP, 0);
    EXPECT_EQ(up_TimerGetStatus(&r.rec.timers[1]), 0) << "initialisation applies the amp type at once";
    // Returns the first word expected in a slot for an amp type: 10 is the pre-filter, 72 the
    // shelf and 62 the low-pass. The low-pass uses frequency 48 from the user row above, with gain
    // 56 for amp type 1 alone and Q 15 for types 1 and 2.
    const auto voicing = [](int amp, int slot) {
        const UP_AsimFilter* f = up_tb_asim[amp];
        int16_t w[5] = {};
        if (slot == 10) {
            up_SetIIR(44100, 2, 1, 1, f[0].kind, f[0].frequency, f[0].gain, 0, w);
        } else if (slot == 72) {
            up_SetIIR(44100, 2, 4, 4, f[3].kind, f[3].frequency, f[3].gain, f[3].q, w);
        } else {
            const int gain = amp == 1 ? 56 : 64, q = amp == 1 || amp == 2 ? 15 : 7;
            up_SetIIR(44100, 2, 1, 1, 4, 48, gain, q, w);
        }
        return w[0];
    };
    for (const int slot : {10, 72, 62}) {
        EXPECT_EQ(r.coef[slot], voicing(1, slot)) << slot;
    }
    r.rec.uprm[1] = 2;
    r.Entry(UP_ENTRY_USER, 1);
    EXPECT_EQ(r.coef[4], 0);
    EXPECT_EQ(r.coef[5], 0);
    Tick(2);
    r.rec.uprm[1] = 3;
    r.Entry(UP_ENTRY_USER, 1);
    Tick(3);
    EXPECT_EQ(r.coef[4], 0) << "three ticks after the last change";
    // The filter words must still belong to amp type 1, which shows that the first change's timer
    // was restarted and not left to run out.
    EXPECT_EQ(r.coef[72], voicing(1, 72));
    Tick(1);
    EXPECT_EQ(r.coef[4], 0x4000);
    EXPECT_EQ(r.coef[5], 0x4000);
    for (const int slot : {10, 72, 62}) {
        EXPECT_EQ(r.coef[slot], voicing(3, slot)) << slot;
    }
    // The low-pass's gain and Q follow the amp type whenever its own branch runs.
    for (const uint16_t amp : {0, 1, 2, 3}) {
        r.rec.uprm[1] = amp;
        r.Entry(UP_ENTRY_USER, 2);
        EXPECT_EQ(r.coef[62], voicing(amp, 62)) << amp;
    }
}

// Runs each case twice, once with an out-of-range value and once with the limit it should be held
// to, and requires identical sends. An amp type of 7, for instance, must send what 3 sends, since
// using it raw would index past the table.
TEST(CddRoutines, RawValuesAreHeldInsideTheTablesTheyIndex) {
    struct Raw {
        uint8_t localType;
        int mode;
        int index;
        int parameter;  // user index, or 100 + hidden index
        uint16_t raw;
        uint16_t held;
    };
    const Raw cases[] = {
        {3, UP_ENTRY_USER, 11, 11, 900, 19},    // attack
        {3, UP_ENTRY_USER, 12, 12, 65535, 15},  // release
        {4, UP_ENTRY_USER, 10, 10, 20, 19},     // attack of the delay types
        {9, UP_ENTRY_USER, 11, 11, 300, 15},    // release
        {2, UP_ENTRY_USER, 1, 1, 7, 3},         // amp type, read at once while held
        {2, UP_ENTRY_SETUP, 0, 1, 4000, 3},     // amp type
        {10, UP_ENTRY_USER, 0, 0, 25, 19},      // note value
        {0, UP_ENTRY_USER, 4, 4, 500, 127},     // output level
        {6, UP_ENTRY_USER, 4, 4, 200, 127},     // delay level
        {0, UP_ENTRY_HIDDEN, 1, 101, 99, 11},   // post-drive filter kind
        {1, UP_ENTRY_HIDDEN, 0, 100, 300, 76},  // wet level
    };
    for (const Raw& c : cases) {
        std::vector<std::vector<Call>> sent;
        for (const uint16_t value : {c.raw, c.held}) {
            std::vector<uint16_t> u =
                c.localType >= 4 ? Delays(c.localType) : std::vector<uint16_t>(UP_PRM_COUNT, 64);
            // The filler value 64 is itself out of range for an amp type, so a valid one is put in
            // before the tested value is written.
            if (c.localType == 2) {
                u[1] = 1;
            }
            // The tested value is written straight into the record, past any limit the normal
            // setters may apply, so the routine's own limiting is what is tested.
            CddRecord r(c.localType, 2, u.data());
            (c.parameter >= 100 ? r.rec.hprm[c.parameter - 100] : r.rec.uprm[c.parameter]) = value;
            // A setup case keeps the sends of its own setup call. For other modes setup runs first
            // and its sends are dropped, leaving those of the one entry under test.
            if (c.mode != UP_ENTRY_SETUP) {
                r.Entry(UP_ENTRY_SETUP, 0);
                r.Clear();
            }
            // An amp type change is normally deferred to the timer and would send just the mute
            // here. With the hold set it is applied within the call, so the sends show the value
            // that was used.
            r.rec.hold = c.mode == UP_ENTRY_USER && c.localType == 2 ? 1 : 0;
            r.Entry(c.mode, c.index);
            sent.push_back(r.sends);
        }
        // Two empty lists would compare equal, so this makes sure the case reaches a branch that
        // sends.
        EXPECT_FALSE(sent[1].empty());
        EXPECT_EQ(sent[0], sent[1]) << int{c.localType} << " parameter " << c.parameter;
    }
}

// The word is a signed 16-bit number. A gain beyond 32767 must stop there, because wrapping round
// would make it negative and invert the signal.
TEST(CddRoutines, TheSaturatingPostDriveFilterKeepsItsSignAtTheTopGain) {
    CddRecord r(0);
    r.rec.hprm[1] = 11;  // a plain gain
    r.rec.hprm[3] = 76;  // +12 dB
    r.Entry(UP_ENTRY_SETUP, 0);
    EXPECT_EQ(r.coef[38], 32767);
}

// Starts a deferred change on a real block, switches to another type before the change can
// complete, and checks that the old type's handler never writes into the new type's words. Type 58
// leaves an amp type change pending and type 66 a note change.
TEST(CddDeferred, APendingChangeDoesNotOutliveATypeChange) {
    using heff::dmi::up::sef::BlockU5m;
    for (const uint32_t pending : {58u, 66u}) {
        std::unique_ptr<BlockU5m> block(static_cast<BlockU5m*>(heff::dmi::up_sef_u5m_Create(2, 0, 2)));
        block->SetSampleRate(44100.0f);
        uint16_t u[UP_PRM_COUNT] = {}, h[UP_PRM_COUNT] = {64, 11, 0, 64, 10};
        std::copy_n(Delays(10).data(), 14, u);
        u[1] = pending == 58 ? 1 : 100;
        block->SetType(pending, u, h);
        // The type switch completes while audio is processed, so silence is run before the type is
        // checked.
        RunSilence(*block, 8192);
        ASSERT_EQ(block->rec.baseType, pending);
        block->SetUprm(pending == 58 ? 1 : 0, pending == 58 ? 2 : 19);
        // The muted gain shows that the change is pending at this point; without it the rest of
        // the test would prove nothing.
        ASSERT_EQ(block->rec.coef[4], 0);
        // The chorus, then a rate change that resets at once.
        const uint16_t chorus[UP_PRM_COUNT] = {6, 54, 77, 10, 0, 14, 64, 34, 64, 46, 28, 64, 10};
        const uint16_t chorusHidden[UP_PRM_COUNT] = {64};
        block->SetType(125, chorus, chorusHidden);
        RunSilence(*block, 8192);
        ASSERT_EQ(block->rec.baseType, 125u);
        block->SetSampleRate(48000.0f);
        RunSilence(*block, 4096);
        // Snapshot of the new type's words after the reset. One second of silence at 48000 Hz then
        // gives a leftover timer time to fire, and any write that alters a word shows up in the
        // comparison.
        std::vector<int16_t> words(block->rec.coef, block->rec.coef + UP_COEF_REGS);
        std::vector<uint32_t> addresses(block->rec.adrs, block->rec.adrs + UP_ADRS_REGS);
        RunSilence(*block, 48000);
        EXPECT_EQ(std::vector<int16_t>(block->rec.coef, block->rec.coef + UP_COEF_REGS), words) << pending;
        EXPECT_EQ(std::vector<uint32_t>(block->rec.adrs, block->rec.adrs + UP_ADRS_REGS), addresses)
            << pending;
    }
}

/** Total harmonic distortion of a 1 kHz tone over a whole number of periods (44100 Hz). */
double Thd(const std::vector<float>& x, size_t from) {
    double c = 0.0, s = 0.0, total = 0.0;
    // A whole number of periods makes the harmonics orthogonal to the fundamental, so none of
    // their power leaks into it.
    const size_t n = 4410;  // 100 periods
    for (size_t i = 0; i < n; ++i) {
        const double phase = 2.0 * M_PI * 1000.0 * static_cast<double>(i) / 44100.0;
        const double v = x[from + i];
        c += v * std::cos(phase);
        s += v * std::sin(phase);
        total += v * v;
    }
    // Power of the 1 kHz part from its cosine and sine sums. A unit sine gives s = 2205, so 2 *
    // 2205 * 2205 / 4410 / 4410 = 0.5, equal to its total power, and the distortion is 0. The
    // caller must rule out a silent signal, as this value is a divisor below.
    const double fundamental = 2.0 * (c * c + s * s) / static_cast<double>(n) / static_cast<double>(n);
    const double power = total / static_cast<double>(n);
    // Rounding can leave the total slightly below the fundamental for a pure tone, and the square
    // root needs a value of at least zero.
    return std::sqrt(std::max(0.0, power - fundamental) / fundamental);
}

/** The real kernel at `rate` after the family's constant words and every word a record sent. */
struct CddKernel {
    // Loads the constant words first and then replays the record's sends in order, so that a slot
    // sent twice ends with its later value. A logged send holds the slot in `a` and the value in
    // `b`, while the kernel's setters take the value first.
    CddKernel(const RecordingRecord& r, float rate)
        : kernel(harness.Scratch(), harness.Delay(), heff::dmi::up::sef::SEF_DELAY_FLOATS) {
        kernel.SetSampleRate(rate);
        kernel.Reset();
        UP_ConstPrm constants;
        u5m_CddGetConstPrm(nullptr, &constants);
        for (size_t k = 0; k < constants.coefCount; ++k) {
            kernel.SetCoef(constants.coef[k].value, constants.coef[k].index);
        }
        for (const Call& c : r.sends) {
            if (c.what.rfind("SendCoef", 0) == 0) {
                kernel.SetCoef(static_cast<short>(c.b), static_cast<uint16_t>(c.a));
            } else if (c.what.rfind("SendAdrs", 0) == 0) {
                kernel.SetAdrs(static_cast<uint32_t>(c.b), static_cast<uint16_t>(c.a));
            }
        }
    }
    /** The same signal on both inputs. */
    void Run(const std::vector<float>& x) { harness.Run(kernel, x, x, left, right); }

    // Must stay declared before the kernel: members are built in this order, and the kernel is
    // constructed on the harness's scratch and delay memory.
    veltrano::test::effects::KernelHarness harness;
    heff::dmi::up::sef::McdU5mCdd kernel;
    std::vector<float> left, right;
};

std::vector<float> Tone(size_t n, double amplitude, double rate = 44100.0) {
    std::vector<float> x(n);
    for (size_t i = 0; i < n; ++i) {
        x[i] = static_cast<float>(amplitude * std::sin(2.0 * M_PI * 1000.0 * static_cast<double>(i) / rate));
    }
    return x;
}

double Rms(const std::vector<float>& x, size_t from, size_t n) {
    double e = 0.0;
    for (size_t i = from; i < from + n; ++i) {
        e += static_cast<double>(x[i]) * x[i];
    }
    return std::sqrt(e / static_cast<double>(n));
}

double Db(double x) {
    // Silence gives minus infinity, which still compares correctly with the upper limits used
    // below.
    return 20.0 * std::log10(x);
}

// For each distortion type the distortion must rise strictly with the drive. The first 2048
// samples are skipped so the filters can settle. Type 2 takes the same user row, whose 20 at the
// amp type's place is held to 3.
TEST(CddSignals, TheirWordsDistortMoreAsTheDriveRises) {
    const std::vector<float> tone = Tone(8192, 0.25);
    for (const uint8_t type : {0, 1, 2, 3}) {
        // Below any possible result, so the first drive setting passes with any real measurement
        // and a NaN still fails.
        double previous = -1.0;
        for (const uint16_t drive : {0, 32, 64, 127}) {
            CddRecord r(type);
            r.rec.uprm[0] = drive;
            r.rec.uprm[9] = 127;  // fully wet
            r.Entry(UP_ENTRY_SETUP, 0);
            CddKernel k(r, 44100.0f);
            k.Run(tone);
            ASSERT_EQ(k.left, k.right);
            ASSERT_GT(Rms(k.left, 2048, 4410), 0.0) << int{type} << " drive " << drive;
            const double thd = Thd(k.left, 2048);
            EXPECT_GT(thd, previous) << int{type} << " drive " << drive;
            previous = thd;
        }
    }
}

/** The lag in [from, to) at which `y` best matches its own window [at, at + n). */
size_t BestLag(const std::vector<float>& y, size_t at, size_t n, size_t from, size_t to) {
    // Plain correlation without normalisation, so among several similar echoes the loudest wins;
    // on a tie the shorter lag stays. If no lag leaves room for a whole window, the result is
    // `from`.
    size_t best = from;
    double top = -1.0;
    for (size_t lag = from; lag < to && at + lag + n <= y.size(); ++lag) {
        double c = 0.0;
        for (size_t i = at; i < at + n; ++i) {
            c += static_cast<double>(y[i]) * y[i + lag];
        }
        if (c > top) {
            top = c;
            best = lag;
        }
    }
    return best;
}

/** A 10 ms tone burst under a Hann window at `at`, in `n` frames of silence. */
std::vector<float> Burst(size_t n, size_t at, double rate) {
    std::vector<float> x(n, 0.0f);
    // 441 samples at 44100 Hz and 480 at 48000. The caller must leave that much room after `at`.
    // The window starts from zero, so the burst begins without a click, and its peak is at most
    // 0.25.
    const size_t length = static_cast<size_t>(rate / 100.0);
    for (size_t i = 0; i < length; ++i) {
        const double w =
            0.5 - 0.5 * std::cos(2.0 * M_PI * static_cast<double>(i) / static_cast<double>(length));
        x[at + i] =
            static_cast<float>(0.25 * w * std::sin(2.0 * M_PI * 1000.0 * static_cast<double>(i) / rate));
    }
    return x;
}

// `lag` is the expected delay in samples and `returns` the number of echoes the run is long enough
// to hold.
struct EchoCase {
    const char* name;
    float rate;
    uint16_t time;
    uint16_t feedback;
    size_t lag;
    int returns;
};

class CddEcho : public testing::TestWithParam<EchoCase> {};

// Distortion and delay, every time equal, all wet with the delay level at the top: the processed burst
// comes back on both sides after the delay, each return the feedback gain times the one before.
TEST_P(CddEcho, ReturnsTheProcessedBurstAfterTheDelayTime) {
    const EchoCase& c = GetParam();
    const uint16_t user[UP_PRM_COUNT] = {c.time, c.time, c.time, c.feedback, 127, 40, 100, 64, 64, 127};
    CddRecord r(6, 2, user);
    r.rec.sampleRate = static_cast<uint32_t>(c.rate);
    r.Entry(UP_ENTRY_SETUP, 0);
    constexpr size_t kAt = 1000, kWindow = 1500;
    // Room for the burst, all its returns and a margin of two windows: one return of 44099 samples
    // needs 1000 + 44099 + 3000 = 48099 frames.
    const size_t frames = kAt + static_cast<size_t>(c.returns) * c.lag + 2 * kWindow;
    CddKernel k(r, c.rate);
    k.Run(Burst(frames, kAt, c.rate));
    for (const std::vector<float>* side : {&k.left, &k.right}) {
        // The search starts one window away, since at a lag near 0 the burst would match itself.
        // With several returns the first is the loudest, so its lag wins over the multiples.
        EXPECT_EQ(BestLag(*side, kAt, kWindow, kWindow, frames - kAt - kWindow), c.lag);
        for (int n = 1; n < c.returns; ++n) {
            // Compares each return with the one before it, starting from the second. The expected
            // ratio of 31500 / 32768, about 0.961, belongs to the stored feedback word 15750, so
            // the kernel must make up for the halving. With a single return the loop does not run.
            const double ratio = Rms(*side, kAt + static_cast<size_t>(n + 1) * c.lag, kWindow) /
                                 Rms(*side, kAt + static_cast<size_t>(n) * c.lag, kWindow);
            EXPECT_NEAR(ratio, 31500.0 / 32768.0, 1e-4) << "return " << n + 1;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Delays, CddEcho,
                         testing::Values(EchoCase{"OneSecond", 44100.0f, 10000, 64, 44099, 1},
                                         EchoCase{"OneSecondFedBack", 44100.0f, 10000, 127, 44099, 3},
                                         // The longest time at 48 kHz stops two samples short of the memory.
                                         EchoCase{"LongestAt48k", 48000.0f, 29721, 64, 131070, 1}),
                         [](const testing::TestParamInfo<EchoCase>& c) { return std::string(c.param.name); });

/** Steady output level in dBFS of a 1 kHz tone at `level` dBFS through a record's words. */
double SteadyLevel(const RecordingRecord& r, double level) {
    CddKernel k(r, 44100.0f);
    // The factor of the square root of 2 makes `level` the tone's RMS and not its peak, matching
    // how the output is measured; at 0 dBFS the peak is therefore about 1.41. Only the second half
    // of the one-second run is measured, once the compressor has settled.
    k.Run(Tone(44100, std::sqrt(2.0) * std::pow(10.0, level / 20.0)));
    return Db(Rms(k.left, 22050, 22050));
}

// Measures the output for every ratio at five input levels. Drive is at 0 and dry/wet at 127, and
// the delay types also get a delay level of 0, so that echoes do not add to the measured level.
TEST(CddSignals, CompressorsRiseLessThanTheirInputAboveTheThresholdAndMoreSoAtHigherRatios) {
    struct Layout {
        uint8_t localType;
        size_t threshold;  // user index of the threshold; the ratio follows
    };
    const double levels[] = {-40.0, -30.0, -20.0, -10.0, 0.0};
    for (const Layout l : {Layout{3, 13}, Layout{4, 12}, Layout{8, 12}}) {
        // Output level by ratio and input level, the drive at 0 and no delay return.
        double out[8][5] = {};
        for (uint16_t ratio = 0; ratio <= 7; ++ratio) {
            std::vector<uint16_t> u = Delays(l.localType);
            if (l.localType == 3) {
                u = {0, 20, 64, 60, 100, 0, 30, 64, 10, 127, 64, 5, 5};
            } else {
                u[2] = 0;
                u[3] = 0;
                u[9] = 127;
            }
            // The distortion row above has 13 values, so it must be extended before indices 13 and
            // 14, the threshold and ratio, can be written. The delay rows already have full
            // length.
            u.resize(UP_PRM_COUNT);
            u[l.threshold] = 85;
            u[l.threshold + 1] = ratio;
            CddRecord r(l.localType, 2, u.data());
            r.Entry(UP_ENTRY_SETUP, 0);
            for (size_t k = 0; k < std::size(levels); ++k) {
                out[ratio][k] = SteadyLevel(r, levels[k]);
            }
        }
        for (size_t k = 0; k < std::size(levels); ++k) {
            // The reduction against ratio 0 (which the clipper shares) grows with the ratio at every level.
            for (int ratio = 1; ratio <= 7; ++ratio) {
                // The small tolerance lets neighbouring ratios tie, as they may where a level lies
                // below the threshold and nothing is reduced.
                EXPECT_GT(out[ratio - 1][k] - out[ratio][k], -0.05)
                    << int{l.localType} << " ratio " << ratio << " at " << levels[k];
            }
            if (k > 0) {
                // Above the threshold each 10 dB step of the input raises the output, by less.
                const double step = out[7][k] - out[7][k - 1];
                EXPECT_GT(step, 0.0) << int{l.localType} << " at " << levels[k];
                EXPECT_LT(step, 10.0) << int{l.localType} << " at " << levels[k];
            }
        }
        // At 0 dBFS the highest ratio must sit more than 10 dB under ratio 0, so a compressor that
        // did almost nothing could not pass on the tolerance above.
        EXPECT_GT(out[0][4] - out[7][4], 10.0) << int{l.localType};
    }
}

// The fixed gate of the types without a user compressor: tones far below it vanish, tones above it keep
// their spacing.
TEST(CddSignals, TheFixedGateSilencesTheQuietestTonesAndKeepsLouderOnesApart) {
    const uint16_t user[UP_PRM_COUNT] = {0, 20, 64, 60, 127, 0, 30, 64, 10, 127, 64};
    CddRecord r(0, 2, user);
    r.Entry(UP_ENTRY_SETUP, 0);
    // The path's plain gain, measured at -60 dBFS, where the gate is expected to be open. It is
    // the reference for the quieter tone: at -110 dBFS the output must lie at least 60 dB under
    // what this gain alone would give.
    const double gain = SteadyLevel(r, -60.0) + 60.0;
    EXPECT_LE(SteadyLevel(r, -110.0), -110.0 + gain - 60.0);
    // Inputs 20 dB apart must come out 20 dB apart to within 1 dB, so neither the gate nor the
    // clipper is bending levels in this range.
    EXPECT_NEAR(SteadyLevel(r, -50.0) - SteadyLevel(r, -70.0), 20.0, 1.0);
}

}  // namespace
