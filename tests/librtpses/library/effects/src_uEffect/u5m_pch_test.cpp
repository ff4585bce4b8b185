/*
 * Checks the pitch effect types at three depths: the tables and word calculations, the block that
 * hosts them, and the kernel that processes samples. The family tests set a rate or connection
 * mode on a recorded block, call Init, change one parameter and compare the words sent to numbered
 * slots. The block tests go through a type change, let it settle and then inspect the calls or the
 * kernel. The kernel tests bypass parameters: a fixture loads the coefficient and address slots by
 * hand, and the tests supply the LFO values and compare audio or delay memory.
 */
#include "u5m_pch.h"

#include "u5m_family_fixture.h"

#include <EffectsTestSupport.h>
#include <sef_block.h>
#include <up_cnv.h>
#include <up_filter_design.h>
#include <up_sef_u5m_pch.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

namespace {

using heff::dmi::up::sef::McdU5mPch;
using veltrano::test::effects::Call;
using veltrano::test::effects::FamilyWords;
using veltrano::test::effects::KernelHarness;
using veltrano::test::effects::RecordingBlock;
using veltrano::test::effects::RunWildValues;
using veltrano::test::effects::Words;

// Pitch change: +12 semitones, no delay, fine and feedback centred, all wet, each side to its own output.
constexpr std::initializer_list<uint16_t> kPitchUser = {76, 0, 64, 64, 64, 0, 0, 0, 0, 127, 1, 127, 127, 127};

/** The words up_SetIIR gives, as many as the stage takes. */
std::vector<int64_t> Iir(int order, int shift, int kind, int code, int gain, int q, int count) {
    // The buffer holds five words, so `count` must not exceed 5. The tests take 3 words for an
    // order 1 stage and 5 for order 2. The rate is fixed at 44100, so the result can only be
    // compared with words built for that rate.
    int16_t w[5] = {};
    up_SetIIR(44100, order, shift, shift, kind, code, gain, q, w);
    return std::vector<int64_t>(w, w + count);
}

// The result keeps the order of `slots`, not the order of sending. That lets a caller list slots
// in the word order of up_SetIIR, such as {27, 25, 26, 28, 29}, and compare directly with Iir.
std::vector<int64_t> Slots(const Words& words, std::initializer_list<int> slots) {
    std::vector<int64_t> v;
    for (const int s : slots) {
        v.push_back(FamilyWords::Sent(words, s));
    }
    return v;
}

// Pitch and fine are clamped before they index the tables: pitch p to 40..88 and read at p - 40,
// fine f to 14..114 and read at f - 14. Entry 24 of a pitch table and entry 50 of the fine table
// are therefore the centre, where nothing is shifted.
TEST(PitchFamily, DepthWordsOfSemitoneAndFineValues) {
    struct Case {
        uint8_t localType;
        int p, f;
        int16_t word;
    };
    // Type 0 adds a pitch word and a fine word. In the last row -5/-5 clamps to 40/14, so the 1536
    // of pitch 40 and the 50 of fine 14 give 1586. Positive words lower the pitch and negative
    // words raise it.
    const Case cases[] = {
        {1, 64, 64, 0},           {1, 64, 14, 1866},  {1, 64, 114, -1919},
        {0, 64, 52, 600},         {0, 64, 53, 792},  // the fine table is not monotonic: kept as built
        {0, 40, 64, 1536},        {0, 88, 64, -1536}, {1, 76, 64, -1259},
        {1, 65535, 65535, -1276},  // raw values clamp to 88 and 114: 409.6 (1 - 2^(2 + 50 / 1200))
        {0, -5, -5, 1536 + 50},
    };
    for (const Case& c : cases) {
        UP_CBlock_s b;
        b.localType = c.localType;
        EXPECT_EQ(u5m_CalPitch(&b, c.p, c.f), c.word) << int{c.localType} << " " << c.p << "/" << c.f;
    }
    EXPECT_FLOAT_EQ(up_tPcTp[0], 1638.4f);
    EXPECT_FLOAT_EQ(up_tPcTp[24], 65536.0f);
    EXPECT_FLOAT_EQ(up_tPcTp[48], 409.6f);
    EXPECT_EQ(up_tPcDp[24], 0.0f);
    EXPECT_EQ(up_tPcDp1[0], 1536);
    EXPECT_EQ(up_tPcDp1[48], -1536);
    EXPECT_EQ(up_tPcDp1[24], 0);
    EXPECT_FLOAT_EQ(up_tPcFine[50], 1.0f);
}

TEST(PitchFamily, TheDepthWordFollowsTheRateSoTheIntervalHolds) {
    for (const uint32_t rate : {44100u, 48000u, 96000u}) {
        FamilyWords f(&u5m_PchList, 1, kPitchUser, {64, 64});
        // The rate has to be in place before Init and Change, because the depth word is scaled
        // from its 44100 Hz value. At 48000 Hz, -1259 becomes -1370.34 and rounds to -1370; at
        // 96000 Hz it becomes -2741.
        f.r.rec.sampleRate = rate;
        f.Init();
        // Parameter 2 already holds 64 in kPitchUser; setting the same value again still sends the
        // depth word.
        const Words w = f.Change(2, 64);
        const double want = std::round(-1259.0 * rate / 44100.0);
        EXPECT_EQ(FamilyWords::Sent(w, 0), static_cast<int64_t>(want)) << rate;
    }
}

// The adjustment needs both a real shift and a feedback value within 32..96, both ends included.
// The sign of the word in slots 8 and 44 follows the direction of the shift, while the other four
// words are the same for up and down.
TEST(PitchFamily, FeedbackOutsideThirtyTwoToNinetySixClearsTheAdjustment) {
    struct Case {
        uint16_t pitch, feedback;
        std::vector<int64_t> words;
    };
    const std::vector<int64_t> none = {0, 0, 0, 0, 0, 0};
    const std::vector<int64_t> up = {0x3000, 0x3000, 0x4000, 0x3000, 0x3000, 0x4000};
    const std::vector<int64_t> down = {0x3000, 0x3000, -0x4000, 0x3000, 0x3000, -0x4000};
    const Case cases[] = {
        {76, 31, none}, {76, 32, up},   {76, 96, up},   {76, 97, none},
        {52, 64, down}, {52, 97, none}, {64, 64, none},  // no shift at all
    };
    for (const Case& c : cases) {
        FamilyWords f(&u5m_PchList, 1, kPitchUser, {64, 64});
        f.r.rec.uprm[0] = c.pitch;
        f.Init();
        const Words w = f.Change(4, c.feedback);
        // The first three slots belong to the left side and the last three to the right, each 36
        // higher than its left counterpart.
        EXPECT_EQ(Slots(w, {11, 12, 8, 47, 48, 44}), c.words) << c.pitch << "/" << c.feedback;
        // The feedback words themselves are sent for every case, including those where the
        // adjustment is cleared.
        EXPECT_EQ(FamilyWords::Sent(w, 74), up_CalFb(500, c.feedback));
        EXPECT_EQ(FamilyWords::Sent(w, 78), up_CalFb(500, c.feedback));
    }
}

TEST(PitchFamily, RaisedPitchLowersTheAntiAliasFilterAndBothLfosTakeTheRate) {
    // Above the centre the cutoff code drops by one for every two semitones: 60 - (76 - 64) / 2 =
    // 54, and 48 at pitch 88. At or below 64 it stays at 60, since lowering the pitch moves no
    // content above the band limit.
    const int codes[][2] = {{40, 60}, {64, 60}, {66, 59}, {76, 54}, {88, 48}};
    for (const auto& [p, code] : codes) {
        FamilyWords f(&u5m_PchList, 1, kPitchUser, {64, 64});
        f.Init();
        const Words w = f.Change(0, static_cast<uint16_t>(p));
        const std::vector<int64_t> want = Iir(2, 4, 4, code, 64, 7, 5);
        EXPECT_EQ(Slots(w, {27, 25, 26, 28, 29}), want) << p;
        EXPECT_EQ(Slots(w, {63, 61, 62, 64, 65}), want) << p;
        // Only the low ten bits of the LFO register are compared with the rate table; the bits
        // above them are masked off.
        EXPECT_EQ(f.r.rec.lfo[0] & 0x3FF, up_tPcFq[p - 40]);
        EXPECT_EQ(f.r.rec.lfo[2] & 0x3FF, up_tPcFq[p - 40]);
        EXPECT_EQ(f.Sends("SendLfo").size(), 2u);
    }
    // Type 0 reads its LFO rate from a table of its own, up_tPcFq1, so a change to up_tPcFq alone
    // does not reach it.
    FamilyWords own(&u5m_PchList, 0, kPitchUser, {64, 64});
    own.Init();
    own.Change(0, 40);
    EXPECT_EQ(own.r.rec.lfo[0] & 0x3FF, up_tPcFq1[0]);
}

TEST(PitchFamily, SystemConnectionTakesDryWetAsFullyWet) {
    FamilyWords f(&u5m_PchList, 1, kPitchUser, {64, 64});
    f.r.rec.mode = 1;
    f.Init();
    // With mode 1 the 20 is ignored and the words are those of 127: up_GetWetCoe gets 127 for slot
    // 82 and 1 for slot 86.
    const Words w = f.Change(9, 20);
    EXPECT_EQ(FamilyWords::Sent(w, 86), up_GetWetCoe(0, 1, 64, 2));
    EXPECT_EQ(FamilyWords::Sent(w, 82), up_GetWetCoe(0, 127, 64, 2));
    EXPECT_EQ(f.r.rec.status, 1);

    FamilyWords cancel(&u5m_PchList, 5, {0, 0, 0, 0, 0, 0, 0, 0, 0, 127, 0, 26}, {64, 64});
    cancel.r.rec.mode = 1;
    cancel.Init();
    EXPECT_EQ(Slots(cancel.Change(9, 127), {86, 93}), (std::vector<int64_t>{0, 0}));
    // The mode is switched without another Init, so the next Change has to read it afresh. The
    // same value 127 then gives 0x2000 instead of 0.
    cancel.r.rec.mode = 0;
    EXPECT_EQ(Slots(cancel.Change(9, 127), {86, 93}), (std::vector<int64_t>{0x2000, 0x2000}));
}

TEST(PitchFamily, ThreeBandLowGainSplitsOverTwoShelvesAndDryWetSendsNothing) {
    // The gain offset from 64 is halved over two shelves in series. For 52 the offset -12 becomes
    // -6 and -6, hence 58 and 58. An odd offset cannot be split evenly: for 63 the first shelf
    // takes the whole -1 and the second stays flat at 64.
    const int cases[][3] = {{52, 58, 58}, {63, 63, 64}, {76, 70, 70}};
    for (const auto& [gain, first, second] : cases) {
        FamilyWords f(&u5m_PchList, 3, {64, 34, 64, 10, 64, 14, 50, 0, 0, 127, 0, 0, 0, 0, 1}, {64, 64});
        f.Init();
        const Words w = f.Change(0, static_cast<uint16_t>(gain));
        EXPECT_EQ(Slots(w, {15, 14, 16}), Iir(1, 2, 2, 14, first, 0, 3)) << gain;
        EXPECT_EQ(Slots(w, {51, 50, 52}), Iir(1, 2, 2, 14, first, 0, 3)) << gain;
        EXPECT_EQ(Slots(w, {18, 17, 19}), Iir(1, 2, 2, 14, second, 0, 3)) << gain;
        EXPECT_EQ(Slots(w, {54, 53, 55}), Iir(1, 2, 2, 14, second, 0, 3)) << gain;
        // This type has no dry/wet control, so changing parameter 9 must leave the hardware words
        // untouched.
        EXPECT_TRUE(f.Change(9, 20).empty());
    }
}

TEST(PitchFamily, ThreeBandOutputModeMonoSumsOrKeepsTheSidesApart) {
    FamilyWords f(&u5m_PchList, 3, {64, 34, 64, 10, 64, 14, 50, 0, 0, 127, 0, 0, 0, 0, 1}, {64, 64});
    f.r.rec.mode = 1;
    f.Init();
    // Slots 83 and 90 carry each side's own input, 84 and 91 the opposite one. Kept apart, the own
    // side gets g and the other 0; summed, all four get g / 2, so equal inputs keep their level.
    // The status also changes, from 0 to 1 when the sides are summed.
    const int16_t g = up_GetLvlCoe(64, 2);
    EXPECT_EQ(Slots(f.Change(14, 1), {83, 84, 90, 91}), (std::vector<int64_t>{g, 0, g, 0}));
    EXPECT_EQ(f.r.rec.status, 0);
    EXPECT_EQ(Slots(f.Change(14, 0), {83, 84, 90, 91}), (std::vector<int64_t>{g / 2, g / 2, g / 2, g / 2}));
    EXPECT_EQ(f.r.rec.status, 1);
}

TEST(PitchFamily, VocalCancelHighCutOffIsFlatAndBelowALowPass) {
    FamilyWords f(&u5m_PchList, 5, {0, 0, 0, 0, 0, 0, 0, 0, 0, 127, 0, 26}, {64, 64});
    f.Init();
    // 26 is the top of the high cutoff range and selects a different filter kind, not just a
    // higher code. One step lower, at 25, the low pass starts with code 59.
    EXPECT_EQ(Slots(f.Change(11, 26), {18, 17, 19}), Iir(1, 2, 11, 0, 64, 0, 3));
    EXPECT_EQ(Slots(f.Change(11, 25), {18, 17, 19}), Iir(1, 2, 0, 59, 64, 0, 3));
    EXPECT_EQ(Slots(f.Change(10, 26), {15, 14, 16}), Iir(1, 2, 1, 48, 64, 0, 3));
    // Each output takes the opposite input inverted.
    const Words w = f.Change(0, 64, UP_ENTRY_HIDDEN);
    EXPECT_EQ(Slots(w, {84, 91}), (std::vector<int64_t>{-up_GetLvlCoe(64, 2), -up_GetLvlCoe(64, 2)}));
}

TEST(PitchFamily, DetuneMovesTheSidesApartByOppositeCents) {
    FamilyWords f(&u5m_PchList, 2, {74, 0, 0, 0, 0, 0, 0, 0, 0, 64, 14, 64, 34, 64}, {64, 64});
    f.Init();
    UP_CBlock_s b;
    b.localType = 2;
    const Words up = f.Change(0, 74);
    // The left side takes the value mirrored about 64: 128 - 74 = 54, so the sides move 10 steps
    // down and 10 up. At 64 both offsets vanish and the adjustment words are cleared as well.
    EXPECT_EQ(Slots(up, {0, 36}), (std::vector<int64_t>{u5m_CalPitch(&b, 64, 54), u5m_CalPitch(&b, 64, 74)}));
    EXPECT_GT(FamilyWords::Sent(up, 0), 0);  // the left side goes down
    EXPECT_EQ(Slots(up, {8, 44}), (std::vector<int64_t>{-0x4000, 0x4000}));
    EXPECT_EQ(Slots(f.Change(0, 54), {8, 44}), (std::vector<int64_t>{0x4000, -0x4000}));
    EXPECT_EQ(Slots(f.Change(0, 64), {11, 12, 8, 47, 48, 44}), (std::vector<int64_t>(6, 0)));
}

TEST(PitchFamily, RawValuesOutsideTheLimitsStayInsideTheTables) {
    // Types 0 to 7 have an id; 8 is one past them and is included so that an unknown type is also
    // driven with wild values.
    for (uint8_t type = 0; type < 9; ++type) {
        RunWildValues(&u5m_PchList, type, 16, 2);
    }
}

TEST(PitchFamily, ListAnswersItsRangesIdsAndTypes) {
    UP_CBlock_s b;
    b.localType = 0;
    // Out of range questions are answered with 0: a user index of 16, a hidden index of 2 or an
    // unknown kind of question such as 4. Callers therefore cannot tell such a 0 from a real limit
    // of 0.
    EXPECT_EQ(u5m_PchVarPrmInfo(&b, UP_PRM_USER_MAX, 1), 127);  // stored as 65535
    EXPECT_EQ(u5m_PchVarPrmInfo(&b, UP_PRM_USER_MIN, 0), 40);
    EXPECT_EQ(u5m_PchVarPrmInfo(&b, UP_PRM_USER_MAX, 16), 0);
    EXPECT_EQ(u5m_PchVarPrmInfo(&b, UP_PRM_HIDDEN_MAX, 1), 76);
    EXPECT_EQ(u5m_PchVarPrmInfo(&b, UP_PRM_HIDDEN_MIN, 0), 52);
    EXPECT_EQ(u5m_PchVarPrmInfo(&b, UP_PRM_HIDDEN_MAX, 2), 0);
    EXPECT_EQ(u5m_PchVarPrmInfo(&b, 4, 0), 0);
    const uint16_t ids[8] = {0x5000, 0x5001, 0x5700, 0x4C00, 0x4D00, 0x5500, 0x9900, 0x9901};
    for (uint8_t t = 0; t < 8; ++t) {
        b.localType = t;
        EXPECT_EQ(u5m_PchTypInfo(&b, 0), ids[t]);
    }
    b.localType = 6;
    EXPECT_EQ(u5m_PchVarPrmInfo(&b, UP_PRM_USER_MAX, 6), 127);
    EXPECT_EQ(u5m_PchVarPrmInfo(&b, UP_PRM_USER_MIN, 4), 40);
    b.localType = 8;
    EXPECT_EQ(u5m_PchTypInfo(&b, 0), 0);
    UP_PrmInfo_s info;
    u5m_PchPrmInfo(&b, 1, &info);
    EXPECT_EQ(info.count, 2);
    EXPECT_EQ(info.ids[0], 251);
}

TEST(PitchFamilyBlock, DualTypesRunThroughTheBlockWithTheirOwnWords) {
    // Dual pitch change: left +12, right -12, each with its own delay and feedback.
    const uint16_t dual[32] = {76, 64, 10, 64, 52, 64, 20, 80, 0, 127, 1, 127, 127, 127};
    const uint16_t h[32] = {64, 64};
    RecordingBlock block;
    block.SetTypeAs(153, &u5m_PchList, 6, dual, h);
    // The calls are read only after the block has settled, so that they belong to the reset made
    // for the new type.
    block.Settle();
    std::vector<Call> calls = block.CallsOfLastReset();
    EXPECT_EQ(block.lfoRegs[0] & 0x3FF, up_tPcFq[36]);
    EXPECT_EQ(block.lfoRegs[2] & 0x3FF, up_tPcFq[12]);
    // `calls` is captured by reference, so the same lambda searches the new list after it is
    // reassigned for the detune type below.
    const auto has = [&calls](const Call& c) {
        return std::find(calls.begin(), calls.end(), c) != calls.end();
    };
    EXPECT_TRUE(has(Call{"SetCoef", 78, up_CalFb(500, 80)}));
    // The left feedback is 64, the centre, which gives a word of 0, while the right side's 80
    // gives its own non-zero setting in slot 78.
    EXPECT_TRUE(has(Call{"SetCoef", 74, 0}));
    EXPECT_TRUE(has(Call{"SetAdrs", 81, 65537}));
    // Right side addresses lie above 65536 in the shared delay memory, so the right delay of table
    // entry 20 is offset by 65538.
    EXPECT_TRUE(has(Call{"SetAdrs", 42, up_CalDly10(44100, up_tDly400[20]) + 65538}));

    // Dual detune: a spread of 63 sends each head sum hard to its side.
    const uint16_t spread[32] = {74, 0, 0, 63, 0, 0, 0, 0, 0, 64, 14, 64, 34, 64};
    block.SetTypeAs(155, &u5m_PchList, 7, spread, h);
    block.Settle();
    calls = block.CallsOfLastReset();
    // The spread is taken about the centre: 64 + 63 = 127 for one output and 64 - 63 = 1 for the
    // other, each looked up in the wet table and halved.
    EXPECT_TRUE(has(Call{"SetCoef", 80, up_tWet[127] >> 1}));
    EXPECT_TRUE(has(Call{"SetCoef", 88, up_tWet[1] >> 1}));
    EXPECT_EQ(block.lfoRegs[0] & 0x3FF, 192);
}

TEST(PitchFamilyBlock, OnlyTheFirstPitchTypeSharesOneCentreOffset) {
    for (const uint32_t base : {153u, 154u}) {
        std::unique_ptr<heff::dmi::up::sef::BlockU5m> block(
            static_cast<heff::dmi::up::sef::BlockU5m*>(heff::dmi::up_sef_u5m_Create(2, 0, 2)));
        block->SetSampleRate(44100.0f);
        uint16_t u[32] = {76, 0, 64, 64, 64, 0, 0, 0, 0, 127, 1, 127, 127, 127};
        uint16_t h[32] = {64, 64};
        block->SetType(base, u, h);
        // The kernel is inspected only after audio has run, giving the type change time to take
        // effect. Both bases get identical parameters, so the differing flag can only come from
        // the type.
        veltrano::test::effects::RunSilence(*block, 4096);
        const auto* k = dynamic_cast<McdU5mPch*>(block->Kernel());
        ASSERT_NE(k, nullptr);
        EXPECT_EQ(k->EqualOffsets(), base == 153);
    }
}

/** The kernel with the constants of the pitch types, every stage passing, each line to its own side. */
struct PitchKernel {
    // A stage passes its input when its leading coefficient is one at that stage's scale. Slots 15
    // and 18 use a shift of 2, so one is 32768 / 4 = 8192; slot 27 uses a shift of 4, so it is
    // 32768 / 16 = 2048. Slot 0, the left depth, is not set here; tests that need a shift add it.
    PitchKernel() : k(h.Scratch(), h.Delay(), static_cast<uint32_t>(h.delay.size())) {
        k.SetSampleRate(44100.0f);
        const int words[][2] = {
            {13, 8192},  {49, 8192},   {85, 16384},  {92, 16384}, {10, 32767},  {46, 32767}, {1, -32768},
            {6, -32768}, {37, -32768}, {42, -32768}, {9, -24576}, {45, -24576}, {7, -8192},  {43, -8192},
            {15, 8192},  {51, 8192},   {18, 8192},   {54, 8192},  {22, 8192},   {58, 8192},  {27, 2048},
            {63, 2048},  {72, 16384},  {76, 16384},  {80, 8192},  {82, 8192},   {87, 8192},  {89, 8192}};
        for (const auto& [slot, word] : words) {
            k.SetCoef(static_cast<short>(word), static_cast<uint16_t>(slot));
        }
        for (const uint16_t slot : {6, 9, 12, 15}) {
            k.SetAdrs(10, slot);
        }
        for (const uint16_t slot : {42, 45, 48, 51}) {
            k.SetAdrs(65546, slot);
        }
        k.SetAdrs(0, 75);
        k.SetAdrs(65537, 81);
    }
    /** Runs `x` on both sides with LFO pages ramping from -1 to 1 every `period` frames. */
    void Run(const std::vector<float>& x, std::vector<float>& y, int period) {
        // Frames go through in pages of at most 64, the size of one LFO page: the left LFO is at
        // scratch 0..63 and the right at 64..127. Both must be written before each ProcessPage
        // call. The ramp is counted over the whole signal, so it continues across pages. The right
        // output goes to `r` and is dropped.
        y.assign(x.size(), 0.0f);
        std::vector<float> r(x.size());
        for (size_t done = 0; done < x.size(); done += 64) {
            const int n = static_cast<int>(std::min<size_t>(64, x.size() - done));
            for (int i = 0; i < n; ++i) {
                const auto t =
                    static_cast<int>((done + static_cast<size_t>(i)) % static_cast<size_t>(period));
                const float v = -1.0f + 2.0f * static_cast<float>(t) / static_cast<float>(period);
                h.scratch[static_cast<size_t>(i)] = v;
                h.scratch[64 + static_cast<size_t>(i)] = v;
            }
            std::vector<float> a(x.begin() + static_cast<long>(done),
                                 x.begin() + static_cast<long>(done) + n);
            // The kernel takes pointers to writable input, so each side gets its own copy and `x`
            // stays intact.
            std::vector<float> b(a);
            float* in[2] = {a.data(), b.data()};
            float* out[2] = {y.data() + done, r.data() + done};
            k.ProcessPage(in, out, n);
        }
    }
    // Must stay declared before `k`: members are built in declaration order, and the kernel's
    // constructor is handed pointers into the harness's scratch and delay memory.
    KernelHarness h;
    McdU5mPch k;
};

TEST(PitchKernel, DepthZeroIsTheDelayedInputAtConstantGainThroughTheCrossfade) {
    PitchKernel p;
    std::vector<float> x(8192), y;
    for (size_t i = 0; i < x.size(); ++i) {
        x[i] = 0.5f * static_cast<float>(std::sin(0.05 * static_cast<double>(i)));
    }
    // A period of 1000 frames puts LFO values of exactly -1 and 0 on the heads (window phase -2^31).
    p.Run(x, y, 1000);
    // The first 2048 frames are skipped so that only settled output is compared. At LFO -1 head A
    // is silent and the other head carries the signal, at 0 the roles are swapped, and the level
    // must not move in between.
    for (size_t i = 2048; i < x.size(); ++i) {
        // Head base 10: the sample written ten frames earlier.
        ASSERT_NEAR(y[i], x[i - 10] * 32767.0f / 32768.0f, 2e-6f) << i;
    }
}

TEST(PitchKernel, HeadAsWindowIsFullNearTheRampsMiddleAndSilentAtItsEnds) {
    // Head B reads memory not yet written: the output is head A alone, at clip(1.5 - 2 |u|) for a resting
    // LFO value u.
    const float cases[][2] = {{0.0f, 32767.0f / 32768.0f},
                              {0.25f, 32767.0f / 32768.0f},
                              {-0.5f, 0.5f},
                              {0.625f, 0.25f},
                              {0.75f, 0.0f},
                              {-1.0f, 0.0f}};
    for (const auto& [u, gain] : cases) {
        PitchKernel p;
        // Only 4096 frames are run, so heads placed about 30000 samples back never reach written
        // memory and contribute silence. Addresses 48 and 51 are the right side's equivalents.
        for (const uint16_t slot : {12, 15}) {
            p.k.SetAdrs(30000, slot);
        }
        for (const uint16_t slot : {48, 51}) {
            p.k.SetAdrs(95000, slot);
        }
        const std::vector<float> x(4096, 0.5f);
        std::vector<float> y(x.size()), r(x.size());
        // The LFO is held still, so each case samples one point of the window. For 0.625 the gain
        // is 1.5 - 1.25 = 0.25; for 0.25 it reaches 1 and is capped at 32767 / 32768, the largest
        // 16-bit fraction.
        p.h.SetLfoPage(0, u);
        p.h.SetLfoPage(1, u);
        p.h.Run(p.k, x, x, y, r);
        EXPECT_NEAR(y.back(), 0.5f * gain, 1e-6f) << u;
        EXPECT_NEAR(r.back(), 0.5f * gain, 1e-6f) << u;
    }
}

TEST(PitchKernel, LineValuesStayInsideTheWordRangeWithFullFeedback) {
    PitchKernel p;
    p.k.SetCoef(-20000, 0);
    for (const uint16_t slot : {74, 75, 78, 79}) {
        p.k.SetCoef(32767, slot);
    }
    std::vector<float> x(8192), y;
    for (size_t i = 0; i < x.size(); ++i) {
        // A square wave of three times full scale, flipping every 37 samples, together with
        // feedback words at their maximum, would grow without bound unless values are limited
        // before being written to the line.
        x[i] = (i / 37) % 2 == 0 ? 3.0f : -3.0f;
    }
    p.Run(x, y, 700);
    // The whole delay memory is scanned, not just the output, because an overrange value stored
    // there would be fed back on later passes.
    for (const float v : p.h.delay) {
        ASSERT_GE(v, -1.0f);
        ASSERT_LE(v, 32767.0f / 32768.0f);
    }
    for (const float v : y) {
        ASSERT_TRUE(std::isfinite(v));
    }
}

TEST(PitchKernel, TheEqualOffsetFlagTakesOnlyStepFourOrFortyWithDataOneAndLastsUntilReset) {
    struct Case {
        uint16_t step;
        uint8_t data;
        bool set;
    };
    const Case cases[] = {{4, 0, false}, {4, 1, true}, {40, 1, true}, {40, 2, false}, {5, 1, false}};
    for (const Case& c : cases) {
        PitchKernel p;
        p.k.SendMcode16bitData(c.step, c.data, 17);
        EXPECT_EQ(p.k.EqualOffsets(), c.set) << c.step << "/" << int{c.data};
        // A later write with data 0 must leave the flag as it was, whether set or not; only Reset
        // clears it.
        p.k.SendMcode16bitData(4, 0, 17);
        EXPECT_EQ(p.k.EqualOffsets(), c.set);
        p.k.Reset();
        EXPECT_FALSE(p.k.EqualOffsets());
    }
}

}  // namespace
