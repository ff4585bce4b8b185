/*
 * Checks the filter design functions through relations between coefficients, and the two apply
 * functions by running integer samples through them. Design tests get a section from a shared
 * helper and judge it by its symmetry or by its gain at DC and at half the sample rate, so no
 * table of expected coefficients is needed. Apply tests look at the output and, in places, at the
 * memory left in the section, which the caller owns and which carries the filter state from sample
 * to sample.
 */
#include "iir.h"

#include <cmath>
#include <cstring>
#include <vector>

#include <gtest/gtest.h>

namespace {

// A return of 0 is expected even for an unknown type or an unusable frequency: such a design still
// succeeds and leaves an identity section. A failed check here does not stop the calling test.
IIR_SECTION design(unsigned int type, float q, float f, float gain_db, double fs) {
    IIR_SECTION s{};
    s.flt_state[0] = 5.0f;  // must be cleared by the design
    EXPECT_EQ(iirCalCoefFS(type, &s, q, f, gain_db, fs), 0);
    return s;
}

// H(z) at z = 1, where each delay becomes a factor of one. Coefficients 3 and 4 are stored with
// the sign they have when added to the output, hence the minus signs in the denominator.
double dc_gain(const IIR_SECTION& s) {
    return (s.coef[0] + s.coef[1] + s.coef[2]) / (1.0 - s.coef[3] - s.coef[4]);
}

// H(z) at z = -1.
double nyquist_gain(const IIR_SECTION& s) {
    return (s.coef[0] - s.coef[1] + s.coef[2]) / (1.0 + s.coef[3] - s.coef[4]);
}

bool is_identity(const IIR_SECTION& s) {
    return s.coef[0] == 1.0f && s.coef[1] == 0.0f && s.coef[2] == 0.0f && s.coef[3] == 0.0f &&
           s.coef[4] == 0.0f;
}

TEST(IirDesign, ConverterLowPassIsButterworthWithUnityDcGain) {
    const IIR_SECTION s = design(IIR_TYPE_LOWPASS2, 0.1f, 19845.0f, 0.0f, 48000.0);
    // With c1 = 2 c0 and c2 = c0 the numerator has a double zero at z = -1: c0 - 2 c0 + c0 = 0, so
    // nothing passes at half the sample rate.
    EXPECT_EQ(s.coef[0], s.coef[2]);
    EXPECT_EQ(s.coef[1], 2.0f * s.coef[0]);
    EXPECT_NEAR(dc_gain(s), 1.0, 1e-5);
    EXPECT_EQ(s.flt_state[0], 0.0f);
    EXPECT_EQ(s.flt_state[1], 0.0f);
}

struct IdentityCase {
    const char* name;
    unsigned int type;
    float f;
    float gain_db;
};

class IirIdentity : public ::testing::TestWithParam<IdentityCase> {};

TEST_P(IirIdentity, InvalidDesignGivesIdentitySection) {
    const IdentityCase& c = GetParam();
    EXPECT_TRUE(is_identity(design(c.type, 0.7f, c.f, c.gain_db, 48000.0))) << c.name;
}

// The test designs each row with a valid Q of 0.7 at 48000 Hz, so only the row's own values can
// cause the identity. 24000.01f is still above 24000 after rounding to float.
const IdentityCase kIdentityCases[] = {
    {"lowpass_negative_gain", IIR_TYPE_LOWPASS2, 1000.0f, -1.0f},
    {"peaking_zero_gain", IIR_TYPE_PEAKING, 1000.0f, 0.0f},
    {"zero_frequency", IIR_TYPE_LOWPASS2, 0.0f, 0.0f},
    {"above_nyquist", IIR_TYPE_LOWPASS2, 24000.01f, 0.0f},
    {"unknown_type", 13, 1000.0f, 3.0f},
    {"type_zero", 0, 1000.0f, 3.0f},
};

INSTANTIATE_TEST_SUITE_P(Cases, IirIdentity, ::testing::ValuesIn(kIdentityCases),
                         [](const auto& param_info) { return std::string(param_info.param.name); });

TEST(IirDesign, BandPassAndNotchFollowTheGainSign) {
    // For this type the sign of the gain picks the filter: 0 dB gives the band pass, whose
    // numerator c0, 0, -c0 cancels at DC, and a negative gain gives the notch, which leaves DC at
    // unity.
    const IIR_SECTION bp = design(IIR_TYPE_BANDPASS_NOTCH, 2.0f, 1000.0f, 0.0f, 44100.0);
    EXPECT_EQ(bp.coef[1], 0.0f);
    EXPECT_EQ(bp.coef[2], -bp.coef[0]);
    const IIR_SECTION notch = design(IIR_TYPE_BANDPASS_NOTCH, 2.0f, 1000.0f, -1.0f, 44100.0);
    EXPECT_EQ(notch.coef[0], notch.coef[2]);
    EXPECT_NEAR(dc_gain(notch), 1.0, 1e-5);
}

TEST(IirDesign, ShelvesReachTheirGainAtDcAndUnityAtTheOtherEnd) {
    // 6 dB as an amplitude factor, about 1.995; the -6 dB cut must give the inverse, about 0.501.
    const double v = std::pow(10.0, 6.0 / 20.0);
    const IIR_SECTION boost = design(IIR_TYPE_LOW_SHELF1, 1.0f, 500.0f, 6.0f, 44100.0);
    EXPECT_NEAR(dc_gain(boost), v, 1e-4);
    EXPECT_NEAR(nyquist_gain(boost), 1.0, 1e-4);
    const IIR_SECTION cut = design(IIR_TYPE_LOW_SHELF1, 1.0f, 500.0f, -6.0f, 44100.0);
    EXPECT_NEAR(dc_gain(cut), 1.0 / v, 1e-4);
    // The second-order shelf is the first-order one at half the gain, applied twice.
    const IIR_SECTION boost2 = design(IIR_TYPE_LOW_SHELF2, 1.0f, 500.0f, 6.0f, 44100.0);
    // Each of the two passes adds 3 dB, a factor of about 1.4125, and 1.4125 squared is again
    // 1.995.
    EXPECT_NEAR(dc_gain(boost2), v, 1e-3);
    const IIR_SECTION high = design(IIR_TYPE_HIGH_SHELF1, 1.0f, 5000.0f, 6.0f, 44100.0);
    EXPECT_NEAR(dc_gain(high), 1.0, 1e-4);
    EXPECT_NEAR(nyquist_gain(high), v, 1e-3);
}

TEST(IirDesign, MissingRecordOrNonPositiveQIsRefused) {
    IIR_SECTION s{};
    // The nonzero fill lets the memcmp below show that a refused call leaves both coefficients and
    // filter memory as they were.
    std::memset(&s, 0x5A, sizeof(s));
    IIR_SECTION before = s;
    EXPECT_EQ(iirCalCoefFS(IIR_TYPE_LOWPASS2, &s, 0.0f, 1000.0f, 0.0f, 48000.0), 1);
    EXPECT_EQ(iirCalCoefFS(IIR_TYPE_LOWPASS2, &s, -1.0f, 1000.0f, 0.0f, 48000.0), 1);
    EXPECT_EQ(std::memcmp(&s, &before, sizeof(s)), 0);
    EXPECT_EQ(iirCalCoefFS(IIR_TYPE_LOWPASS2, nullptr, 1.0f, 1000.0f, 0.0f, 48000.0), 1);
    EXPECT_EQ(iirCalCoef2(nullptr, &s), 1);
}

TEST(IirDesign, ShortcutsDesignAt44100) {
    IIR_SECTION a{};
    IIR_SECTION b{};
    IIR_SECTION c{};
    ASSERT_EQ(iirCalCoefFS(IIR_TYPE_PEAKING, &a, 1.5f, 2000.0f, 4.0f, 44100.0), 0);
    ASSERT_EQ(iirCalCoef(IIR_TYPE_PEAKING, &b, 1.5f, 2000.0f, 4.0f), 0);
    const IIR_PARAM p{1.5f, 2000.0f, 4.0f, IIR_TYPE_PEAKING};
    ASSERT_EQ(iirCalCoef2(&p, &c), 0);
    // Compared bit for bit, so all three entry points must do the same arithmetic at 44100 Hz, not
    // merely come close.
    EXPECT_EQ(std::memcmp(&a, &b, sizeof(a)), 0);
    EXPECT_EQ(std::memcmp(&a, &c, sizeof(a)), 0);
}

TEST(IirApply, IdentityPassesSamplesAndEmptyRunKeepsMemory) {
    IIR_SECTION s = design(13, 1.0f, 1000.0f, 0.0f, 48000.0);
    std::vector<int> in = {1, -2, 300000, -16777216, 16777215};  // exact in float
    std::vector<int> out(in.size());
    iir2Apply(in.data(), &s, out.data(), static_cast<int>(in.size()));
    EXPECT_EQ(out, in);

    IIR_SECTION lp = design(IIR_TYPE_LOWPASS2, 1.0f, 1000.0f, 0.0f, 48000.0);
    iir2Apply(in.data(), &lp, out.data(), 3);
    // Three samples have gone through, so the memory is in use when the zero-length run has to
    // leave it alone.
    const float s1 = lp.flt_state[0];
    const float s2 = lp.flt_state[1];
    iir2Apply(in.data(), &lp, out.data(), 0);
    EXPECT_EQ(lp.flt_state[0], s1);
    EXPECT_EQ(lp.flt_state[1], s2);
}

TEST(IirApply, LowPassSettlesOnDcInPlace) {
    IIR_SECTION s = design(IIR_TYPE_LOWPASS2, 1.0f, 1000.0f, 0.0f, 48000.0);
    // 4800 samples are 100 ms at 48 kHz, long enough for the start from cleared memory to die
    // away; the last sample may be off by 0.01 %.
    std::vector<int> buf(4800, 1000000);
    iir2Apply(buf.data(), &s, buf.data(), static_cast<int>(buf.size()));  // in place
    EXPECT_NEAR(buf.back(), 1000000, 100);
}

TEST(IirApply, FixedPointSectionScalesAndShifts) {
    // c0 = 0.25 of 2^32, shift 2: the output equals the input for multiples of 4.
    IIR1_SECTION s{0x40000000, 0, 0, 0, 2};
    const int in[] = {400, -800, 4096};
    int out[3] = {};
    iir1Apply(in, &s, out, 3);
    EXPECT_EQ(out[0], 400);
    EXPECT_EQ(out[1], -800);
    EXPECT_EQ(out[2], 4096);
    // With a feedback coefficient the memory carries over between calls.
    IIR1_SECTION fb{0x40000000, 0, 0x40000000, 0, 0};
    const int impulse[] = {4000, 0};
    int y[2] = {};
    // The first output is 4000 x 0.25 = 1000 and leaves 1000 x 0.25 = 250 in the memory, which is
    // the whole second output as its input is 0.
    iir1Apply(impulse, &fb, y, 2);
    EXPECT_EQ(y[0], 1000);
    EXPECT_EQ(y[1], 250);
    // 250 x 0.25 = 62.5, kept as the integer 62.
    EXPECT_EQ(fb.s, 62);
}

}  // namespace
