/*
 * Checks the dynamic phaser, whose handlers turn parameters into coefficient words for feedback,
 * stages, sweep range, sensitivity and mix. The record tests compare the sends of one handler with
 * exact words. The block tests then change the direction on a running effect and watch the mute,
 * the swap and the release. At the end white noise is sent through the block and the deepest notch
 * is located from the averaged transfer, to show that it follows the level and turns with the
 * direction.
 */
#include "u5m_dpha.h"

#include "u5m_spectrum.h"

#include "u5m_family_fixture.h"

#include <EffectsTestSupport.h>
#include <sef_block.h>
#include <up_cnv.h>
#include <up_family_tables.h>
#include <up_timer.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdint>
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

// The fixture supplies the list, local type 0 and the default user and hidden values; logging and
// the entry calls come from FamilyWords.
struct DPha : FamilyWords {
    DPha()
        : FamilyWords(&u5m_DPhaList, 0, {64, 0, 64, 10, 40, 0, 0, 0, 0, 64, 4, 0, 14, 64, 34, 64},
                      {64, 64, 0, 100, 30, 64, 64}) {}
    Words Coefs() const { return Sends(); }
};

TEST(DynamicPhaser, FeedbackStagesAndOffsetWords) {
    DPha p;
    p.Init();
    EXPECT_EQ(p.Change(2, 64), (Words{{72, 0}, {84, 0}}));
    // Feedback is centred on 64, which gives 0. Value 1 lies 63 below it: -63 * 516 = -32508, sent
    // alike to both slots.
    EXPECT_EQ(p.Change(2, 1), (Words{{72, -32508}, {84, -32508}}));
    EXPECT_EQ(p.Change(1, 127), (Words{{38, 258 * 127}}));
    // Values 4, 5 and 6 each open one pair of slots. 0 and 900 are out of range and must act like
    // 4 and 6.
    const std::pair<uint16_t, std::pair<int, int>> stages[] = {
        {4, {45, 57}}, {5, {46, 58}}, {6, {47, 59}}, {0, {45, 57}}, {900, {47, 59}}};
    for (const auto& [p10, slots] : stages) {
        const Words w = p.Change(10, p10);
        // All 18 words are sent on each change, 16 of them 0, so the pair opened by the previous
        // stage count is closed again.
        ASSERT_EQ(w.size(), 18u);
        for (const auto& [slot, word] : w) {
            EXPECT_EQ(word, slot == slots.first || slot == slots.second ? 0x4000 : 0) << p10 << " " << slot;
        }
    }
}

TEST(DynamicPhaser, RangeIsNeverNegativeAndACurveLeavesOnlyTheLowerLimit) {
    DPha p;
    p.Init();
    p.r.rec.hprm[4] = 50;
    // 50 * 258.00787 = 12900.39 is cut to 12900. With the upper limit at 10, below the lower one,
    // the range is sent as 0 instead of a negative word.
    const int lower = static_cast<int>(50 * 258.00787);
    EXPECT_EQ(p.Change(3, 10, UP_ENTRY_HIDDEN), (Words{{53, 0}, {54, 0}, {34, lower}}));
    const int d = static_cast<int>(100 * 258.00787) - lower;
    EXPECT_EQ(p.Change(3, 100, UP_ENTRY_HIDDEN), (Words{{53, 0}, {54, d}, {34, lower}}));
    // A curve moves the range from slot 54 to slot 53 and clears 54, while the lower limit in slot
    // 34 is sent unchanged.
    EXPECT_EQ(p.Change(2, 3, UP_ENTRY_HIDDEN), (Words{{53, d}, {54, 0}, {34, lower}}));
    const std::vector<std::string> order = {"SendCoef", "SendCoef",     "SendCoef",
                                            "SendHalt", "SendBlockTbl", "SendHalt"};
    ASSERT_EQ(p.r.sends.size(), order.size());
    for (size_t k = 0; k < order.size(); ++k) {
        EXPECT_EQ(p.r.sends[k].what, order[k]) << k;
    }
    EXPECT_EQ(p.r.sends[4].b, 1025);
}

TEST(DynamicPhaser, ThresholdSensitivityAndSystemConnection) {
    DPha p;
    p.Init();
    EXPECT_EQ(p.Change(7, 0), (Words{{21, static_cast<int>(std::trunc(up_tDynaEfSens[0] * 32767.0f))}}));
    // Pins the table's first entry, which makes the threshold word expected above exactly 0.
    EXPECT_EQ(up_tDynaEfSens[0], 0.0f);
    // config and, further down, mode are set on the record itself; the next handler run picks them
    // up without another set-up.
    p.r.rec.config = 1;
    const Words s = p.Change(0, 100);
    const auto w = static_cast<int>(std::trunc(up_tDynaEfAdj[64] * 33.83f * 127.0f * up_tDynaEfSens[100]));
    EXPECT_EQ(s, (Words{{16, w}, {17, w}, {18, w}, {19, w}}));
    p.r.rec.mode = 1;
    // In mode 1 the mix value 30 is ignored: the wet word is built from 127 and the remainder from
    // 1.
    const Words mix = p.Change(9, 30);
    EXPECT_EQ(DPha::Sent(mix, 65), 0);
    EXPECT_EQ(DPha::Sent(mix, 69), 0);
    EXPECT_EQ(DPha::Sent(mix, 66), up_GetWetCoe(0, 1, 64, 2));
    // Together with the line above this shows that a share of 1 converts to 0, so nothing of that
    // path is left.
    EXPECT_EQ(DPha::Sent(mix, 66), 0);
    EXPECT_EQ(DPha::Sent(mix, 64), up_GetWetCoe(0, 127, 64, 2));
}

TEST(DynamicPhaser, InitialisationSetsTheDirectionAtOnceAndIsHeld) {
    DPha p;
    // Direction 1 is written before set-up, so the words must already be those of the turned
    // state, with slot 40 at 0 and slot 41 loaded.
    p.r.rec.uprm[6] = 1;
    p.r.Entry(UP_ENTRY_SETUP, 0);
    EXPECT_EQ(p.r.rec.hold, 0);
    for (const Call& c : p.r.sends) {
        EXPECT_NE(c.what.find("/held"), std::string::npos) << c;
    }
    EXPECT_EQ(p.r.sends.front(), (Call{"SendAdrs/held", 45, 0}));
    const Words w = p.Coefs();
    EXPECT_EQ(DPha::Sent(w, 41), 0x7F9F);
    EXPECT_EQ(DPha::Sent(w, 40), 0);
    EXPECT_EQ(DPha::Sent(w, 67), 0x2000);
    // Slot 67 is the one a running direction change mutes. Set-up must not pass through 0, so each
    // word sent is examined and not only the last.
    EXPECT_TRUE(
        std::none_of(w.begin(), w.end(), [](const auto& x) { return x.first == 67 && x.second == 0; }));
    EXPECT_EQ(up_TimerGetStatus(&p.r.rec.timers[1]), 0);
}

TEST(DynamicPhaser, ListAnswersItsRangesAndIds) {
    DPha p;
    UP_PrmInfo_s info;
    u5m_DPhaPrmInfo(&p.r.rec, 0, &info);
    ASSERT_EQ(info.count, 16);
    EXPECT_EQ(info.ids[10], 63);
    u5m_DPhaPrmInfo(&p.r.rec, 1, &info);
    ASSERT_EQ(info.count, 7);
    u5m_DPhaPrmInfo(&p.r.rec, 2, &info);
    EXPECT_EQ(info.ids, nullptr);
    EXPECT_EQ(u5m_DPhaVarPrmInfo(&p.r.rec, UP_PRM_USER_MAX, 10), 6);
    EXPECT_EQ(u5m_DPhaVarPrmInfo(&p.r.rec, UP_PRM_USER_MIN, 10), 4);
    EXPECT_EQ(u5m_DPhaVarPrmInfo(&p.r.rec, UP_PRM_HIDDEN_MAX, 1), 88);
    EXPECT_EQ(u5m_DPhaVarPrmInfo(&p.r.rec, UP_PRM_HIDDEN_MAX, 7), 0);
    EXPECT_EQ(u5m_DPhaTypInfo(&p.r.rec, 0), 0x6F00);
    EXPECT_EQ(u5m_DPhaTypInfo(&p.r.rec, 1), 0);
    UP_ConstPrm c;
    u5m_DPhaGetConstPrm(&p.r.rec, &c);
    EXPECT_EQ(c.coefCount, 16u);
    EXPECT_EQ(c.lfoCount, 0u);
    // The list serves local type 0 only; with type 1 the set-up must send nothing.
    p.r.Select(&u5m_DPhaList, 1, p.user, p.hidden);
    p.r.Entry(UP_ENTRY_SETUP, 0);
    EXPECT_TRUE(p.r.sends.empty());
}

TEST(DynamicPhaser, RawValuesOutsideTheLimitsStayInsideTheTables) {
    veltrano::test::effects::RunWildValues(&u5m_DPhaList, 0, 16, 7);
}

}  // namespace

namespace {

using heff::dmi::up::sef::BlockU5m;

using veltrano::test::effects::RunBlock;
using veltrano::test::effects::RunSilence;
using veltrano::test::effects::SettledBlock;

// Copies exactly 16 user and 7 hidden values, so the pointers must reach that many; the remaining
// words are 0. The block comes back already settled, ready for measuring.
std::unique_ptr<BlockU5m> MakeBlock(uint32_t base, const uint16_t* u, const uint16_t* h) {
    uint16_t user[32] = {}, hidden[32] = {};
    std::copy(u, u + 16, user);
    std::copy(h, h + 7, hidden);
    return SettledBlock(base, user, hidden);
}

TEST(DynamicPhaserBlock, DirectionChangeSilencesForOneTickThenCompletes) {
    const uint16_t u[16] = {64, 0, 64, 10, 40, 0, 0, 0, 0, 64, 4, 0, 14, 64, 34, 64};
    const uint16_t h[7] = {64, 64, 0, 100, 30, 64, 64};
    auto block = MakeBlock(89, u, h);
    const int16_t* coef = block->rec.coef;
    ASSERT_EQ(coef[67], 0x2000);
    // The cast matters: 0x8000 as an int is 32768, while the stored 16-bit word reads as -32768.
    ASSERT_EQ(coef[40], static_cast<int16_t>(0x8000));
    const int16_t sensitivity = coef[16];
    // Right after the call only the mute has happened. Slot 40 still holds the old direction until
    // the tick, so the swap takes place in silence.
    block->SetUprm(6, 1);
    EXPECT_EQ(coef[67], 0);
    EXPECT_EQ(coef[71], 0);
    EXPECT_EQ(coef[40], static_cast<int16_t>(0x8000));
    // 441 frames, or 10 ms at 44100 Hz, let the tick swap the direction, resend the sensitivity
    // and restore the level.
    RunSilence(*block, 441);
    EXPECT_EQ(coef[41], 0x7F9F);
    EXPECT_EQ(coef[40], 0);
    EXPECT_NE(coef[16], sensitivity);
    EXPECT_EQ(coef[67], 0x2000);
    EXPECT_EQ(coef[71], 0x2000);
}

/** Frequency (Hz) of the lowest notch of the left transfer from white noise at `dbfs` RMS through 89. */
double NotchAt(double dbfs, uint16_t direction) {
    // Sensitivity 70, offset 0, no feedback, fast attack, moderate release, threshold 0, an even mix,
    // four stages, flat shelves; the range from 30 to 100.
    const uint16_t u[16] = {70, 0, 64, 10, 40, 0, direction, 0, 0, 64, 4, 0, 14, 64, 34, 64};
    const uint16_t h[7] = {64, 64, 0, 100, 30, 64, 64};
    auto block = MakeBlock(89, u, h);
    const float amplitude = static_cast<float>(std::pow(10.0, dbfs / 20.0) * std::sqrt(3.0));
    const std::vector<float> x = veltrano::test::effects::WhiteNoise(32768, 11, amplitude);
    // The block overwrites l and r in place, so the input x is kept apart as the reference for the
    // transfer.
    std::vector<float> l = x, r = x;
    RunBlock(*block, l, r);
    // The averaged transfer |Y/X|² over 1024-frame segments after settling, every second bin to 11 kHz.
    constexpr size_t kN = 1024;
    std::vector<double> yy(kN / 4, 0.0), xx(kN / 4, 0.0);
    // The first 8192 samples are settling time; the other 24576 make 24 segments. Their sums need
    // no division by 24, because only the ratio yy / xx is used.
    for (size_t at = 8192; at + kN <= x.size(); at += kN) {
        // Bin 0 is skipped, so its sums stay 0 and must not be divided. Bins 1 to 255 are 43.07 Hz
        // apart and end near 10.98 kHz.
        for (size_t k = 1; k < kN / 4; ++k) {
            std::complex<double> sx = 0.0, sy = 0.0;
            // The rotation for one sample; multiplying w by it gives each next factor of the
            // transform without a sine and cosine per sample.
            const std::complex<double> step = std::polar(1.0, -2.0 * M_PI * static_cast<double>(k) / kN);
            std::complex<double> w = 1.0;
            for (size_t i = 0; i < kN; ++i) {
                const double hann = 0.5 - 0.5 * std::cos(2.0 * M_PI * static_cast<double>(i) / kN);
                sx += hann * static_cast<double>(x[at + i]) * w;
                sy += hann * static_cast<double>(l[at + i]) * w;
                w *= step;
            }
            xx[k] += std::norm(sx);
            yy[k] += std::norm(sy);
        }
    }
    size_t best = 1;
    for (size_t k = 1; k < kN / 4; ++k) {
        // Keeps the bin with the smallest output-to-input ratio, which evens out the noise's own
        // spectrum. On a tie the strict comparison keeps the lower bin.
        if (yy[k] / xx[k] < yy[best] / xx[best]) {
            best = k;
        }
    }
    // Converts the bin to Hz: bin 23, for example, is 23 * 44100 / 1024 = 990.5 Hz.
    return static_cast<double>(best) * 44100.0 / kN;
}

TEST(DynamicPhaserSignal, NotchesFollowTheLevelAndTurnWithTheDirection) {
    const double quiet = NotchAt(-30.0, 0), loud = NotchAt(-6.0, 0);
    const double quietUp = NotchAt(-30.0, 1), loudUp = NotchAt(-6.0, 1);
    // The factor 1.3 asks for a clear move, well beyond one bin's width except at the very lowest
    // bins; direction 1 must show the same move the other way round.
    EXPECT_GT(loud, 1.3 * quiet) << quiet << " " << loud;
    EXPECT_LT(1.3 * loudUp, quietUp) << quietUp << " " << loudUp;
}

}  // namespace
