/*
 * Checks the two ring modulator types at three levels: the words the parameter routines leave in a
 * recording record, the frequency glide inside the kernel, and the sound of a whole block. `Ring`
 * runs the setup in its constructor, so a test starts from a complete record and watches what
 * single changes add. The signal tests tie the levels together by turning the frequency word of
 * the record into the spectral lines expected at the output.
 */
#include "u5m_ring.h"

#include "u5m_spectrum.h"

#include <EffectsTestSupport.h>
#include <sef_block.h>
#include <up_cnv.h>
#include <up_sef_u5m_ring.h>
#include <up_timer.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace {

using heff::dmi::up::sef::BlockU5m;
using heff::dmi::up::sef::McdU5mRing;
using veltrano::test::effects::BinPower;
using veltrano::test::effects::Call;
using veltrano::test::effects::KernelHarness;
using veltrano::test::effects::RecordingRecord;

// Type 0: coarse 40, fine 0, sine LFO, depth 20, speed 30, band limit open, wet only, flat EQ.
constexpr uint16_t kRingUser[16] = {40, 0, 1, 20, 30, 0, 60, 0, 0, 127, 0, 0, 14, 64, 34, 64};
// Type 1: sensitivity 64, band open, quick attack and release, direction 0, threshold 0, offset 0.
constexpr uint16_t kDynaUser[16] = {64, 0, 60, 10, 40, 0, 0, 0, 0, 127, 0, 0, 14, 64, 34, 64};
// Entry 2 selects the curve, entries 3 and 4 are the upper and lower end of the sweep; the
// envelope sweep test overrides these three.
constexpr uint16_t kDynaHidden[7] = {64, 64, 0, 100, 20, 64, 64};

// After construction `r.sends` still holds everything the setup sent, which the initialisation
// tests read. `Change` clears that list, so such checks have to come before the first change.
struct Ring {
    explicit Ring(uint8_t type, uint8_t mode = 0) {
        const uint16_t* src = type == 0 ? kRingUser : kDynaUser;
        std::copy(src, src + 16, user);
        if (type == 1) {
            std::copy(std::begin(kDynaHidden), std::end(kDynaHidden), hidden);
        } else {
            hidden[0] = 64;
        }
        r.Select(&u5m_RingList, type, user, hidden);
        // Set before the setup entry, because the setup derives the status and the dry/wet words
        // from the mode.
        r.rec.mode = mode;
        r.Entry(UP_ENTRY_SETUP, 0);
    }
    // The timer is part of the record, so it has to be taken out of the timer service before the
    // record is destroyed.
    ~Ring() { up_TimerDetach(&r.rec.timers[1]); }
    /** Sets one parameter and enters its routine; answers what was sent. */
    std::vector<Call> Change(int index, uint16_t value, int mode = UP_ENTRY_USER) {
        (mode == UP_ENTRY_USER ? r.rec.uprm : r.rec.hprm)[index] = value;
        // Cleared first, so the answer holds just the calls of this one change.
        r.sends.clear();
        r.Entry(mode, index);
        return r.sends;
    }
    uint16_t user[32] = {};
    uint16_t hidden[32] = {};
    RecordingRecord r;
};

// The word runs from the table value at `coarse` to the one 16 entries higher, with `fine` / 127
// as the position between them. At coarse 0, fine 127 reaches the upper end, 17; at coarse 40,
// fine 64 goes 64/127 of the way from entry 40 to entry 56, truncated.
TEST(RingFamily, CarrierFrequencyWordsInterpolateCoarseToCoarsePlusSixteen) {
    struct Case {
        uint16_t coarse, fine;
        int16_t word;
    };
    const Case cases[] = {
        {0, 0, 1},
        {127, 127, 18066},
        {0, 127, 17},
        {40, 0, static_cast<int16_t>(tb_cfreq_fact[40])},
        {40, 64,
         static_cast<int16_t>(tb_cfreq_fact[40] + (tb_cfreq_fact[56] - tb_cfreq_fact[40]) * 64 / 127)},
        {65535, 65535, 18066},  // raw values stay inside the table
    };
    for (const Case& c : cases) {
        Ring f(0);
        // Fine is written silently, then the coarse routine computes the word from both values.
        f.r.rec.uprm[1] = c.fine;
        f.Change(0, c.coarse);
        EXPECT_EQ(f.r.rec.coef[34], c.word) << c.coarse << "/" << c.fine;
    }
}

// The 257 entries are one period of 256 steps plus a closing entry that repeats the first, so a
// reader can use entry k + 1 at the end without wrapping. The tolerance of 1 allows for rounding.
TEST(RingFamily, SineTableIsOneCosinePeriodStartingFortyTwoStepsIn) {
    for (int k = 0; k < 257; ++k) {
        const double want = 32767.0 * std::cos(2.0 * M_PI * (k - 42) / 256.0);
        EXPECT_LE(std::abs(sin_table2[k] - want), 1.0) << k;
    }
    EXPECT_EQ(sin_table2[0], 16845);
    EXPECT_EQ(sin_table2[42], 32767);
    EXPECT_EQ(sin_table2[256], 16845);
}

TEST(RingFamily, SpeedZeroSilencesTheVibratoAndASpeedResendsTheDepth) {
    Ring f(0);
    // Depth counts 32 per step, so the default 20 gives 640.
    EXPECT_EQ(f.r.rec.coef[55], 20 * 32);
    f.Change(4, 0);
    EXPECT_EQ(f.r.rec.coef[55], 0);
    // At speed 0 a new depth is kept in the parameter but its word stays 0.
    EXPECT_EQ(f.Change(3, 127), (std::vector<Call>{{"SendCoef", 55, 0}}));
    const std::vector<Call> sent = f.Change(4, 5);
    // The LFO word goes out before the depth returns; the depth is then the 127 entered while the
    // speed was 0, 127 × 32 = 4064.
    EXPECT_EQ(sent.front(), (Call{"SendLfo", 1, 0}));
    EXPECT_EQ(f.r.rec.coef[55], 127 * 32);
}

// The table is loaded between halt on and halt off, before anything else, and the coefficients and
// addresses that follow are sent under hold. The hold count must be back at 0 at the end.
TEST(RingFamily, InitialisationWritesTheTableAndAddressesUnderHold) {
    for (const uint8_t type : {0, 1}) {
        Ring f(type);
        EXPECT_EQ(f.r.rec.hold, 0);
        for (const Call& c : f.r.sends) {
            // `rfind` at position 0 is a prefix test, which accepts the name with or without the
            // "/held" mark looked for below.
            if (c.what.rfind("SendCoef", 0) == 0 || c.what.rfind("SendAdrs", 0) == 0) {
                EXPECT_NE(c.what.find("/held"), std::string::npos) << c;
            }
        }
        EXPECT_EQ(f.r.sends[0], (Call{"SendHalt", 1}));
        EXPECT_EQ(f.r.sends[1], (Call{"SendBlockTbl", 0, 257})) << int{type};
        EXPECT_EQ(f.r.sends[2], (Call{"SendHalt", 0}));
        // Addresses are stored one for every three slots, so slot 81 is entry 27.
        const uint32_t* a = f.r.rec.adrs;
        EXPECT_EQ(a[81 / 3], type == 0 ? 1u : 0u);
        EXPECT_EQ(a[57 / 3], type == 0 ? 4097u : 1u);
        EXPECT_EQ(a[60 / 3], type == 0 ? 4097u : 1u);
        EXPECT_EQ(a[66 / 3], 128u);
        EXPECT_EQ(a[69 / 3], 128u);
        EXPECT_EQ(f.r.rec.coef[81], 32767);
        EXPECT_EQ(f.r.rec.coef[80], 0);
        const bool glide = std::any_of(f.r.sends.begin(), f.r.sends.end(), [](const Call& c) {
            return c.what.rfind("SendBlockIpr", 0) == 0 && c.a == 32;
        });
        // Type 0 asks for the interpolation code 32, with which the kernel glides to a new carrier
        // frequency; type 1 must not send it.
        EXPECT_EQ(glide, type == 0);
    }
}

// Mode 1 replaces the entered 40 by 127 and raises the status flag; mode 0 uses the 40, giving 88
// for the dry and 40 for the wet argument.
TEST(RingFamily, SystemConnectionTakesDryWetAsFullyWet) {
    for (const uint8_t mode : {0, 1}) {
        Ring f(0, mode);
        f.Change(9, 40);
        const int v = mode == 1 ? 127 : 40;
        EXPECT_EQ(f.r.rec.coef[88], up_GetWetCoe(0, 128 - v, 64, 2)) << int{mode};
        EXPECT_EQ(f.r.rec.coef[85], up_GetWetCoe(0, v, 64, 2)) << int{mode};
        EXPECT_EQ(f.r.rec.status, mode);
    }
}

// Limits count 258 per step: 100 gives 25800 and 20 gives 5160. The lower one becomes the offset
// and the difference, 20640, the scale. The scale goes to slot 61 for curve 0 and to slot 60 for
// curve 3, which also loads a table.
TEST(RingFamily, DynamicRangeAndCurveSetTheEnvelopeSweep) {
    struct Case {
        uint16_t curve, upper, lower;
        int16_t scale60, scale61, offset;
        bool table;
    };
    const Case cases[] = {
        {0, 100, 20, 0, static_cast<int16_t>(25800 - 5160), 5160, false},
        {0, 20, 100, 0, 0, 25800, false},  // upper below lower: a fixed carrier at the lower value
        {3, 100, 20, static_cast<int16_t>(25800 - 5160), 0, 5160, true},
    };
    for (const Case& c : cases) {
        Ring f(1);
        // Curve and upper limit are written silently; the routine of the lower limit then
        // recomputes the offset and both scales from all three.
        f.r.rec.hprm[2] = c.curve;
        f.r.rec.hprm[3] = c.upper;
        const std::vector<Call> sent = f.Change(4, c.lower, UP_ENTRY_HIDDEN);
        EXPECT_EQ(f.r.rec.coef[60], c.scale60);
        EXPECT_EQ(f.r.rec.coef[61], c.scale61);
        EXPECT_EQ(f.r.rec.coef[29], c.offset);
        const bool table = std::find(sent.begin(), sent.end(), Call{"SendBlockTbl", 258, 1025}) != sent.end();
        EXPECT_EQ(table, c.table) << c.curve;
    }
}

// Switching direction swaps the envelope path, which would be heard as a jump, so the change has
// two steps: mute slots 89 and 94 and start the timer, then swap and open again when it fires. At
// setup the direction is applied at once, with no zero sent to the two output slots.
TEST(RingFamily, DirectionChangeMutesUntilTheTimerFiresAndInitialisationDoesNot) {
    Ring f(1);
    EXPECT_EQ(f.r.rec.coef[89], 0x2000);
    EXPECT_EQ(f.r.rec.coef[42], 0x7FFF);
    EXPECT_EQ(up_TimerGetStatus(&f.r.rec.timers[1]), 0);
    for (const Call& c : f.r.sends) {
        EXPECT_FALSE(c.what == "SendCoef/held" && (c.a == 89 || c.a == 94) && c.b == 0) << c;
    }
    const int16_t sensitivity = f.r.rec.coef[16];
    const std::vector<Call> sent = f.Change(6, 1);
    // Just the two mutes are sent at this point; the old path, slot 42, is still in place until
    // the timer step.
    EXPECT_EQ(sent, (std::vector<Call>{{"SendCoef", 89, 0}, {"SendCoef", 94, 0}}));
    EXPECT_NE(up_TimerGetStatus(&f.r.rec.timers[1]), 0);
    EXPECT_EQ(f.r.rec.coef[42], 0x7FFF);
    u5m_DRingEfDir(&f.r.rec);  // what the timer calls one tick later
    EXPECT_EQ(f.r.rec.coef[42], 0);
    EXPECT_EQ(f.r.rec.coef[41], 0x7FFF);
    // The sensitivity word depends on the direction as well, so the timer step has to rewrite it.
    EXPECT_NE(f.r.rec.coef[16], sensitivity);
    EXPECT_EQ(f.r.rec.coef[89], 0x2000);
    EXPECT_EQ(f.r.rec.coef[94], 0x2000);
}

// There are no expectations here: running to the end is the test. Type 2 lies beyond the two types
// used above, and hidden index 7 is one past the seven that type 1 has.
TEST(RingFamily, RawValuesOutsideTheLimitsStayInsideTheTables) {
    uint16_t wild[32];
    std::fill(std::begin(wild), std::end(wild), uint16_t{65535});
    for (const uint8_t type : {0, 1, 2}) {
        RecordingRecord r;
        r.Select(&u5m_RingList, type, wild, wild);
        r.Entry(UP_ENTRY_SETUP, 0);
        for (int i = 0; i < 16; ++i) {
            r.Entry(UP_ENTRY_USER, i);
        }
        for (int i = 0; i < 8; ++i) {
            r.Entry(UP_ENTRY_HIDDEN, i);
        }
        // Entering the direction routine may have started the timer, and the record ends with this
        // loop pass.
        up_TimerDetach(&r.rec.timers[1]);
    }
}

TEST(RingFamily, ListAnswersItsRangesAndIds) {
    Ring f(1);
    UP_PrmInfo_s info;
    u5m_RingPrmInfo(&f.r.rec, 1, &info);
    ASSERT_EQ(info.count, 7);
    EXPECT_EQ(info.ids[6], 271);
    EXPECT_EQ(u5m_RingVarPrmInfo(&f.r.rec, UP_PRM_HIDDEN_MAX, 1), 88);
    EXPECT_EQ(u5m_RingVarPrmInfo(&f.r.rec, UP_PRM_USER_MIN, 2), 34);
    EXPECT_EQ(u5m_RingTypInfo(&f.r.rec, 0), 0x7000);
    // The type is changed in place. Type 0 has a single hidden parameter, so index 1, which
    // answered 88 for type 1, now answers 0.
    f.r.rec.localType = 0;
    u5m_RingPrmInfo(&f.r.rec, 1, &info);
    EXPECT_EQ(info.count, 1);
    EXPECT_EQ(u5m_RingVarPrmInfo(&f.r.rec, UP_PRM_HIDDEN_MIN, 0), 52);
    EXPECT_EQ(u5m_RingVarPrmInfo(&f.r.rec, UP_PRM_HIDDEN_MAX, 1), 0);
    EXPECT_EQ(u5m_RingTypInfo(&f.r.rec, 0), 0x7100);
}

TEST(RingKernel, RateCodesZeroAndSixtyFourJumpAndThirtyTwoGlides) {
    KernelHarness h;
    McdU5mRing k(h.Scratch(), h.Delay(), static_cast<uint32_t>(h.delay.size()), h.Table());
    k.SetSampleRate(44100.0f);
    for (const uint8_t code : {0, 64}) {
        k.SendBlockIpr(code);
        // Two values in a row, so the second one shows a jump from a frequency that is already set
        // and not just a first assignment.
        k.SetCoef(1000, 34);
        EXPECT_FLOAT_EQ(k.Frequency().current, 1000.0f / 32768.0f) << int{code};
        k.SetCoef(2000, 34);
        EXPECT_FLOAT_EQ(k.Frequency().current, 2000.0f / 32768.0f) << int{code};
    }
    k.SendBlockIpr(32);
    k.SetCoef(500, 34);
    // Right after the write the current value is still the old one, since a glide advances with
    // the processed frames and none have run.
    EXPECT_FLOAT_EQ(k.Frequency().current, 2000.0f / 32768.0f);
    EXPECT_LT(k.Frequency().IR, 1.0f);
    k.Reset();
    EXPECT_FLOAT_EQ(k.Frequency().current, 2000.0f / 32768.0f);  // a reset keeps the glide's value
}

// The factory returns a plain pointer, and the returned `unique_ptr` takes over deleting it.
std::unique_ptr<BlockU5m> MakeBlock(float rate) {
    std::unique_ptr<BlockU5m> block(static_cast<BlockU5m*>(heff::dmi::up_sef_u5m_Create(2, 0, 2)));
    block->SetSampleRate(rate);
    return block;
}

// Works in place in pieces of up to 128 frames, the last one shorter if needed. `right` must be at
// least as long as `left`, whose size sets the loop.
void RunBlock(BlockU5m& block, std::vector<float>& left, std::vector<float>& right) {
    for (size_t done = 0; done < left.size(); done += 128) {
        const int n = static_cast<int>(std::min<size_t>(128, left.size() - done));
        float* io[2] = {left.data() + done, right.data() + done};
        block.Process(io, io, n);
    }
}

std::vector<float> Sine(size_t n, double f, double rate, float amplitude) {
    std::vector<float> x(n);
    for (size_t i = 0; i < n; ++i) {
        x[i] = amplitude * static_cast<float>(std::sin(2.0 * M_PI * f * static_cast<double>(i) / rate));
    }
    return x;
}

TEST(RingSignal, SineBecomesSumAndDifferenceLinesAtTheCarrierFrequency) {
    for (const float rate : {44100.0f, 48000.0f}) {
        auto block = MakeBlock(rate);
        // Vibrato depth and speed are 0, so the carrier stands still and its lines stay in one
        // place; 127 at index 9 leaves out the dry tone.
        uint16_t u[32] = {30, 0, 1, 0, 0, 0, 60, 0, 0, 127, 0, 0, 14, 64, 34, 64};
        uint16_t h[32] = {64};
        block->SetType(199, u, h);
        const size_t settle = 8192, n = 8192;
        std::vector<float> l = Sine(settle + n, 440.0, rate, 0.25f), r = l;
        RunBlock(*block, l, r);
        const int16_t word = block->rec.coef[34];
        ASSERT_EQ(word, tb_cfreq_fact[30]);
        // The word counts in 1/32768 of half the sample rate, so the same word gives a higher
        // carrier in Hz at 48000 than at 44100.
        const double fc = word * static_cast<double>(rate) / 65536.0;
        const std::vector<float> tail(l.begin() + static_cast<long>(settle), l.end());
        const double upper = BinPower(tail, 440.0 + fc, rate);
        const double lower = BinPower(tail, 440.0 - fc, rate);
        const double direct = BinPower(tail, 440.0, rate);
        EXPECT_GT(upper, 1e-6) << rate;
        // Multiplying two sines gives sum and difference lines of equal strength, here within 1
        // dB, while the 440 Hz input itself must lie 40 dB below them.
        EXPECT_NEAR(10.0 * std::log10(upper / lower), 0.0, 1.0) << rate << " fc " << fc;
        EXPECT_LT(10.0 * std::log10(direct / upper), -40.0) << rate << " fc " << fc;
    }
}

TEST(RingSignal, AFrequencyChangeGlidesAndAfterAResetTheNewFrequencyIsThereAtOnce) {
    auto block = MakeBlock(44100.0f);
    uint16_t u[32] = {30, 0, 1, 0, 0, 0, 60, 0, 0, 127, 0, 0, 14, 64, 34, 64};
    uint16_t h[32] = {64};
    block->SetType(199, u, h);
    std::vector<float> l(4096, 0.0f), r(4096, 0.0f);
    RunBlock(*block, l, r);
    // Refers to the kernel owned by the block, so it shows the live state after each run below.
    const auto& ring = static_cast<const McdU5mRing&>(*block->KernelFor(199));
    EXPECT_FLOAT_EQ(ring.Frequency().current, tb_cfreq_fact[30] / 32768.0f);
    block->SetUprm(0, 90);
    std::vector<float> one(64, 0.0f), two(64, 0.0f);
    RunBlock(*block, one, two);
    const float target = tb_cfreq_fact[90] / 32768.0f;
    EXPECT_FLOAT_EQ(ring.Frequency().target, target);
    // After 64 frames the target is already the new value but the current one is still under 90 %
    // of it, which tells a glide from a jump.
    EXPECT_LT(ring.Frequency().current, 0.9f * target);  // gliding toward it
    u[0] = 110;
    block->SetType(199, u, h);
    // The reset follows the selection's fade-out; the first page after it runs at the new frequency.
    for (int k = 0; k < 200 && block->rec.coef[34] != static_cast<int16_t>(tb_cfreq_fact[110]); ++k) {
        RunBlock(*block, one, two);
    }
    // Ends the test here if 200 passes of 64 frames were not enough, as the frequency check below
    // means nothing before the new word has arrived.
    ASSERT_EQ(block->rec.coef[34], static_cast<int16_t>(tb_cfreq_fact[110]));
    EXPECT_FLOAT_EQ(ring.Frequency().current, tb_cfreq_fact[110] / 32768.0f);
}

}  // namespace
