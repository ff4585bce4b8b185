/*
 * Checks the filter and delay primitives against results worked out by hand, and designed
 * second-order sections against reference rows read from a file. The small checks are captureless
 * lambdas in one table, which a parameterized test runs as separately named cases. Many compare
 * floats exactly, which works because inputs and coefficients are mostly short binary fractions;
 * the designed sections need tolerances. Several checks read public state such as current, k or
 * mask, so they also pin when a value changes, not just the output.
 */
#include <sef_filters.h>
#include <sef_saturation.h>

#include <filter_design_rows.h>
#include <up_filter_design.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

namespace {

using namespace heff::dmi::up::sef;

/** Inputs that are multiples of 2^-10: their sums and differences are exact in float. */
std::vector<float> Steps(int32_t n) {
    std::vector<float> v(static_cast<size_t>(n));
    for (int32_t i = 0; i < n; ++i) {
        // 37 and 97 share no factor, so values repeat only after 97 samples and a delay that is
        // off by one shows up. The first three are -48, -11 and 26, over 1024.
        v[static_cast<size_t>(i)] = static_cast<float>((i * 37) % 97 - 48) / 1024.0f;
    }
    return v;
}

// The name becomes part of the test name, so it must be unique and hold only letters, digits and
// underscores.
struct PrimitiveCase {
    const char* name;
    void (*check)();
};

const PrimitiveCase kPrimitives[] = {
    {"Dcf1MSplitAtUnityIsPreviousInputAndDifference",
     [] {
         Dcf1M f;
         const auto in = Steps(20);
         std::vector<float> high(20), low(20);
         f.ProcessMCmp(in.data(), high.data(), low.data(), 20);
         for (size_t i = 0; i < 20; ++i) {
             // The low output is the state before this sample is taken in, hence one sample late;
             // ProcessLPF in the next case returns the state after its update.
             const float previous = i == 0 ? 0.0f : in[i - 1];
             EXPECT_EQ(low[i], previous) << i;
             EXPECT_EQ(high[i], in[i] - previous) << i;
             EXPECT_EQ(low[i] + high[i], in[i]) << i;
         }
     }},
    {"Dcf1MLowPassFollowsByK",
     [] {
         Dcf1M f;
         f.SetK(0.25f);
         const std::vector<float> in(3, 1.0f);
         std::vector<float> out(3);
         f.ProcessLPF(in.data(), out.data(), 3);
         // Each output moves a quarter of the remaining way to 1: 0.25, then 0.25 + 0.25 * 0.75 =
         // 0.4375, then 0.4375 + 0.25 * 0.5625 = 0.578125.
         EXPECT_EQ(out, (std::vector<float>{0.25f, 0.4375f, 0.578125f}));
     }},
    {"DcfItpHalvesTheDistanceEachSample",
     [] {
         DcfItp s;
         s.SetIR(0.5f);
         s.SetCoef(1.0f);
         std::vector<float> buf(4, 0.0f);
         s.ProcessAdd(buf.data(), 4);
         // The glide steps before it adds, so the first sample already gets 0.5 and not the
         // starting 0.
         EXPECT_EQ(buf, (std::vector<float>{0.5f, 0.75f, 0.875f, 0.9375f}));
         // Back to an IR of exactly 1.0: the target takes effect at once.
         s.SetCoef(-0.5f);
         s.SetIR(1.0f);
         EXPECT_EQ(s.current, -0.5f);
         std::vector<float> more(2, 1.0f);
         s.ProcessAdd(more.data(), 2);
         EXPECT_EQ(more, (std::vector<float>{0.5f, 0.5f}));
     }},
    {"DcfItpAtUnityJumpsOnSetCoef",
     [] {
         DcfItp s;
         s.SetCoef(0.75f);
         EXPECT_EQ(s.current, 0.75f);
     }},
    {"Dcf2MGlidesFromZeroCoefficientsAfterReset",
     [] {
         Dcf2M f;
         f.SetK(0.5f);
         f.SetQ(0.5f);
         f.SetB(0.5f);
         f.SetIR(0.5f);
         // Dirties the running coefficients and one integrator so that Reset has something to
         // clear. The targets set above must survive it, or the glide checked below would not
         // happen.
         f.k = f.q = f.b = 0.5f;
         f.s1 = 0.3f;
         f.Reset();
         EXPECT_EQ(f.s1, 0.0f);
         const std::vector<float> in(3, 1.0f);
         std::vector<float> out(3);
         f.ProcessTkm(in.data(), out.data(), 3);
         // Sample 0 with k = q = b = 0: hp = 1, the integrators stay 0, out = 1.
         EXPECT_EQ(out[0], 1.0f);
         EXPECT_EQ(f.k, 0.4375f);  // three glide steps: 0.25, 0.375, 0.4375
         // Each glide step follows its sample, so sample 1 is the first to run with a nonzero k,
         // 0.25.
         EXPECT_NE(out[1], 1.0f);
     }},
    {"FltNtcMAveragesAtOneHalf",
     [] {
         FltNtcM f;
         f.SetNTC(0.5f);
         const std::vector<float> in{0.5f, 0.25f, -0.25f};
         std::vector<float> out(3);
         f.Process(in.data(), out.data(), 3);
         // Mean of the current and the previous input, starting from 0: (0.5 + 0) / 2, (0.25 +
         // 0.5) / 2, (-0.25 + 0.25) / 2.
         EXPECT_EQ(out, (std::vector<float>{0.25f, 0.375f, 0.0f}));
     }},
    {"DlyMiniWithoutFeedbackWritesThePlainInput",
     [] {
         std::vector<float> memory(8, 0.0f);
         DlyMini d(memory.data(), 8);
         d.SetA0(0.5f);  // feedback filter running, but FB 0 keeps it out of the write
         d.SetRA0(3);
         const std::vector<float> in{0.25f, -0.5f, 0.125f};
         std::vector<float> o1(3), o2(3), o3(3);
         d.Process(in.data(), o1.data(), o2.data(), o3.data(), 3);
         // The write position steps back: samples 0, 1, 2 land at 0, 7, 6.
         EXPECT_EQ(memory[0], 0.25f);
         EXPECT_EQ(memory[7], -0.5f);
         EXPECT_EQ(memory[6], 0.125f);
     }},
    {"DlyMiniReadAtTheWriteAddressIsOneBufferLengthOld",
     [] {
         std::vector<float> memory(8, 0.0f);
         DlyMini d(memory.data(), 8);
         d.SetWA(2);
         d.SetRA1(2);
         d.SetRA2(3);  // one sample older than the write: a delay of one sample
         const auto in = Steps(20);
         std::vector<float> o1(20), o2(20), o3(20);
         d.Process(in.data(), o1.data(), o2.data(), o3.data(), 20);
         for (size_t i = 0; i < 20; ++i) {
             // The read comes before the write within a sample, so equal addresses return what was
             // written 8 samples earlier. Twenty samples wrap the buffer of 8 twice.
             EXPECT_EQ(o1[i], i >= 8 ? in[i - 8] : 0.0f) << i;
             EXPECT_EQ(o2[i], i >= 1 ? in[i - 1] : 0.0f) << i;
         }
     }},
    {"DlyMiniWritesSaturate",
     [] {
         std::vector<float> memory(4, 0.0f);
         DlyMini d(memory.data(), 4);
         const std::vector<float> in{3.0f, -2.0f};
         std::vector<float> o(2);
         d.Process(in.data(), o.data(), o.data(), o.data(), 2);
         EXPECT_EQ(memory[0], s_fOVmax);
         // The second write lands at index 3, because the position steps back from 0 and wraps
         // within 4 words.
         EXPECT_EQ(memory[3], s_fOVmin);
     }},
    {"DlyMiniWithoutMemoryOutputsSilence",
     [] {
         DlyMini d(nullptr, 0);
         const std::vector<float> in{0.5f};
         std::vector<float> o{7.0f};
         d.Process(in.data(), o.data(), o.data(), o.data(), 1);
         EXPECT_EQ(o[0], 0.0f);
         std::vector<float> memory(12, 0.0f);
         DlyMini odd(memory.data(), 12);  // used as 8
         // The length is cut to a power of two so that addresses can wrap with a bit mask: 12
         // becomes 8, mask 7.
         EXPECT_EQ(odd.mask, 7u);
     }},
    {"CountsOfZeroOrLessChangeNothing",
     [] {
         IirD1M iir;
         iir.SetA0(1.0f);
         Dcf2M svf;
         svf.SetK(0.5f);
         std::vector<float> memory(4, 0.0f);
         DlyMini d(memory.data(), 4);
         const float in[1] = {1.0f};
         float out[1] = {7.0f};
         for (const int32_t n : {0, -1}) {
             iir.Process1(in, out, n);
             iir.Process2(in, out, n);
             svf.ProcessTkm(in, out, n);
             d.Process(in, out, out, out, n);
         }
         EXPECT_EQ(out[0], 7.0f);
         EXPECT_EQ(iir.x1, 0.0f);
         // SetK stores only the target and k moves while processing, so 0 proves that no glide
         // step ran.
         EXPECT_EQ(svf.k, 0.0f);
         EXPECT_EQ(d.position, 0u);
     }},
};

class PrimitiveTest : public ::testing::TestWithParam<PrimitiveCase> {};

TEST_P(PrimitiveTest, BehavesAsDefined) {
    GetParam().check();
}

INSTANTIATE_TEST_SUITE_P(Primitives, PrimitiveTest, ::testing::ValuesIn(kPrimitives),
                         [](const auto& param_info) { return std::string(param_info.param.name); });

/** The steady amplitude of a section fed a constant (or an alternating) sequence of 0.25. */
float SteadyGain(IirD1M f, bool alternating) {
    // The section is passed by value, so each call starts from the caller's untouched state. The
    // run must be long enough for the transient to die out, as only the last sample is measured.
    constexpr int32_t kSamples = 4096;
    std::vector<float> in(kSamples);
    for (int32_t i = 0; i < kSamples; ++i) {
        // Flipping the sign every sample gives a tone at half the sample rate; the constant input
        // measures the gain at DC.
        in[static_cast<size_t>(i)] = alternating && (i % 2 != 0) ? -0.25f : 0.25f;
    }
    std::vector<float> out(kSamples);
    f.Process2(in.data(), out.data(), kSamples);
    return std::fabs(out.back()) / 0.25f;
}

TEST(IirD1M, DesignedSectionsPassDcAndHalfTheRateAsScipysFreqzSays) {
    const auto& file = filter_designs::Load();
    ASSERT_TRUE(file.loaded);
    for (const auto& r : file.responses) {
        int16_t words[5];
        up_SetIIR(r.rate, 2, r.shift, r.shift, r.kind, r.freq, r.gain, r.quality, words);
        // Undoes the word scaling: at shift 1 the factor is 2 / 32768, so 16384 gives 1.0.
        const float scale = static_cast<float>(1 << r.shift) / 32768.0f;
        IirD1M f;
        // The section runs on the file's words, not on those just computed, so a design error
        // cannot disturb the gain checks.
        f.SetA0(static_cast<float>(r.words[0]) * scale);
        f.SetA1(static_cast<float>(r.words[1]) * scale);
        f.SetA2(static_cast<float>(r.words[2]) * scale);
        f.SetB1(static_cast<float>(r.words[3]) * scale);
        f.SetB2(static_cast<float>(r.words[4]) * scale);
        const std::string what = "kind " + std::to_string(r.kind) + " rate " + std::to_string(r.rate);
        for (size_t i = 0; i < 5; ++i) {
            // One unit of difference is allowed for rounding in the last place of the word.
            EXPECT_LE(std::abs(words[i] - r.words[i]), 1) << what << " word " << i;
        }
        // The tolerance is relative above unity gain and absolute below: a gain of 4 may be off by
        // 0.004, a gain of 0.1 by 0.001.
        EXPECT_NEAR(SteadyGain(f, false), r.dcGain, 1e-3 * std::max(1.0, r.dcGain)) << what;
        EXPECT_NEAR(SteadyGain(f, true), r.nyquistGain, 1e-3) << what;
    }
}

TEST(IirD2M, SharesItsStateBetweenPolesAndZeros) {
    // w = x + 0.5·w1; y = w + w1: one pole at 0.5 and a zero at -1.
    IirD2M f;
    f.SetA0(1.0f);
    f.SetA1(1.0f);
    f.SetA3(0.5f);
    const std::vector<float> in{1.0f, 0.0f, 0.0f};
    std::vector<float> out(3);
    f.Process2(in.data(), out.data(), 3);
    // The impulse leaves w = 1, 0.5, 0.25, and each output adds the previous w: 1 + 0, 0.5 + 1,
    // 0.25 + 0.5.
    EXPECT_EQ(out, (std::vector<float>{1.0f, 1.5f, 0.75f}));
}

}  // namespace
