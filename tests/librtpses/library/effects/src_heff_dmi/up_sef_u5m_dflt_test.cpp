/*
 * Measures the dynamic filter by the gain of steady sines and compares the responses that its
 * output word pairs select. The fixture loads the constant words and then the test's own; Gain
 * sends a sine through the harness and returns output RMS over input RMS. The filter keeps its
 * state from one Gain call to the next, so a test can measure, change a word and measure again on
 * the same fixture. Sensitivity words are checked through getters, without running audio.
 */
#include "up_sef_u5m_dflt.h"

#include <EffectsTestSupport.h>
#include <u5m_dflt.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

namespace {

using heff::dmi::up::sef::McdU5mDFlt;
using veltrano::test::effects::KernelHarness;

// The dynamic filter kernel with its constant words, unity input paths and shelves, no envelope feed, so
// that the control is the cutoff offset alone (about 700 Hz at 44.1 kHz); one response pair on at unity.
struct DFltFixture {
    explicit DFltFixture(uint16_t slotL, uint16_t slotR) : filter(harness.Scratch()) {
        filter.SetSampleRate(44100.0f);
        filter.Reset();
        UP_CBlock_s rec;
        UP_ConstPrm c;
        u5m_DFltGetConstPrm(&rec, &c);
        for (size_t k = 0; k < c.coefCount; ++k) {
            filter.SetCoef(c.coef[k].value, c.coef[k].index);
        }
        // These are written after the constant words, so they win wherever both name the same
        // slot.
        const std::pair<uint16_t, int16_t> unity[] = {
            {0, 8192}, {8, 8192},   {3, 16384}, {11, 16384}, {6, 8192},     {14, 8192},   {7, 0},
            {15, 0},   {42, 32767}, {41, 0},    {38, 1638},  {slotL, 8192}, {slotR, 8192}};
        for (const auto& [slot, word] : unity) {
            filter.SetCoef(word, slot);
        }
    }
    /** RMS gain of a sine of `hz` after settling. */
    double Gain(double hz) {
        std::vector<float> in(16384);
        for (size_t i = 0; i < in.size(); ++i) {
            in[i] = static_cast<float>(0.25 * std::sin(2.0 * M_PI * hz * static_cast<double>(i) / 44100.0));
        }
        std::vector<float> l, r;
        harness.Run(filter, in, in, l, r);
        double a = 0.0, b = 0.0;
        // The first 8192 frames, about 186 ms, are left out, so neither the start-up nor what an
        // earlier call left in the filter enters the ratio.
        for (size_t i = 8192; i < in.size(); ++i) {
            a += static_cast<double>(l[i]) * l[i];
            b += static_cast<double>(in[i]) * in[i];
            EXPECT_EQ(l[i], r[i]);
        }
        return std::sqrt(a / b);
    }

    // Must stay declared before filter: members are built in declaration order, and filter's
    // constructor takes its memory from harness.
    KernelHarness harness;
    McdU5mDFlt filter;
};

struct Response {
    const char* name;
    uint16_t slotL, slotR;
    enum { LowPass, HighPass, BandPass, Notch } shape;
};

// In each row the right slot is the left slot plus 13, as in 51 and 64.
const Response kResponses[] = {
    {"FourPole", 51, 64, Response::LowPass},  {"ThreePole", 50, 63, Response::LowPass},
    {"TwoPole", 49, 62, Response::LowPass},   {"HighPass", 47, 60, Response::HighPass},
    {"BandPass", 48, 61, Response::BandPass}, {"Notch", 46, 59, Response::Notch},
};

class DFltResponse : public testing::TestWithParam<Response> {};

TEST_P(DFltResponse, EachWordPairHearsItsOwnResponse) {
    const Response& c = GetParam();
    DFltFixture f(c.slotL, c.slotR);
    // The probes lie more than three octaves below the cutoff, near it, and more than three
    // octaves above it.
    const double low = f.Gain(60.0), mid = f.Gain(700.0), high = f.Gain(10000.0);
    switch (c.shape) {
        case Response::LowPass:
            EXPECT_GT(low, 0.7);
            EXPECT_LT(high, 0.05 * low);
            break;
        case Response::HighPass:
            EXPECT_GT(high, 0.7);
            EXPECT_LT(low, 0.05 * high);
            break;
        case Response::BandPass:
            EXPECT_GT(mid, 5.0 * low);
            EXPECT_GT(mid, 5.0 * high);
            break;
        case Response::Notch:
            EXPECT_LT(mid, 0.5 * low);
            EXPECT_LT(mid, 0.5 * high);
            break;
    }
}

INSTANTIATE_TEST_SUITE_P(Pairs, DFltResponse, testing::ValuesIn(kResponses),
                         [](const testing::TestParamInfo<Response>& i) { return std::string(i.param.name); });

TEST(DFltKernel, MorePolesCutTheHighBandHarder) {
    DFltFixture four(51, 64), three(50, 63), two(49, 62);
    // 8000 Hz is about 11 times the cutoff, where each further ideal pole would cut by roughly
    // that factor; the limits ask only for a factor of two.
    const double g4 = four.Gain(8000.0), g3 = three.Gain(8000.0), g2 = two.Gain(8000.0);
    EXPECT_LT(g4, 0.5 * g3);
    EXPECT_LT(g3, 0.5 * g2);
}

TEST(DFltKernel, EachSensitivitySlotSetsBothChannels) {
    KernelHarness harness;
    McdU5mDFlt filter(harness.Scratch());
    int16_t word = 1000;
    for (const uint16_t slot : {16, 17, 18, 19}) {
        filter.SetCoef(word, slot);
        EXPECT_FLOAT_EQ(filter.SensitivityL(), 32.0f * word / 32768.0f) << slot;
        EXPECT_FLOAT_EQ(filter.SensitivityR(), 32.0f * word / 32768.0f) << slot;
        // A new word for each slot means that a slot without effect would still show the previous
        // value and fail.
        word = static_cast<int16_t>(word + 1000);
    }
}

TEST(DFltKernel, OutputLevelsGateEveryPathAndIgnoredSlotsChangeNothing) {
    DFltFixture f(51, 64);
    const double before = f.Gain(60.0);
    // These are written while the output is open, because after the muting below a change could no
    // longer be heard.
    for (const uint16_t slot : {20, 45, 56, 67, 77, 80, 86, 95, 200}) {
        f.filter.SetCoef(12345, slot);
    }
    EXPECT_NEAR(f.Gain(60.0), before, 1e-6);
    f.filter.SetCoef(0, 68);
    f.filter.SetCoef(0, 71);
    EXPECT_LT(f.Gain(60.0), 1e-6);
}

}  // namespace
