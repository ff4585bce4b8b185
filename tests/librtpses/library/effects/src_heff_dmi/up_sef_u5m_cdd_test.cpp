/*
 * Drives the McdU5mCdd kernel directly with coefficient and address words and checks the audio it
 * returns. A fixture resets the kernel, Send loads word tables whose combined levels come to 1,
 * and Settle runs silence until the level ramps have ended; only then does a test send its signal.
 * Most word tables use powers of two, which lets several tests compare samples exactly. The tests
 * cover the smoothing coefficient, the delay taps and feedback, the ramps after a reset, ignored
 * input and the clipper.
 */
#include "up_sef_u5m_cdd.h"

#include <EffectsTestSupport.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <random>
#include <string>
#include <utility>
#include <vector>

namespace {

using heff::dmi::up::sef::McdU5mCdd;
using heff::dmi::up::sef::SEF_DELAY_FLOATS;
using veltrano::test::effects::KernelHarness;

// This is 32767/32768, the highest level a 16-bit word can express. The lowest is exactly -1, so
// the two limits are not symmetric.
constexpr float kTop = 0.999969482421875f;
using Words = std::vector<std::pair<uint16_t, int16_t>>;

// Words that make every level exactly 1: input mix, dry or processed path, delay taps.
const Words kInputMix = {{2, 0x2000}, {3, 0x2000}, {4, 0x4000}, {5, 0x4000}};  // 0.25 x 0.5 x 8
// 0x2000 is 8192/32768 = 0.25.
const Words kOutput = {{93, 0x2000}, {94, 0x2000}};                            // output levels 0.25
// Delay fed by the unprocessed input mix; tap 3 to the left and tap 1 to the right at 0.5 x 0.5 x 0.25 x 16.
const Words kDelayPath = {{78, 0x4000}, {79, 0x4000}, {81, 0x4000}, {85, 0x4000}, {88, 0x4000}};
// The processed chain passing the signal: pre-filter, post gain, gain stage DL, the filters' b0 at 1, the
// clipper's first stage only (its last two words a hair below 1), processed left and right at 1.
const Words kChain = {{10, 0x4000}, {11, 0x4000}, {23, 0x0800}, {29, 0x4000}, {38, 0x4000},
                      {44, 0x0800}, {45, 0x0080}, {46, 0x0800}, {51, 0x7FFF}, {57, 0x7FFF},
                      {62, 0x4000}, {67, 0x2000}, {72, 0x0800}, {84, 0x2000}, {87, 0x2000}};

// Holds a kernel together with the memory it works in. Reset comes before any words are sent, so
// levels start at zero and glide to what Send sets, and a test that needs steady levels has to
// call Settle first.
struct CddFixture {
    CddFixture() : cdd(harness.Scratch(), harness.Delay(), SEF_DELAY_FLOATS) {
        cdd.SetSampleRate(44100.0f);
        cdd.Reset();
    }
    // Returns the fixture so that tables can be chained. They are applied in order, so a later
    // table replaces a slot that an earlier one set.
    CddFixture& Send(const Words& words) {
        for (const auto& [slot, word] : words) {
            // The tables hold the slot first, but SetCoef and SetAdrs take the value first.
            cdd.SetCoef(word, slot);
        }
        return *this;
    }
    /** Runs silence past the ramp time so the levels stand at their targets. */
    void Settle() {
        // 512 frames are twice the 256 within which the ramps finish at 44100 Hz.
        std::vector<float> quiet(512, 0.0f), l, r;
        harness.Run(cdd, quiet, quiet, l, r);
    }
    void Run(const std::vector<float>& left, const std::vector<float>& right) {
        harness.Run(cdd, left, right, outLeft, outRight);
    }

    // Must be declared before cdd: members are built in declaration order, and the kernel's
    // constructor takes its scratch and delay memory from the harness.
    KernelHarness harness;
    McdU5mCdd cdd;
    std::vector<float> outLeft, outRight;
};

std::vector<float> Impulse(int frames, int at, float value) {
    std::vector<float> v(static_cast<size_t>(frames), 0.0f);
    v[static_cast<size_t>(at)] = value;
    return v;
}

std::vector<float> Sine(int frames, float amplitude) {
    std::vector<float> v(static_cast<size_t>(frames));
    for (int i = 0; i < frames; ++i) {
        v[static_cast<size_t>(i)] =
            amplitude * std::sin(2.0f * 3.14159265f * 1000.0f * static_cast<float>(i) / 44100.0f);
    }
    return v;
}

// Slot 17 carries the high word and slot 16 the low word of one 32-bit fraction. The low word
// loses its top bit and is doubled, which places its 15 bits right below the high word. For 0x1000
// and 0x4000 that is 0.125 + 32768/2147483648, about 0.1250153.
struct SmoothingCase {
    const char* name;
    std::vector<std::pair<uint16_t, uint16_t>> words;  // in the order sent
    double expected;
};

class CddSmoothing : public testing::TestWithParam<SmoothingCase> {};

TEST_P(CddSmoothing, TheTwoWordsMakeOneCoefficientWhicheverArrivesAlone) {
    CddFixture f;
    for (const auto& [slot, word] : GetParam().words) {
        // Going through int16_t turns a word such as 0xC000 into -16384, which gives the expected
        // -0.5.
        f.cdd.SetCoef(static_cast<short>(static_cast<int16_t>(word)), slot);
    }
    EXPECT_DOUBLE_EQ(f.cdd.Smoothing(), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Words, CddSmoothing,
    testing::Values(SmoothingCase{"HighAlone", {{17, 30000}}, 30000.0 / 32768.0},
                    SmoothingCase{"LowAlone", {{16, 0x1234}}, 2.0 * 0x1234 / 2147483648.0},
                    // The low word's top bit is dropped; the high word is signed.
                    SmoothingCase{"LowTopBitDropped", {{16, 0x8001}}, 2.0 / 2147483648.0},
                    SmoothingCase{"HighSigned", {{17, 0xC000}}, -0.5},
                    SmoothingCase{"BothEitherOrder",
                                  {{16, 0x4000}, {17, 0x1000}, {16, 0x4000}},
                                  (0x1000 * 65536.0 + 2.0 * 0x4000) / 2147483648.0}),
    [](const testing::TestParamInfo<SmoothingCase>& c) { return std::string(c.param.name); });

TEST(CddKernel, TapsDelayByTheirOffsetModuloTheMemory) {
    // 142654 is 11582 plus the memory's 131072 floats: both read the same sample.
    std::vector<float> runs[2];
    // 142654 - 131072 = 11582, so the second offset wraps round to the first.
    const uint32_t offsets[2] = {11582, 142654};
    for (int k = 0; k < 2; ++k) {
        CddFixture f;
        f.Send(kInputMix).Send(kOutput).Send(kDelayPath);
        f.cdd.SetAdrs(offsets[k], 63);  // tap 3, left
        f.cdd.SetAdrs(offsets[k], 69);  // tap 1, right
        f.Settle();
        // The impulse enters on the left at sample 10 and must leave on both sides at 11592,
        // because the delay is fed by the mix of the two inputs. 12000 frames leave room for that.
        f.Run(Impulse(12000, 10, 0.5f), std::vector<float>(12000, 0.0f));
        EXPECT_EQ(f.outLeft[10 + 11582], 0.5f);
        EXPECT_EQ(f.outRight[10 + 11582], 0.5f);
        float others = 0.0f;
        for (size_t i = 0; i < f.outLeft.size(); ++i) {
            if (i != 10 + 11582) {
                // Collects the largest value outside the expected sample on either side, so one
                // check covers the whole run.
                others = std::max({others, std::fabs(f.outLeft[i]), std::fabs(f.outRight[i])});
            }
        }
        EXPECT_EQ(others, 0.0f);
        runs[k] = f.outLeft;
    }
    EXPECT_EQ(runs[0], runs[1]);
}

TEST(CddKernel, FeedbackScalesEachReturnByTheFeedbackGainThroughTheFlatFilter) {
    CddFixture f;
    // The delay path's own words stay in force. The added 0x4000 in slot 73 lets the feedback
    // filter pass the signal unchanged, and slot 76 is the feedback gain, where 0x4000 stands for
    // 1.
    f.Send(kInputMix).Send(kOutput).Send(kDelayPath).Send({{73, 0x4000}, {76, 15750}});
    constexpr uint32_t kPeriod = 1000;
    for (const uint16_t slot : {60, 63}) {
        // Slot 60 is the feedback tap and 63 the left output tap. With equal offsets the returns
        // fall on multiples of 1000.
        f.cdd.SetAdrs(kPeriod, slot);
    }
    f.Settle();
    f.Run(Impulse(5 * kPeriod + 100, 0, 0.5f), std::vector<float>(5 * kPeriod + 100, 0.0f));
    // 15750/32768 x 2 is about 0.9613, so the returns run 0.5, 0.4807, 0.4621 and on down to about
    // 0.427 for the fifth.
    const float gain = 15750.0f / 32768.0f * 2.0f;
    float expected = 0.5f;
    for (uint32_t k = 1; k <= 5; ++k) {
        EXPECT_NEAR(f.outLeft[k * kPeriod], expected, 1e-6) << "return " << k;
        expected *= gain;
    }
}

TEST(CddKernel, ADelayInputBeyondFullScaleIsWrittenAtTheLimits) {
    for (const float x : {0.75f, -0.75f}) {
        CddFixture f;
        // Each write adds the feedback tap (a sample earlier, gain 1) to the input: 0.75 + 0.75 is held.
        f.Send(kInputMix).Send(kOutput).Send(kDelayPath).Send({{73, 0x4000}, {76, 0x4000}});
        f.cdd.SetAdrs(1, 60);
        f.cdd.SetAdrs(1, 63);
        f.Settle();
        // A constant input keeps the sum at the limit: once 0.99997 has been written, the next
        // write is 0.75 + 0.99997, which is held again.
        f.Run(std::vector<float>(256, x), std::vector<float>(256, 0.0f));
        EXPECT_EQ(f.outLeft.back(), x > 0 ? kTop : -1.0f);
    }
}

TEST(CddKernel, AfterResetEveryLevelRisesFromZeroToItsTargetWithinTheRampTime) {
    // Full-scale dry, processed and delay levels: the longest glide each ramp makes.
    CddFixture f;
    f.Send({{2, 0x7FFF},
            {3, 0x7FFF},
            {4, 0x7FFF},
            {5, 0x7FFF},
            {93, 0x7FFF},
            {94, 0x7FFF},
            {83, 0x7FFF},
            {86, 0x7FFF}});
    f.Settle();
    f.cdd.Reset();
    const std::vector<float> tone(1024, 0.001f);
    f.Run(tone, tone);
    const float top = 32767.0f / 32768.0f;
    const float target = 0.001f * top * top * top * 64.0f;
    // 0.005565 s is about 245.4 frames, or 3.83 blocks of 64. Rounded up to whole blocks that is
    // 256 frames.
    const auto within = static_cast<size_t>(std::ceil(0.005565 * 44100.0 / 64.0) * 64.0);
    EXPECT_EQ(f.outLeft[0], 0.0f);
    // Halfway through, at frame 128, the level must still be clearly below the target, so a jump
    // straight to it would fail.
    EXPECT_LT(f.outLeft[within / 2], target * 0.75f);
    for (size_t i = within; i < tone.size(); ++i) {
        ASSERT_NEAR(f.outLeft[i], target, 1e-6) << i;
        ASSERT_NEAR(f.outRight[i], target, 1e-6) << i;
    }
}

TEST(CddKernel, AnEmptyPageAndIgnoredSlotsChangeNothing) {
    CddFixture plain, touched;
    for (CddFixture* f : {&plain, &touched}) {
        f->Send(kInputMix).Send(kOutput).Send(kChain).Send(kDelayPath).Send({{83, 0x2000}, {86, 0x2000}});
        f->cdd.SetAdrs(300, 63);
        f->cdd.SetAdrs(500, 69);
        // Both kernels run the same number of silent frames, so their ramps and delay positions
        // agree before one of them is touched.
        f->Settle();
    }
    // A fixed seed makes the random words the same in every run.
    std::mt19937 random(7);
    std::uniform_int_distribution<int> word(-32768, 32767);
    for (const uint16_t slot : {0, 1, 14, 15, 18, 20, 22, 26, 32, 33, 39, 40, 56, 89, 90, 91, 92, 95, 200}) {
        touched.cdd.SetCoef(static_cast<short>(word(random)), slot);
    }
    for (const uint16_t slot : {0, 29, 31, 59, 61, 64, 70, 82, 90, 300}) {
        // Negative draws become very large unsigned addresses, so the ignored slots also receive
        // values far beyond the delay memory.
        touched.cdd.SetAdrs(static_cast<uint32_t>(word(random)), slot);
    }
    float left[64], right[64];
    std::fill(std::begin(left), std::end(left), 3.0f);
    std::fill(std::begin(right), std::end(right), 3.0f);
    float* in[2] = {left, right};
    float* out[2] = {left, right};
    // Input and output are the same arrays, as in processing in place. A page of no frames returns
    // 0 and must leave the 3.0 values as they are.
    EXPECT_EQ(touched.cdd.ProcessPage(in, out, 0), 0);
    EXPECT_EQ(std::count(std::begin(left), std::end(left), 3.0f), 64);

    std::vector<float> noise(2000);
    std::uniform_real_distribution<float> sample(-0.5f, 0.5f);
    for (float& v : noise) {
        v = sample(random);
    }
    plain.Run(noise, noise);
    touched.Run(noise, noise);
    // Exact equality also covers the kernel's inner state, since a word taken in by mistake would
    // change the noise that follows.
    EXPECT_EQ(plain.outLeft, touched.outLeft);
    EXPECT_EQ(plain.outRight, touched.outRight);
    // Shows that the compared outputs are not both silent.
    EXPECT_GT(*std::max_element(plain.outLeft.begin(), plain.outLeft.end()), 0.1f);
}

TEST(CddKernel, TheProcessedChainPassesAToneAndTheClipperHoldsItAtHighDrive) {
    CddFixture clean, driven;
    clean.Send(kInputMix).Send(kOutput).Send(kChain);
    // This replaces the chain's 0x0080 in slot 45. As 0x0800 is 8, the clean value is 0.5, so the
    // driven kernel has 16 times the drive.
    driven.Send(kInputMix).Send(kOutput).Send(kChain).Send({{45, 0x0800}});  // UP1 = 8
    const std::vector<float> tone = Sine(2048, 0.25f);
    for (CddFixture* f : {&clean, &driven}) {
        f->Settle();
        f->Run(tone, tone);
    }
    float cleanPeak = 0.0f, drivenPeak = 0.0f, drivenTrough = 0.0f;
    // The first 1024 samples are left out so that the peaks are taken from the steady tone.
    for (size_t i = 1024; i < tone.size(); ++i) {
        cleanPeak = std::max(cleanPeak, std::fabs(clean.outLeft[i]));
        drivenPeak = std::max(drivenPeak, driven.outLeft[i]);
        drivenTrough = std::min(drivenTrough, driven.outLeft[i]);
        ASSERT_EQ(clean.outLeft[i], clean.outRight[i]);
    }
    // Both inputs carry the tone into the mono chain.
    EXPECT_NEAR(cleanPeak, 0.5f, 0.01f);
    // At drive 8 the first stage clips at full scale (-1 and 32767/32768); the two output words scale
    // it by nearly 1.
    const float outputWords = 0x7FFF / 32768.0f * 0x7FFF / 32768.0f;
    // The tone reaches the chain at about 0.25 + 0.25 = 0.5. With 16 times the drive it would peak
    // near 8, far past full scale, so both ends are flat.
    EXPECT_FLOAT_EQ(drivenPeak, kTop * outputWords);
    EXPECT_FLOAT_EQ(drivenTrough, -outputWords);
    size_t held = 0;
    for (size_t i = 1024; i < tone.size(); ++i) {
        // Counts samples within 0.1 percent of the peak. A sine driven this far stays at the
        // limits for roughly nine tenths of the time, well above the half required, whereas an
        // unclipped one would touch its peak only briefly.
        held += std::fabs(driven.outLeft[i]) > drivenPeak * 0.999f ? 1 : 0;
    }
    EXPECT_GT(held, (tone.size() - 1024) / 2);
}

}  // namespace
