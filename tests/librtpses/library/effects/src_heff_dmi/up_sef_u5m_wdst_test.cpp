/*
 * Drives the McdU5mWdst wah kernel with noise and sines and judges it by its two outputs. The
 * fixture sets up a clean wah at unit level; a test then sends the few words it is about and calls
 * Run, which lets the ramps settle before the signal starts. The frequency control is checked
 * against the toolkit's own Dcf2M section at a fixed coefficient, the envelope and the band by
 * comparing RMS levels. The remaining tests run a kernel twice, or several side by side, and
 * mostly demand bit-equal output.
 */
#include "up_sef_u5m_wdst.h"

#include <EffectsTestSupport.h>
#include <sef_filters.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <random>
#include <utility>
#include <vector>

namespace {

using heff::dmi::up::sef::Dcf2M;
using heff::dmi::up::sef::McdU5mWdst;
using veltrano::test::effects::KernelHarness;

// The largest signed 16-bit word as a fraction, and the value at which the control sum is clipped.
constexpr float kTop = 32767.0f / 32768.0f;

// A fixed seed gives the same samples on each call, so a failing comparison can be repeated.
std::vector<float> Noise(int frames, unsigned seed, float amplitude) {
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> u(-amplitude, amplitude);
    std::vector<float> v(static_cast<size_t>(frames));
    for (float& x : v) {
        x = u(rng);
    }
    return v;
}

std::vector<float> Sine(int frames, double hz) {
    std::vector<float> v(static_cast<size_t>(frames));
    for (size_t i = 0; i < v.size(); ++i) {
        v[i] = static_cast<float>(0.25 * std::sin(2.0 * M_PI * hz * static_cast<double>(i) / 44100.0));
    }
    return v;
}

// A wah kernel on its own buffers with unity input paths (input ramps 1, shelves passing), the clean wah
// at 1 on both channels, no dry and no distorted signal; LFO 0 rests at `lfo` with pedal gain 1.
struct WahFixture {
    explicit WahFixture(float lfo = 0.0f) : wah(harness.Scratch()) {
        harness.SetLfoPage(0, lfo);
        wah.SetSampleRate(44100.0f);
        wah.Reset();
        for (const auto& [slot, word] : kUnity) {
            Word(slot, word);
        }
    }
    // Slot first here, word first in SetCoef. Both are 16-bit integers, so swapped arguments would
    // still compile.
    void Word(uint16_t slot, int16_t word) { wah.SetCoef(word, slot); }
    /** Runs silence past the ramp time, then the signal. */
    void Run(const std::vector<float>& left, const std::vector<float>& right) {
        // The output of the silence goes to ql and qr and is dropped. outLeft and outRight
        // therefore begin at the first signal frame and line up index by index with a reference.
        std::vector<float> quiet(512, 0.0f), ql, qr;
        harness.Run(wah, quiet, quiet, ql, qr);
        harness.Run(wah, left, right, outLeft, outRight);
    }

    static constexpr std::pair<uint16_t, int16_t> kUnity[] = {
        {0, 8192},   {7, 8192},                            // input ramps: 4 x 0.25
        {3, 16384},  {10, 16384}, {6, 8192},  {13, 8192},  // shelves' c0 at factors 2 and 4
        {34, 16384},                                       // pedal gain 2 x 0.5
        {53, -8192}, {57, -8192},                          // damping -0.25
        {88, 8192},  {91, 8192},  {94, 8192}, {95, 8192},  // clean 0.25 x output 0.25 x 16
    };

    // Must stay ahead of wah, whose constructor takes this harness's scratch buffer.
    KernelHarness harness;
    McdU5mWdst wah;
    std::vector<float> outLeft, outRight;
};

/** The toolkit's wah section at damping -0.25 and a fixed coefficient, for comparison. */
std::vector<float> ReferenceWah(const std::vector<float>& in, float coefficient) {
    // A new section for each call, so no state carries over from an earlier comparison.
    Dcf2M ref;
    ref.SetQ(-0.25f);
    std::vector<float> c(in.size(), coefficient), out(in.size());
    ref.ProcessWah(in.data(), c.data(), out.data(), static_cast<int32_t>(in.size()));
    return out;
}

float MaxDiff(const std::vector<float>& a, const std::vector<float>& b) {
    float d = 0.0f;
    for (size_t i = 0; i < a.size() && i < b.size(); ++i) {
        d = std::max(d, std::fabs(a[i] - b[i]));
    }
    // Vectors of different length give 1e9, so an upper bound on the difference fails instead of
    // covering just the shared part.
    return a.size() == b.size() ? d : 1e9f;
}

// One setting of the frequency control, its words read as fractions of 32768. The sum lfo x depth
// + base is clipped and raised to the fourth power, and only then is offset added.
struct ControlCase {
    const char* name;
    float lfo;
    int16_t depth;
    int16_t base;
    int16_t offset;
    /** The frequency coefficient the control must come to. */
    float coefficient;
};

// Second row: 0.5 x 0.5 + 0.25 = 0.5, and 0.5^4 = 0.0625. Third row: -1 x 0.5 - 0.25 = -0.75,
// whose fourth power is positive, about 0.3164. Last row: (-0.5)^4 - 1024 / 32768 = 0.0625 -
// 0.03125 = 0.03125.
const ControlCase kControlCases[] = {
    {"BaseOnly", 0.0f, 0, 16384, 0, 0.0625f},
    {"LfoTimesDepthPlusBase", 0.5f, 16384, 8192, 0, 0.0625f},
    {"NegativeSumStillPositive", -1.0f, 16384, -8192, 0, 0.31640625f},
    {"SumAboveOneClippedFirst", 1.0f, 32767, 32767, 0, kTop* kTop* kTop* kTop},
    {"OffsetAddedAfterShaping", 0.0f, 0, 16384, 8192, 0.3125f},
    {"NegativeOffsetWithNegativeSum", 0.0f, 0, -16384, -1024, 0.03125f},
};

class WahControl : public testing::TestWithParam<ControlCase> {};

TEST_P(WahControl, FrequencyCoefficientIsTheShapedSumWhateverTheDetectorSees) {
    const ControlCase& c = GetParam();
    WahFixture f(c.lfo);
    f.Word(36, c.depth);
    f.Word(37, c.base);
    f.Word(40, c.offset);
    // A fully open envelope path whose detector mix words stay 0, as the auto and pedal types send.
    f.Word(18, 16384);
    f.Word(19, 32767);
    f.Word(20, 32000);
    f.Word(25, 32767);
    f.Word(28, 32767);
    f.Word(35, 32767);
    // Each channel gets its own seed, so crossed channels would not match their references.
    const std::vector<float> left = Noise(2048, 1, 0.5f);
    const std::vector<float> right = Noise(2048, 2, 0.5f);
    f.Run(left, right);
    EXPECT_LT(MaxDiff(f.outLeft, ReferenceWah(left, c.coefficient)), 1e-4f);
    EXPECT_LT(MaxDiff(f.outRight, ReferenceWah(right, c.coefficient)), 1e-4f);
}

INSTANTIATE_TEST_SUITE_P(Cases, WahControl, testing::ValuesIn(kControlCases),
                         [](const testing::TestParamInfo<ControlCase>& i) {
                             // GoogleTest needs these names to be unique and made of letters,
                             // digits and underscores, which binds the name column of the table.
                             return std::string(i.param.name);
                         });

TEST(WahKernel, TheEnvelopeRaisesTheBandWithTheInputLevel) {
    // The envelope path open (detector mix 0.5 per channel) and a small base: a louder input moves the
    // band up, so more of a high sine passes.
    auto level = [](float amplitude) {
        WahFixture f;
        f.Word(14, 8192);
        f.Word(15, 8192);
        f.Word(18, 16384);
        f.Word(19, 4096);
        f.Word(20, 32700);
        f.Word(25, 32767);
        f.Word(28, 32767);
        f.Word(35, 32767);
        // (6000 / 32768)^4 is about 0.0011, which rests the centre near 8 Hz, far below the 3000
        // Hz sine.
        f.Word(37, 6000);
        std::vector<float> s = Sine(8192, 3000.0);
        for (float& x : s) {
            // Sine peaks at 0.25, so the factor 4 makes the peak equal to amplitude.
            x *= amplitude * 4.0f;
        }
        f.Run(s, s);
        double e = 0.0;
        for (size_t i = 4096; i < s.size(); ++i) {
            e += static_cast<double>(f.outLeft[i]) * f.outLeft[i];
        }
        // Dividing by the input amplitude turns the RMS into a gain: a filter that ignored level
        // would give the same figure for both amplitudes. The sum skips the first 4096 samples,
        // where the envelope is still settling.
        return std::sqrt(e / 4096.0) / amplitude;
    };
    EXPECT_GT(level(0.5f), 3.0 * level(0.03f));
}

TEST(WahKernel, PassesABandAroundTheCoefficientsFrequency) {
    // Coefficient 0.1: a centre near 44100 x asin(0.05) / pi, about 702 Hz.
    auto rms = [](double hz) {
        WahFixture f;
        f.Word(37, 18427);  // (18427 / 32768)^4 = 0.1
        const std::vector<float> s = Sine(8192, hz);
        f.Run(s, s);
        double e = 0.0;
        for (size_t i = 4096; i < s.size(); ++i) {
            e += static_cast<double>(f.outLeft[i]) * f.outLeft[i];
        }
        return std::sqrt(e / 4096.0);
    };
    // The two outer tones lie about two octaves from the centre: 702 / 4 = 175.5 and 702 x 4 =
    // 2808.
    const double centre = rms(702.0);
    EXPECT_GT(centre, 2.0 * rms(175.0));
    EXPECT_GT(centre, 2.0 * rms(2800.0));
}

TEST(WahKernel, OutputLevelAndChannelWordsGiveTheSameResultInEitherOrder) {
    const std::pair<uint16_t, int16_t> channel[] = {{88, 12000}, {89, 7000}, {90, 20000},
                                                    {91, 9000},  {92, 3000}, {93, 15000}};
    const std::vector<float> left = Noise(1024, 3, 0.3f);
    const std::vector<float> right = Noise(1024, 4, 0.3f);
    WahFixture before, after;
    for (WahFixture* f : {&before, &after}) {
        f->Word(37, 16000);
        // The distortion chain passing: pre filters, EQ and tone sections at c0 1, a plain shaper.
        for (const auto& [slot, word] : {std::pair<uint16_t, int16_t>{30, 1024},
                                         {31, 1024},
                                         {41, 16384},
                                         {46, 16384},
                                         {51, 16384},
                                         {60, 2048},
                                         {61, 128},
                                         {62, 2048},
                                         {63, 2048},
                                         {64, 2048},
                                         {65, 2048},
                                         {66, 2048},
                                         {67, 6553},
                                         {68, 6553},
                                         {69, 6553},
                                         {70, 6553},
                                         {71, 6553},
                                         {72, 32767},
                                         {77, 16384},
                                         {82, 16384},
                                         {87, 2048}}) {
            f->Word(slot, word);
        }
    }
    // One kernel gets the output levels before the channel words, the other after them. The level
    // scales the channel gains, so their product must not depend on which word came last.
    before.Word(94, 5000);
    before.Word(95, 26000);
    for (const auto& [slot, word] : channel) {
        before.Word(slot, word);
        after.Word(slot, word);
    }
    after.Word(94, 5000);
    after.Word(95, 26000);
    before.Run(left, right);
    after.Run(left, right);
    EXPECT_EQ(before.outLeft, after.outLeft);
    EXPECT_EQ(before.outRight, after.outRight);
    // The distorted path really carries signal here, so the words above reach the output.
    WahFixture clean;
    // Same base, output levels and channel words but no chain words, so a difference from the
    // first kernel comes from the distorted path.
    clean.Word(37, 16000);
    clean.Word(94, 5000);
    clean.Word(95, 26000);
    for (const auto& [slot, word] : channel) {
        clean.Word(slot, word);
    }
    clean.Run(left, right);
    EXPECT_GT(MaxDiff(before.outLeft, clean.outLeft), 1e-3f);
}

TEST(WahKernel, IgnoredSlotsChangeNothing) {
    std::mt19937 rng(9);
    std::uniform_int_distribution<int> word(-32768, 32767);
    const std::vector<float> left = Noise(1024, 5, 0.4f);
    const std::vector<float> right = Noise(1024, 6, 0.4f);
    WahFixture plain, noisy;
    for (WahFixture* f : {&plain, &noisy}) {
        f->Word(14, 8192);
        f->Word(19, 8192);
        f->Word(35, 8192);
        f->Word(37, 14000);
        f->Word(90, 4000);
    }
    // The last three lie above 95, the highest slot the fixture uses, and run up to the top of
    // uint16_t.
    for (const uint16_t slot : {21, 24, 26, 33, 38, 39, 52, 54, 55, 56, 58, 59, 96, 120, 65535}) {
        noisy.Word(slot, static_cast<int16_t>(word(rng)));
    }
    plain.Run(left, right);
    noisy.Run(left, right);
    EXPECT_EQ(plain.outLeft, noisy.outLeft);
    EXPECT_EQ(plain.outRight, noisy.outRight);
}

TEST(WahKernel, ReadsOneLfoAndResetClearsTheSignalButKeepsTheWords) {
    WahFixture f;
    EXPECT_EQ(f.wah.GetLfoNums(), 1);
    f.Word(37, 16000);
    f.Word(90, 8192);
    const std::vector<float> left = Noise(1024, 7, 0.4f);
    const std::vector<float> right = Noise(1024, 8, 0.4f);
    f.Run(left, right);
    // A copy, since the next Run overwrites outLeft.
    const std::vector<float> first = f.outLeft;
    f.wah.Reset();
    // No word is sent again: equal output shows both that Reset kept the words and that no signal
    // state from the first run remains.
    f.Run(left, right);
    EXPECT_EQ(first, f.outLeft);
}

}  // namespace
