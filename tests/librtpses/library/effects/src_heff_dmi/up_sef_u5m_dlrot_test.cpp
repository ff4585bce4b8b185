/*
 * Probes the rotary kernel mostly with impulses, so that a tap's delay and level can be read
 * straight from the frame and size of what comes out. The fixture brings the kernel to a neutral
 * state, and a test then opens single tap gains, sets LFO pages and writes modulation words before
 * it runs audio. The kernel keeps its words, delay memory and horn exchange between runs; Reset
 * clears the exchange and restarts the output from silence but leaves the words in place. The last
 * test compares two equally prepared kernels, one of which also gets writes to slots that should
 * have no effect.
 */
#include "up_sef_u5m_dlrot.h"

#include <EffectsTestSupport.h>
#include <u5m_dlrot.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace {

using heff::dmi::up::sef::McdU5mDlrot;
using veltrano::test::effects::KernelHarness;

/**
 * The kernel with its constant words and every filter a plain pass, unity pre-gains, an input mix of
 * (left + right) / 2, LFOs at rest at 0 and no modulation depths: each tap is its band one sample late.
 * Only the tap gains the test opens are heard, each at unity.
 */
struct DlrotFixture {
    DlrotFixture() : rotary(harness.Scratch(), harness.Delay(), heff::dmi::up::sef::SEF_DELAY_FLOATS) {
        rotary.SetSampleRate(44100.0f);
        UP_CBlock_s rec;
        UP_ConstPrm c;
        u5m_DlrotGetConstPrm(&rec, &c);
        for (size_t k = 0; k < c.coefCount; ++k) {
            rotary.SetCoef(c.coef[k].value, c.coef[k].index);
        }
        for (size_t k = 0; k < c.adrsCount; ++k) {
            rotary.SetAdrs(c.adrs[k].value, c.adrs[k].index);
        }
        // Written after the constant words, so that the neutral values win wherever both name the
        // same slot.
        const std::pair<uint16_t, int16_t> pass[] = {{20, 16384}, {25, 16384}, {30, 2048},  {58, 16384},
                                                     {63, 16384}, {68, 2048},  {31, 16384}, {69, 16384},
                                                     {87, 8192},  {94, 8192}};
        for (const auto& [slot, word] : pass) {
            rotary.SetCoef(word, slot);
        }
        for (int k = 0; k < 6; ++k) {
            harness.SetLfoPage(k, 0.0f);
        }
        rotary.Reset();
    }
    void Open(uint16_t slot) { rotary.SetCoef(16384, slot); }
    /** An impulse after the ramps have settled; the outputs from the impulse on. */
    std::pair<std::vector<float>, std::vector<float>> Impulse(size_t length = 64) {
        // 1024 frames are 16 pages of 64, well past the 245-frame ramp. This silent lead also
        // separates the impulse from an earlier call's. The returned vectors start at the impulse
        // frame, so index 1 means one sample late.
        const size_t at = 1024;
        std::vector<float> in(at + length, 0.0f);
        in[at] = 1.0f;
        std::vector<float> l, r;
        harness.Run(rotary, in, in, l, r);
        return {std::vector<float>(l.begin() + at, l.end()), std::vector<float>(r.begin() + at, r.end())};
    }

    // Must stay declared before rotary, whose constructor takes scratch and delay memory from
    // harness; members are built in declaration order.
    KernelHarness harness;
    McdU5mDlrot rotary;
};

struct TapCase {
    const char* name;
    uint16_t slot;
    bool left;
};

// The left side hears taps 0, 1 and 2 of rotor and horn, the right side taps 0, 1 and 3, each
// through a gain slot of its own.
const TapCase kTaps[] = {
    {"rotor0_left", 81, true},   {"rotor1_left", 82, true},   {"rotor2_left", 83, true},
    {"horn0_left", 84, true},    {"horn1_left", 85, true},    {"horn2_left", 86, true},
    {"rotor0_right", 88, false}, {"rotor1_right", 89, false}, {"rotor3_right", 90, false},
    {"horn0_right", 91, false},  {"horn1_right", 92, false},  {"horn3_right", 93, false},
};

class DlrotTap : public testing::TestWithParam<TapCase> {};

TEST_P(DlrotTap, WithoutModulationEachTapIsItsBandOneSampleLate) {
    DlrotFixture f;
    f.Open(GetParam().slot);
    const auto [l, r] = f.Impulse();
    const std::vector<float>& heard = GetParam().left ? l : r;
    const std::vector<float>& other = GetParam().left ? r : l;
    for (size_t i = 0; i < heard.size(); ++i) {
        EXPECT_FLOAT_EQ(heard[i], i == 1 ? 1.0f : 0.0f) << i;
        // The other side must be exactly zero, which shows that a tap gain feeds one output only.
        EXPECT_EQ(other[i], 0.0f) << i;
    }
}

INSTANTIATE_TEST_SUITE_P(Taps, DlrotTap, testing::ValuesIn(kTaps),
                         [](const auto& row) { return std::string(row.param.name); });

struct ModCase {
    const char* name;
    float lfo;        // LFO 0's resting value
    int16_t doppler;  // rotor tap 0's Doppler word (unit 256: word / 128 samples at full swing)
    int16_t depth;    // rotor tap 0's amplitude depth word
    // Pairs of frame and value, counted from the impulse; every frame not listed is expected to be
    // 0.
    std::vector<std::pair<size_t, float>> impulse;
};

// The arrival frame is 1 + lfo x doppler / 128, and the level is 1 + lfo x depth / 32768. The
// first case gives 1 + 0.5 x 10 = 6. The third gives 1 + 0.25 x 10 = 3.5, which is split evenly
// between frames 3 and 4. The last gives 1 + 2 = 3 at a level of about 0.5.
const ModCase kMods[] = {
    {"five_samples_more", 0.5f, 1280, 0, {{6, 1.0f}}},
    {"half_level", 0.5f, 0, -32768, {{1, 0.5f}}},
    {"between_two_samples", 0.25f, 1280, 0, {{3, 0.5f}, {4, 0.5f}}},
    {"both_at_the_top", 1.0f, 256, -16384, {{3, 1.0f - 0.999969482421875f * 0.5f}}},
};

class DlrotModulation : public testing::TestWithParam<ModCase> {};

TEST_P(DlrotModulation, LfoMovesTheTapsDelayAndLevel) {
    const ModCase& c = GetParam();
    DlrotFixture f;
    f.Open(81);
    f.harness.SetLfoPage(0, c.lfo);
    f.rotary.SetCoef(c.doppler, 1);
    f.rotary.SetCoef(c.depth, 2);
    const auto [l, r] = f.Impulse();
    std::vector<float> expected(l.size(), 0.0f);
    for (const auto& [at, v] : c.impulse) {
        expected[at] = v;
    }
    for (size_t i = 0; i < l.size(); ++i) {
        EXPECT_NEAR(l[i], expected[i], 2e-3f) << i;
    }
}

INSTANTIATE_TEST_SUITE_P(Lanes, DlrotModulation, testing::ValuesIn(kMods),
                         [](const auto& row) { return std::string(row.param.name); });

struct ExchangeCase {
    const char* name;
    uint16_t step;
    uint8_t data;
    bool exchanges;
};

// An exchange needs both step 86 or 92 and data 0; the other rows break one of these conditions at
// a time, or use step 0.
const ExchangeCase kExchanges[] = {
    {"step_86", 86, 0, true},  {"step_92", 92, 0, true}, {"step_86_data_1", 86, 1, false},
    {"step_93", 93, 0, false}, {"step_0", 0, 0, false},  {"step_92_data_255", 92, 255, false},
};

class DlrotExchange : public testing::TestWithParam<ExchangeCase> {};

TEST_P(DlrotExchange, OnlyTheExchangeStepSwapsHornTapsTwoAndThreeUntilReset) {
    const ExchangeCase& c = GetParam();
    DlrotFixture f;
    // Horn tap 3 reads five samples further back, so the two taps are told apart.
    f.harness.SetLfoPage(5, 0.5f);
    // 1280 / 128 x 0.5 = 5 samples more, so the right side hears horn tap 3 at frame 6 while the
    // left side hears tap 2 at frame 1.
    f.rotary.SetCoef(1280, 53);
    f.Open(86);
    f.Open(93);
    auto [l, r] = f.Impulse();
    EXPECT_FLOAT_EQ(l[1], 1.0f);
    EXPECT_FLOAT_EQ(r[6], 1.0f);
    f.rotary.SendMcode16bitData(c.step, c.data, 0x1000);
    std::tie(l, r) = f.Impulse();
    // After an exchange the arrivals change sides: the left gain now hears the delayed tap at
    // frame 6 and the right gain the undelayed one at frame 1.
    EXPECT_FLOAT_EQ(l[c.exchanges ? 6 : 1], 1.0f);
    EXPECT_FLOAT_EQ(r[c.exchanges ? 1 : 6], 1.0f);
    EXPECT_EQ(f.rotary.HornExchanged(), c.exchanges);
    f.rotary.Reset();
    EXPECT_FALSE(f.rotary.HornExchanged());
    // The arrivals return to frames 1 and 6, so Reset undoes the exchange but keeps the tap gains
    // and the Doppler word.
    std::tie(l, r) = f.Impulse();
    EXPECT_FLOAT_EQ(l[1], 1.0f);
    EXPECT_FLOAT_EQ(r[6], 1.0f);
}

INSTANTIATE_TEST_SUITE_P(Steps, DlrotExchange, testing::ValuesIn(kExchanges),
                         [](const auto& row) { return std::string(row.param.name); });

TEST(DlrotKernel, AfterResetTheOutputRisesFromSilenceWithinTheRampTime) {
    DlrotFixture f;
    f.Open(81);
    f.Open(88);
    std::vector<float> in(2048, 0.5f), l, r;
    f.harness.Run(f.rotary, in, in, l, r);
    // Full level has to be reached first; otherwise the silence after Reset would prove nothing.
    ASSERT_FLOAT_EQ(l.back(), 0.5f);
    f.rotary.Reset();
    f.harness.Run(f.rotary, in, in, l, r);
    EXPECT_EQ(l[0], 0.0f);
    EXPECT_LT(l[1], 0.01f);
    for (size_t i = 1; i < 400; ++i) {
        ASSERT_GE(l[i], l[i - 1]) << i;
    }
    // 5.565 ms is 245 frames at 44.1 kHz; ramps move per 64-frame page.
    const size_t settled = 256 + 64 + 1;
    // The bound is 321: the 245 ramp frames round up to four pages (256), with one page of margin
    // and one frame for the tap's own delay.
    for (size_t i = settled; i < l.size(); ++i) {
        ASSERT_FLOAT_EQ(l[i], 0.5f) << i;
        ASSERT_FLOAT_EQ(r[i], 0.5f) << i;
    }
}

TEST(DlrotKernel, SlotsItDoesNotReadChangeNothing) {
    DlrotFixture reference;
    DlrotFixture probed;
    // Both kernels get the same taps, LFO values and modulation words, so a difference at the end
    // can come only from the extra writes below.
    for (DlrotFixture* f : {&reference, &probed}) {
        f->Open(81);
        f->Open(93);
        f->harness.SetLfoPage(0, 0.3f);
        f->harness.SetLfoPage(5, 0.7f);
        f->rotary.SetCoef(900, 1);
        f->rotary.SetCoef(700, 53);
        f->rotary.SetCoef(-9000, 2);
    }
    for (uint16_t slot = 0; slot < 200; ++slot) {
        const bool ignored = (slot >= 32 && slot <= 37) || slot == 46 || slot == 47 ||
                             (slot >= 70 && slot <= 80) || slot >= 95;
        if (ignored) {
            probed.rotary.SetCoef(12345, slot);
        }
        // Coefficients and addresses are numbered separately: slot 33 is ignored as a coefficient
        // but is listed here as an address, so each kind has its own exclusion list.
        const bool address = slot == 33 || slot == 69 || slot == 3 || slot == 9 || slot == 15 || slot == 36 ||
                             slot == 6 || slot == 12 || slot == 18 || slot == 39 || slot == 42 ||
                             slot == 48 || slot == 54 || slot == 72 || slot == 45 || slot == 51 ||
                             slot == 57 || slot == 75;
        if (!address) {
            probed.rotary.SetAdrs(7777, slot);
        }
    }
    std::vector<float> in(4096);
    for (size_t i = 0; i < in.size(); ++i) {
        in[i] = static_cast<float>(std::sin(0.05 * static_cast<double>(i)));
    }
    std::vector<float> al, ar, bl, br;
    reference.harness.Run(reference.rotary, in, in, al, ar);
    probed.harness.Run(probed.rotary, in, in, bl, br);
    // Exact equality is intended, as an ignored write must not change even the last bit of a
    // sample.
    EXPECT_EQ(al, bl);
    EXPECT_EQ(ar, br);
}

}  // namespace
