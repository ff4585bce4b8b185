/*
 * Checks the talk modulator at three levels: the words that u5m_TkmList sends for a record, the
 * McdU5mTkm kernel on its own, and base type 214 in a running BlockU5m. The record tests go
 * through setup and then one user entry at a time. The kernel tests feed words straight in and
 * read the formants or an impulse response, so the slot numbers and words of vowel 0 tie the two
 * levels together. The signal tests skip the start of the output, where the words are still
 * settling.
 */
#include "u5m_tkm.h"

#include "u5m_spectrum.h"

#include <EffectsTestSupport.h>
#include <sef_block.h>
#include <up_cnv.h>
#include <up_sef_u5m_tkm.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

namespace {

using heff::dmi::up::sef::BlockU5m;
using heff::dmi::up::sef::McdU5mTkm;
using veltrano::test::effects::Call;
using veltrano::test::effects::KernelHarness;
using veltrano::test::effects::RecordingRecord;
using veltrano::test::effects::WhiteNoise;

// A record that is set up and ready to change. Among the user values, index 0 is the vowel, 1 the
// move speed, 2 the amount, 3 the level and 9 dry/wet; the rate and mode are written before setup
// so that it sees them.
struct Tkm {
    explicit Tkm(uint32_t rate = 44100, uint8_t mode = 0) {
        const uint16_t u[16] = {0, 40, 64, 100, 0, 0, 0, 0, 0, 127};
        std::copy(std::begin(u), std::end(u), user);
        hidden[0] = 64;
        r.Select(&u5m_TkmList, 0, user, hidden);
        r.rec.sampleRate = rate;
        r.rec.mode = mode;
        r.Entry(UP_ENTRY_SETUP, 0);
    }
    // Stores the value, runs its entry and returns what that entry alone sent, because the earlier
    // sends are cleared first.
    std::vector<Call> Change(int index, uint16_t value) {
        r.rec.uprm[index] = value;
        r.sends.clear();
        r.Entry(UP_ENTRY_USER, index);
        return r.sends;
    }
    uint16_t user[32] = {};
    uint16_t hidden[32] = {};
    RecordingRecord r;
};

TEST(TalkModulator, EachVowelSendsItsTwelveFormantWords) {
    const int16_t words[5][12] = {
        {3860, 18635, 4681, 5298, 18635, 4681, 12950, 20576, 8191, 15868, 20576, 8191},
        {1400, 26027, 3276, 11904, 17269, 5461, 15676, 16461, 6553, 19607, 18382, 16383},
        {1769, 28919, 3640, 6746, 25904, 8191, 10952, 18514, 13106, 15891, 20625, 16383},
        {2035, 26027, 3276, 8963, 20723, 6553, 12053, 20522, 7281, 15616, 20625, 16383},
        {2301, 26027, 3276, 3468, 25843, 4095, 13361, 23087, 8191, 15891, 16500, 13106},
    };
    // Three slots for each of four formants, in the order of the table's columns. The first of
    // each three holds the centre word; the second goes to a higher slot than the third.
    const uint16_t slots[12] = {22, 27, 23, 29, 36, 32, 39, 53, 49, 55, 60, 56};
    Tkm f;
    for (uint16_t v = 0; v < 5; ++v) {
        f.Change(0, v);
        for (int k = 0; k < 12; ++k) {
            EXPECT_EQ(f.r.rec.coef[slots[k]], words[v][k]) << "vowel " << v << " word " << k;
        }
    }
    f.Change(0, 65535);  // a raw value stays inside the table
    EXPECT_EQ(f.r.rec.coef[22], words[4][0]);
    // These slots must still be zero after all five vowels have been sent.
    for (const uint16_t slot : {62, 67, 63, 83, 88, 84}) {
        EXPECT_EQ(f.r.rec.coef[slot], 0) << slot;
    }
}

TEST(TalkModulator, InitialisationSendsTheDetectorWordsAndGainCurve) {
    // The same expected words serve both rates, so the detector words must not be scaled with the
    // sample rate.
    for (const uint32_t rate : {32000u, 44100u}) {
        Tkm f(rate);
        EXPECT_EQ(f.r.rec.coef[16], 12053) << rate;
        EXPECT_EQ(f.r.rec.coef[13], 475) << rate;
        EXPECT_EQ(f.r.rec.coef[21], 1463) << rate;
        EXPECT_EQ(f.r.rec.coef[20], 128);
        EXPECT_EQ(f.r.rec.adrs[24 / 3], 2048u);
        EXPECT_EQ(f.r.rec.adrs[27 / 3], 2048u);
        EXPECT_EQ(f.r.rec.hold, 0);
        EXPECT_EQ(f.r.rec.coef[94], up_GetLvlCoe(64, 2));
        const bool speed = std::any_of(f.r.sends.begin(), f.r.sends.end(), [](const Call& c) {
            // Searching backwards from position 0 can match only at the start, so this is a prefix
            // test; 40 is the fixture's move speed.
            return c.what.rfind("SendBlockIpr", 0) == 0 && c.a == 40;
        });
        EXPECT_TRUE(speed);
    }
}

TEST(TalkModulator, AmountAndLevelWordsAndADryWetThatSendsNothing) {
    struct Case {
        uint16_t value;
        int16_t amount, level;
    };
    // The words fit 16384 x value / 127 and 8192 x value / 127, rounded down: 64 gives 8256.5 and
    // 4128.25, so 8256 and 4128. A raw 300 acts as 127.
    const Case cases[] = {{0, 0, 0}, {1, 129, 64}, {64, 8256, 4128}, {127, 16384, 8192}, {300, 16384, 8192}};
    for (const Case& c : cases) {
        Tkm f;
        f.Change(2, c.value);
        f.Change(3, c.value);
        EXPECT_EQ(f.r.rec.coef[6], c.amount) << c.value;
        EXPECT_EQ(f.r.rec.coef[90], c.level) << c.value;
    }
    for (const uint8_t mode : {0, 1}) {
        Tkm f(44100, mode);
        // Dry/wet has no words of its own in either mode, so the entry must send nothing at all.
        EXPECT_TRUE(f.Change(9, 20).empty());
        EXPECT_EQ(f.r.rec.status, mode);
    }
}

TEST(TalkModulatorKernel, MoveSpeedsGlideAndAResetStartsTheFormantsFromZero) {
    KernelHarness h;
    McdU5mTkm k(h.Scratch());
    k.SetSampleRate(44100.0f);
    for (const uint8_t code : {1, 30, 62}) {
        k.SendBlockIpr(code);
        EXPECT_LT(k.Formant(0).IR, 1.0f) << int{code};
        EXPECT_GT(k.Formant(7).IR, 0.0f) << int{code};
    }
    k.SetCoef(3860, 22);
    k.Reset();
    EXPECT_EQ(k.Formant(0).k, 0.0f);
    // The reset must not lose the word sent before it, which is held as 3860 / 32768, about 0.118.
    EXPECT_FLOAT_EQ(k.Formant(0).K, 3860.0f / 32768.0f);
}

std::unique_ptr<BlockU5m> MakeBlock(float rate) {
    std::unique_ptr<BlockU5m> block(static_cast<BlockU5m*>(heff::dmi::up_sef_u5m_Create(2, 0, 2)));
    block->SetSampleRate(rate);
    return block;
}

/** The left output's energy of white noise through base type 214 with amount P2 and level P3. */
double Energy(uint16_t amount, uint16_t level, std::vector<float>* keep = nullptr) {
    auto block = MakeBlock(44100.0f);
    uint16_t u[32] = {0, 1, amount, level, 0, 0, 0, 0, 0, 127};
    uint16_t hd[32] = {64};
    block->SetType(214, u, hd);
    std::vector<float> l = WhiteNoise(32768, 3, 0.1f), r = l;
    // The audio is processed in place, 128 frames at a time, so l and r hold the output
    // afterwards. The length is a multiple of 128, which keeps the last call inside the vectors.
    for (size_t done = 0; done < l.size(); done += 128) {
        float* io[2] = {l.data() + done, r.data() + done};
        block->Process(io, io, 128);
    }
    double e = 0.0;
    // The first 8192 frames are left out so that settling does not count towards the energy.
    for (size_t i = 8192; i < l.size(); ++i) {
        EXPECT_TRUE(std::isfinite(l[i])) << i;
        e += static_cast<double>(l[i]) * l[i];
    }
    if (keep != nullptr) {
        keep->assign(l.begin() + 8192, l.end());
    }
    return e;
}

TEST(TalkModulatorSignal, LevelZeroSilencesAndAmountZeroKeepsTheVoicePath) {
    // Exact zero is expected once the level word has settled, not merely a small value.
    EXPECT_EQ(Energy(64, 0), 0.0);
    const double voice = Energy(0, 100);
    EXPECT_GT(voice, 1e-6);
    // The noise has a fixed seed, so the two energies can differ only through the amount.
    EXPECT_NE(Energy(127, 100), voice);
}

/** The kernel with its constant words and vowel 0's formant `f` alone (a formant without words passes its
 *  input): the left output of an impulse, once the ramps have settled. */
std::vector<float> OneFormant(int f) {
    const int16_t words[12] = {3860, 18635, 4681, 5298, 18635, 4681, 12950, 20576, 8191, 15868, 20576, 8191};
    const uint16_t slots[12] = {22, 27, 23, 29, 36, 32, 39, 53, 49, 55, 60, 56};
    KernelHarness h;
    McdU5mTkm k(h.Scratch());
    k.SetSampleRate(44100.0f);
    UP_CBlock_s rec;
    UP_ConstPrm c;
    u5m_TkmGetConstPrm(&rec, &c);
    for (size_t i = 0; i < c.coefCount; ++i) {
        // SetCoef takes the value first and the slot second.
        k.SetCoef(c.coef[i].value, c.coef[i].index);
    }
    k.SetCoef(0, 6);  // no high-frequency path: the voice path alone
    for (int i = 0; i < 3; ++i) {
        // Only three of the twelve words are sent: for f = 1 these are 5298, 18635 and 4681, to
        // slots 29, 36 and 32.
        k.SetCoef(words[3 * f + i], slots[3 * f + i]);
    }
    k.Reset();
    const size_t settle = 4096;
    std::vector<float> in(settle + 8192, 0.0f), outL(in.size()), outR(in.size());
    // The impulse comes after 4096 frames of silence, and the returned 8192 frames begin exactly
    // on it.
    in[settle] = 0.1f;
    h.Run(k, in, in, outL, outR);
    return {outL.begin() + static_cast<long>(settle), outL.end()};
}

TEST(TalkModulatorSignal, EachFormantOfVowelZeroPeaksAtItsCentreWord) {
    const double rate = 44100.0;
    const int16_t centres[4] = {3860, 5298, 12950, 15868};
    for (int f = 0; f < 4; ++f) {
        const std::vector<float> y = OneFormant(f);
        // A centre word is 2 sin(pi f / rate) in units of 1/32768, solved here for f: 3860 gives
        // about 827 Hz and 15868 about 3433 Hz.
        const double centre = rate / M_PI * std::asin(centres[f] / 32768.0 / 2.0);
        double peak = 0.0, best = 0.0;
        for (double hz = 0.7 * centre; hz <= 1.3 * centre; hz += 2.0) {
            // No window is used, since a Hann window is zero at the first sample and would
            // suppress the start of the response, where the impulse falls.
            const double p = veltrano::test::effects::BinPower(y, hz, rate, false);
            if (p > best) {
                best = p;
                peak = hz;
            }
        }
        // The search runs 30 % to either side but only 5 % is accepted, about 41 Hz for the first
        // formant, so a peak at the edge of the search fails.
        EXPECT_NEAR(peak, centre, 0.05 * centre) << "formant " << f;
    }
}

}  // namespace
