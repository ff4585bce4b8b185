/*
 * Tests the lo-fi effect first as coefficient words on a recording record, then as a running
 * block. LofiRecord does a full set-up from a few chosen parameters, and the family tests read the
 * resulting slots of rec.coef. The block tests create a BlockU5m, run silence until it has
 * settled, and then either change the filter type and watch the words over time or measure the
 * spectrum of a sine. Time advances only through Process, so the deferred part of a change appears
 * only after more frames have been run.
 */
#include "u5m_lofi.h"

#include "u5m_spectrum.h"

#include <EffectsTestSupport.h>
#include <sef_block.h>

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <complex>
#include <memory>
#include <string>
#include <vector>

namespace {

using heff::dmi::up::sef::BlockU5m;
using veltrano::test::effects::RecordingRecord;

/** The record on the lo-fi type after a full set-up; p2, p6, p14 and the mode as given. */
struct LofiRecord {
    // The mode is stored before set-up runs, since the output words depend on it. The defaults
    // stand for stereo with no bit shift.
    explicit LofiRecord(uint16_t p1 = 64, uint16_t p2 = 20, uint16_t p6 = 0, uint16_t p14 = 1,
                        uint8_t mode = 2) {
        uint16_t u[32] = {};
        uint16_t h[32] = {64};
        u[0] = 3;
        u[1] = p1;
        u[2] = p2;
        u[3] = 40;
        u[5] = 10;
        u[6] = p6;
        u[9] = 90;
        u[14] = p14;
        r.rec.mode = mode;
        r.Select(&u5m_LofiList, 0, u, h);
        r.Entry(UP_ENTRY_SETUP, 0);
    }
    RecordingRecord r;
};

TEST(LofiFamily, WordLengthRisesBySegmentsToTheFullStep) {
    // The pairs sit on both sides of the segment borders. From 1 to 47 the word rises by 46 in 46
    // steps, from 48 to 63 by 30 in 15, and the last step jumps from 1022 to 32767.
    const std::pair<uint16_t, int16_t> cases[] = {{1, 16},   {47, 62},  {48, 64},    {63, 94},    {64, 98},
                                                  {95, 286}, {96, 302}, {126, 1022}, {127, 32767}};
    for (const auto& [p1, word] : cases) {
        LofiRecord l(p1);
        EXPECT_EQ(l.r.rec.coef[4], word) << p1;
    }
}

TEST(LofiFamily, BitAssignAttenuatesTheInputAndMakesUpAfter) {
    struct Case {
        uint16_t p2, p6;
        int16_t gain, post, input;
    };
    // The input word is 32767 >> p6. Up to a shift of 4 the post word can make up the loss, going
    // from 2047 to 32767. Beyond that each bit moves the gain index up by six: 20 + 6 = 26 for p6
    // = 5, and 42 + 12 = 54 for p6 = 6.
    const Case cases[] = {
        {20, 0, dpcm_gain_tbl[20], 2047, 32767},
        {20, 4, dpcm_gain_tbl[20], 32767, 32767 >> 4},
        {20, 5, dpcm_gain_tbl[26], 32767, 32767 >> 5},
        {42, 6, dpcm_gain_tbl[54], 32767, 32767 >> 6},
        {65535, 65535, dpcm_gain_tbl[54], 32767, 32767 >> 6},  // raw values stay inside the tables
    };
    for (const Case& c : cases) {
        LofiRecord l(64, c.p2, c.p6);
        EXPECT_EQ(l.r.rec.coef[42], c.gain) << c.p2 << "/" << c.p6;
        EXPECT_EQ(l.r.rec.coef[51], c.post) << c.p6;
        EXPECT_EQ(l.r.rec.coef[0], c.input) << c.p6;
        EXPECT_EQ(l.r.rec.coef[2], c.input) << c.p6;
    }
}

TEST(LofiFamily, MonoSendsTheWetWordToTheSecondOutputOfPathA) {
    LofiRecord mono(64, 20, 2, 0);
    const int16_t* c = mono.r.rec.coef;
    // In mono, words 0 and 1 each carry 16383, half of 32767, before the shift, so together they
    // weigh as much as the single stereo word. Here 16383 >> 2 is 4095.
    EXPECT_EQ(c[0], 16383 >> 2);
    EXPECT_EQ(c[2], 0);
    EXPECT_EQ(c[1], 16383 >> 2);
    // Slot 90 repeats the wet word of slot 86 in mono and slot 89 is zero; in stereo the two swap
    // roles. The non-zero check keeps two empty slots from passing as equal.
    EXPECT_EQ(c[90], c[86]);
    EXPECT_NE(c[86], 0);
    EXPECT_EQ(c[89], 0);
    LofiRecord stereo(64, 20, 2, 1);
    EXPECT_EQ(stereo.r.rec.coef[1], 0);
    EXPECT_EQ(stereo.r.rec.coef[90], 0);
    EXPECT_EQ(stereo.r.rec.coef[89], stereo.r.rec.coef[86]);
    // System connection: all wet whatever p9 says, no dry.
    LofiRecord system(64, 20, 0, 1, 1);
    EXPECT_EQ(system.r.rec.status, 1);
    EXPECT_EQ(system.r.rec.coef[85], 0);
    EXPECT_GT(system.r.rec.coef[86], stereo.r.rec.coef[86]);
}

TEST(LofiFamily, DescribesItsParametersAndType) {
    RecordingRecord r;
    r.Select(&u5m_LofiList, 0);
    EXPECT_EQ(u5m_LofiTypInfo(&r.rec, 0), 0x5E00);
    EXPECT_EQ(u5m_LofiTypInfo(&r.rec, 1), 0);
    UP_PrmInfo_s info;
    u5m_LofiPrmInfo(&r.rec, 0, &info);
    ASSERT_EQ(info.count, 16);
    EXPECT_EQ(info.ids[14], 46);
    EXPECT_EQ(info.ids[8], 163);
    u5m_LofiPrmInfo(&r.rec, 1, &info);
    ASSERT_EQ(info.count, 1);
    EXPECT_EQ(info.ids[0], 251);
    u5m_LofiPrmInfo(&r.rec, 3, &info);
    EXPECT_EQ(info.ids, nullptr);
    EXPECT_EQ(u5m_LofiVarPrmInfo(&r.rec, UP_PRM_USER_MIN, 3), 10);
    EXPECT_EQ(u5m_LofiVarPrmInfo(&r.rec, UP_PRM_USER_MAX, 4), 5);
    EXPECT_EQ(u5m_LofiVarPrmInfo(&r.rec, UP_PRM_HIDDEN_MAX, 0), 76);
    EXPECT_EQ(u5m_LofiVarPrmInfo(&r.rec, UP_PRM_HIDDEN_MIN, 1), 0);
    EXPECT_EQ(u5m_LofiVarPrmInfo(&r.rec, 7, 0), 0);
    // Local type 0 is the only one used here for the effect; with 1, set-up must send nothing.
    r.Select(&u5m_LofiList, 1);
    r.Entry(UP_ENTRY_SETUP, 0);
    EXPECT_TRUE(r.sends.empty());
}

std::unique_ptr<BlockU5m> MakeBlock() {
    return std::unique_ptr<BlockU5m>(static_cast<BlockU5m*>(heff::dmi::up_sef_u5m_Create(2, 0, 2)));
}

void Silence(BlockU5m& block, int frames) {
    // Runs in steps of 441 frames, 10 ms at 44.1 kHz, rounding up to a whole step. Output goes
    // back into a, which is also the input, so fresh zeroed buffers are made for each step.
    for (; frames > 0; frames -= 441) {
        std::vector<float> a(441, 0.0f);
        std::vector<float> b(441, 0.0f);
        float* in[2] = {a.data(), a.data()};
        float* out[2] = {a.data(), b.data()};
        block.Process(in, out, 441);
    }
}

// Copies the 29 filter words in slots 52 to 80, so that a later change in the live record cannot
// alter the snapshot.
std::array<int16_t, 29> SetWords(const int16_t* coef) {
    std::array<int16_t, 29> w{};
    for (int k = 0; k < 29; ++k) {
        w[static_cast<size_t>(k)] = coef[52 + k];
    }
    return w;
}

TEST(LofiBlock, FilterTypeChangeSilencesForOneTickThenAppliesTheNewSet) {
    auto block = MakeBlock();
    block->SetSampleRate(44100.0f);
    uint16_t u[32] = {0, 127, 20, 60, 0, 10, 0, 0, 0, 100, 0, 0, 0, 0, 1};
    uint16_t h[32] = {64};
    block->SetType(115, u, h);
    Silence(*block, 8820);
    // Points into the live record, so the same pointer shows the words after each later step.
    const int16_t* coef = block->rec.coef;
    ASSERT_EQ(coef[87], 8192);
    const int16_t post = coef[51];
    const auto before = SetWords(coef);
    block->SetUprm(4, 3);
    // The output and post words drop to 0 at once while the filter words are still the old ones;
    // swapping the filter is left until the sound is muted.
    EXPECT_EQ(coef[87], 0);
    EXPECT_EQ(coef[91], 0);
    EXPECT_EQ(coef[51], 0);
    EXPECT_EQ(SetWords(coef), before);
    Silence(*block, 441);
    EXPECT_EQ(coef[87], 8192);
    EXPECT_EQ(coef[91], 8192);
    EXPECT_EQ(coef[51], post);
    auto fresh = MakeBlock();
    fresh->SetSampleRate(44100.0f);
    u[4] = 3;
    fresh->SetType(115, u, h);
    Silence(*fresh, 8820);
    // A block started directly with type 3 gives the expected set, so the change must leave
    // nothing of the old filter behind. The last check makes sure the two types differ at all.
    EXPECT_EQ(SetWords(coef), SetWords(fresh->rec.coef));
    EXPECT_NE(SetWords(coef), before);
}

}  // namespace

namespace {

constexpr double kPi = 3.14159265358979323846;

/** Hann-windowed levels (dB against the 1 kHz fundamental) of the output at `bins`, 1 kHz sine at -6 dBFS. */
std::vector<double> LevelsAt(uint16_t p0, const std::vector<double>& bins) {
    auto block = MakeBlock();
    block->SetMode(1);
    block->SetSampleRate(44100.0f);
    uint16_t u[32] = {p0, 127, 30, 60, 0, 10, 0, 0, 0, 127, 0, 0, 0, 0, 1};
    uint16_t h[32] = {64};
    block->SetType(115, u, h);
    Silence(*block, 17640);
    constexpr int kN = 8820;  // 200 periods of 1 kHz
    std::vector<float> x(kN);
    for (int n = 0; n < kN; ++n) {
        x[static_cast<size_t>(n)] = static_cast<float>(0.5 * std::sin(2.0 * kPi * 1000.0 * n / 44100.0));
    }
    std::vector<float> yl(kN), yr(kN);
    float* in[2] = {x.data(), x.data()};
    float* out[2] = {yl.data(), yr.data()};
    block->Process(in, out, kN);
    // The first pass lets the start of the tone die away, and the second overwrites it and is the
    // one measured. As the buffer holds whole periods, the sine continues without a jump between
    // passes.
    block->Process(in, out, kN);
    const auto power = [&](double f) { return veltrano::test::effects::BinPower(yl, f, 44100.0); };
    const double fundamental = power(1000.0);
    std::vector<double> levels;
    for (const double f : bins) {
        // These are powers, hence the factor 10; the tiny constant keeps a silent bin from
        // reaching log of zero.
        levels.push_back(10.0 * std::log10(power(f) / fundamental + 1e-30));
    }
    return levels;
}

TEST(LofiBlock, HoldingEightSamplesMirrorsTheToneAroundAnEighthOfTheRate) {
    // Holding each value for 8 samples repeats the spectrum around 44100 / 8 = 5512.5 Hz, so a 1
    // kHz tone gains images at 4512.5 and 6512.5 Hz. Parameter value 7 selects that hold, and
    // value 0 must leave both places below -80 dB.
    const std::vector<double> images = {44100.0 / 8 - 1000.0, 44100.0 / 8 + 1000.0};
    for (const double db : LevelsAt(7, images)) {
        EXPECT_GT(db, -40.0);
    }
    for (const double db : LevelsAt(0, images)) {
        EXPECT_LT(db, -80.0);
    }
}

}  // namespace
