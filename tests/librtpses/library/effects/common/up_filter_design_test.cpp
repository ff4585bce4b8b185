/*
 * Checks filter design in two stages: float coefficients from up_DesignIIR, and the 16-bit words
 * that up_SetIIR and up_SetFIR make of them under a scaling shift. Reference rows loaded from a
 * data file are compared kind by kind with both stages, using an expected word computed here in
 * double. Tables of literal words then pin down the edge cases, such as saturation, silent kinds
 * and shifts out of range. The remaining tests cover index clamping, the choice of tangent table
 * by rate, and landmark entries of the lookup tables.
 */
#include <up_filter_design.h>

#include <filter_design_rows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <string>

namespace {

using filter_designs::Design;

// The array is filled with 12345 first, so a word that the call leaves unwritten does not pass for
// a zero.
std::array<int16_t, 5> SetIIR(uint32_t rate, int order, int shiftA, int shiftB, int kind, int freq, int gain,
                              int quality) {
    std::array<int16_t, 5> out{};
    out.fill(12345);
    up_SetIIR(rate, order, shiftA, shiftB, kind, freq, gain, quality, out.data());
    return out;
}

std::array<int16_t, 2> SetFIR(int shift, int kind, int position, int gain) {
    std::array<int16_t, 2> out{12345, 12345};
    up_SetFIR(shift, kind, position, gain, out.data());
    return out;
}

// The word that stands for 1.0: 32768 at shift 0, 8192 at shift 2, 2048 at shift 4. Outside 0 to 4
// it is 0, which makes every expected word 0 as well.
double Scale(int shift) {
    return shift >= 0 && shift <= 4 ? 32768.0 / (1 << shift) : 0.0;
}

/** round(c × scale) half away from zero, held to 16 bits. */
int ExpectedWord(double c, int shift) {
    const double v = c * Scale(shift);
    // Adding a half with the sign of v before truncating rounds both signs alike: 2.5 gives 3 and
    // -2.5 gives -3.
    const double r = std::trunc(v + std::copysign(0.5, v));
    return static_cast<int>(std::clamp(r, -32768.0, 32767.0));
}

// True only when the word stays clear of the 16-bit limits. A coefficient of 1.0 at shift 0 scales
// to 32768 and does not fit; a saturated word carries an error far from rounding, so the error
// sums are checked only where all words fit.
bool FitsWord(double c, int shift) {
    return std::fabs(c * Scale(shift)) < 32767.0;
}

std::string Describe(const Design& d) {
    return "kind " + std::to_string(d.kind) + " rate " + std::to_string(d.rate) + " freq " +
           std::to_string(d.freq) + " gain " + std::to_string(d.gain) + " q " + std::to_string(d.quality);
}

class DesignByKind : public ::testing::TestWithParam<int> {};

TEST_P(DesignByKind, AgreesWithScipysBilinearDesignInFloatsAndWords) {
    const int kind = GetParam();
    const auto& file = filter_designs::Load();
    ASSERT_TRUE(file.loaded) << "tests/data/effects/filter_designs.txt";
    // Kinds 0 to 3 are also checked in the order-1 layout, the others in the order-3 layout.
    const bool firstOrder = kind <= 3;
    int rows = 0;
    int failures = 0;
    for (const Design& d : file.designs) {
        // Once more than ten mismatches are logged, the remaining rows are skipped to keep a
        // broken kind from flooding the output.
        if (d.kind != kind || failures > 10) {
            continue;
        }
        ++rows;
        const std::array<float, 5> ours = up_DesignIIR(d.rate, d.kind, d.freq, d.gain, d.quality);
        for (size_t i = 0; i < 5; ++i) {
            // Absolute up to a magnitude of 1 and relative above it: a coefficient of 2.5 may
            // differ by 2.5e-5.
            const double tolerance = 1e-5 * std::max(1.0, std::fabs(d.coefficients[i]));
            if (std::fabs(ours[i] - d.coefficients[i]) > tolerance) {
                ADD_FAILURE() << Describe(d) << " coefficient " << i << ": " << ours[i] << " against "
                              << d.coefficients[i];
                ++failures;
            }
        }
        // The pair {1, 2} shows that the first three words follow shiftA and the last two shiftB;
        // with equal shifts a mix-up would go unseen.
        for (const auto& [shiftA, shiftB] : {std::pair{0, 0}, {1, 1}, {2, 2}, {4, 4}, {1, 2}}) {
            const auto words = SetIIR(d.rate, 2, shiftA, shiftB, d.kind, d.freq, d.gain, d.quality);
            bool fits = true;
            for (size_t i = 0; i < 5; ++i) {
                const int shift = i < 3 ? shiftA : shiftB;
                fits = fits && FitsWord(d.coefficients[i], shift);
                // One unit of leeway, because a word may take up the rounding error of others in
                // its group and so differ from its own nearest value.
                if (std::abs(words[i] - ExpectedWord(d.coefficients[i], shift)) > 1) {
                    ADD_FAILURE() << Describe(d) << " shifts " << shiftA << "/" << shiftB << " word " << i
                                  << ": " << words[i] << " against "
                                  << ExpectedWord(d.coefficients[i], shift);
                    ++failures;
                }
            }
            if (fits) {
                // Each group's rounding errors, against our own float design, sum to at most half a unit.
                double numerator = 0.0;
                // Rounding three words independently could leave a total error of 1.5 units. The
                // half-unit bound therefore requires that the error of one word is made up in
                // another, which keeps the coefficient sum, and with it the gain at 0 Hz, close to
                // the float design.
                for (size_t i = 0; i < 3; ++i) {
                    numerator += words[i] - static_cast<double>(ours[i]) * Scale(shiftA);
                }
                const double denominator = words[3] - static_cast<double>(ours[3]) * Scale(shiftB) +
                                           words[4] - static_cast<double>(ours[4]) * Scale(shiftB);
                EXPECT_LE(std::fabs(numerator), 0.5 + 1e-6) << Describe(d);
                EXPECT_LE(std::fabs(denominator), 0.5 + 1e-6) << Describe(d);
            }
            if (firstOrder) {
                // Order 1 packs two numerator words, then one feedback word, then two zeros, so
                // word 2 is compared with design coefficient 3. The numerator error is now shared
                // by two words instead of three, hence the separate sum check below.
                const auto order1 = SetIIR(d.rate, 1, shiftA, shiftB, d.kind, d.freq, d.gain, d.quality);
                EXPECT_LE(std::abs(order1[2] - ExpectedWord(d.coefficients[3], shiftB)), 1) << Describe(d);
                EXPECT_EQ(order1[3], 0);
                EXPECT_EQ(order1[4], 0);
                EXPECT_LE(std::abs(order1[0] - ExpectedWord(d.coefficients[0], shiftA)), 1) << Describe(d);
                EXPECT_LE(std::abs(order1[1] - ExpectedWord(d.coefficients[1], shiftA)), 1) << Describe(d);
                if (fits) {
                    const double errors = order1[0] - static_cast<double>(ours[0]) * Scale(shiftA) +
                                          order1[1] - static_cast<double>(ours[1]) * Scale(shiftA);
                    EXPECT_LE(std::fabs(errors), 0.5 + 1e-6) << Describe(d);
                }
            } else {
                // Order 3 leaves out the middle numerator word and moves the rest up; the words
                // kept must equal those of order 2 exactly.
                const auto four = SetIIR(d.rate, 3, shiftA, shiftB, d.kind, d.freq, d.gain, d.quality);
                EXPECT_EQ(four, (std::array<int16_t, 5>{words[0], words[2], words[3], words[4], 0}))
                    << Describe(d);
            }
        }
    }
    // Without this, a kind with no rows in the data file would pass untested.
    EXPECT_GT(rows, 0);
}

// The upper end is exclusive: kinds 0 to 11 run here, while kind 12 appears among the literal
// words as a silent one.
INSTANTIATE_TEST_SUITE_P(Kinds, DesignByKind, ::testing::Range(0, 12),
                         [](const auto& param_info) { return "Kind" + std::to_string(param_info.param); });

struct WordsCase {
    const char* name;
    uint32_t rate;
    int order, shiftA, shiftB, kind, freq, gain, quality;
    std::array<int16_t, 5> words;
};

// Gain index 64 is 0 dB and 88 is +24 dB. At shift 1 a word of 16384 means 1.0, so {0, 0, 16384,
// 0, 0} in order 1 is a feedback of exactly 1 with no input: the output repeats itself.
const WordsCase kWords[] = {
    // A zero cutoff: the low-pass holds its last output, the high-pass passes everything at its gain.
    {"LowPassAtIndex61HoldsItsOutput", 48000, 1, 1, 1, 0, 61, 64, 0, {0, 0, 16384, 0, 0}},
    {"LowPassAtIndex63AtShift2", 44100, 1, 2, 2, 0, 63, 64, 0, {0, 0, 8192, 0, 0}},
    {"HighPassAtIndex62PassesAtGain", 32000, 1, 1, 1, 1, 62, 64, 0, {16384, -16384, 16384, 0, 0}},
    {"ShiftFiveAndAboveGiveZeroWords", 48000, 2, 5, 9, 9, 30, 64, 10, {0, 0, 0, 0, 0}},
    {"ShiftFiveSilencesItsGroupOnly", 48000, 2, 5, 1, 9, 30, 64, 10, {0, 0, 0, 31365, -15088}},
    {"ANegativeShiftGivesZeroWords", 48000, 1, -1, -3, 0, 30, 64, 0, {0, 0, 0, 0, 0}},
    {"KindTwelveAndAboveAreSilent", 48000, 2, 1, 1, 12, 30, 70, 10, {0, 0, 0, 0, 0}},
    // Mended: +24 dB at shift 0 is 519 000 units; it saturates instead of keeping its low 16 bits.
    {"AnOverlargeWordSaturatesUpward", 48000, 2, 0, 0, 11, 0, 88, 0, {32767, 0, 0, 0, 0}},
    {"AnOverlargeWordSaturatesDownward", 48000, 1, 0, 1, 1, 61, 88, 0, {32767, -32768, 16384, 0, 0}},
};

class DesignWords : public ::testing::TestWithParam<WordsCase> {};

TEST_P(DesignWords, GiveTheWordsOfTheirDefinition) {
    const WordsCase& c = GetParam();
    EXPECT_EQ(SetIIR(c.rate, c.order, c.shiftA, c.shiftB, c.kind, c.freq, c.gain, c.quality), c.words);
}

INSTANTIATE_TEST_SUITE_P(Words, DesignWords, ::testing::ValuesIn(kWords),
                         [](const auto& param_info) { return std::string(param_info.param.name); });

TEST(DesignSpecialCases, ShiftsScaleFrom32768DownTo2048) {
    // A plain gain of 0 dB is exactly 1.0: its word is the scale itself.
    const int scales[] = {32767, 16384, 8192, 4096, 2048};
    for (int shift = 0; shift <= 4; ++shift) {
        // At shift 0 the scale of 32768 is one more than an int16_t holds, so 1.0 becomes 32767.
        EXPECT_EQ(SetIIR(48000, 2, shift, shift, 11, 0, 64, 0)[0], scales[shift]) << shift;
    }
}

TEST(DesignSpecialCases, QualityZeroAndOneAreBothUnity) {
    for (const int kind : {4, 5, 8, 9, 10}) {
        for (const int freq : {10, 40, 58}) {
            EXPECT_EQ(up_DesignIIR(48000, kind, freq, 70, 0), up_DesignIIR(48000, kind, freq, 70, 1)) << kind;
            // Negative qualities join the same case, so none of them reaches the design as a
            // negative factor.
            EXPECT_EQ(up_DesignIIR(48000, kind, freq, 70, 1), up_DesignIIR(48000, kind, freq, 70, -4))
                << kind;
        }
    }
}

TEST(DesignSpecialCases, PeakingAtZeroDecibelsIsFlat) {
    for (const int freq : {0, 25, 50, 60}) {
        const auto c = up_DesignIIR(44100, 10, freq, 64, 10);
        // Feedback coefficients are stored with the sign of an added term. With b0 = 1 and the
        // other numerator terms equal to the negated feedback, numerator and denominator are the
        // same polynomial and cancel to a gain of 1.
        EXPECT_EQ(c[0], 1.0f);
        EXPECT_EQ(c[1], -c[3]);
        EXPECT_EQ(c[2], -c[4]);
    }
}

// Gain is held to 40..88 and the frequency index to 0..63, so a caller's stray index picks the
// nearest end instead of reading outside a table. Kind 12 is included although its design is
// silent.
TEST(DesignSpecialCases, OutOfRangeIndexesAreClampedForEveryKind) {
    for (int kind = 0; kind <= 12; ++kind) {
        for (const uint32_t rate : {11025u, 48000u}) {
            EXPECT_EQ(up_DesignIIR(rate, kind, 30, 12, 10), up_DesignIIR(rate, kind, 30, 40, 10)) << kind;
            EXPECT_EQ(up_DesignIIR(rate, kind, 30, 200, 10), up_DesignIIR(rate, kind, 30, 88, 10)) << kind;
            EXPECT_EQ(up_DesignIIR(rate, kind, 64, 70, 10), up_DesignIIR(rate, kind, 63, 70, 10)) << kind;
            EXPECT_EQ(up_DesignIIR(rate, kind, 100000, 70, 10), up_DesignIIR(rate, kind, 63, 70, 10)) << kind;
            EXPECT_EQ(up_DesignIIR(rate, kind, -7, 70, 10), up_DesignIIR(rate, kind, 0, 70, 10)) << kind;
        }
    }
    for (int kind = 0; kind <= 3; ++kind) {
        EXPECT_EQ(SetFIR(1, kind, 3, -100), SetFIR(1, kind, 3, 40)) << kind;
        EXPECT_EQ(SetFIR(1, kind, 3, 1000), SetFIR(1, kind, 3, 88)) << kind;
    }
}

struct RateClassCase {
    uint32_t rate;
    const std::array<float, 64>* table;
};

// Each class includes its upper bound: 11025 still uses its own table and 11026 the next one. Rate
// 0 falls into the lowest class and 192000 into the highest. Addresses are compared, so the
// function has to return the table itself, not a copy.
TEST(DesignSpecialCases, RatesSelectTheirTangentClass) {
    const RateClassCase cases[] = {
        {0, &up_tTanFc11025},     {11025, &up_tTanFc11025},  {11026, &up_tTanFc22050},
        {22050, &up_tTanFc22050}, {22051, &up_tTanFc25000},  {25000, &up_tTanFc25000},
        {25001, &up_tTanFc32000}, {32000, &up_tTanFc32000},  {32001, &up_tTanFc44100},
        {44100, &up_tTanFc44100}, {44101, &up_tTanFc48000},  {48000, &up_tTanFc48000},
        {48001, &up_tTanFc50000}, {192000, &up_tTanFc50000},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(&up_TanTableForRate(c.rate), c.table) << c.rate;
    }
    // The designs follow: the first rate of a class designs as the class's own rate.
    EXPECT_EQ(SetIIR(22051, 2, 1, 1, 4, 50, 64, 7), SetIIR(25000, 2, 1, 1, 4, 50, 64, 7));
    // One hertz apart, but on either side of a class bound, so the words differ.
    EXPECT_NE(SetIIR(22050, 2, 1, 1, 4, 50, 64, 7), SetIIR(22051, 2, 1, 1, 4, 50, 64, 7));
}

// The gain indexes 40 to 88 need 49 entries, 0 to 48, with 0 dB at 24 and 1 dB per step: entry 25
// is 10^(1/20) ≈ 1.122. Entries 0 and 48 are -24 and +24 dB, whose product is 1. The three entries
// after them are zero and lie beyond the clamped range.
TEST(DesignSpecialCases, TablesHoldTheirLandmarks) {
    EXPECT_EQ(up_tPowFil[24], 1.0f);
    EXPECT_FLOAT_EQ(up_tPowFil[25], 1.122018f);
    EXPECT_FLOAT_EQ(up_tPowFil[0] * up_tPowFil[48], 1.0f);
    EXPECT_FLOAT_EQ(up_tSqrtFil[48] * up_tSqrtFil[48], up_tPowFil[48]);
    for (size_t i = 49; i < 52; ++i) {
        EXPECT_EQ(up_tPowFil[i], 0.0f);
        EXPECT_EQ(up_tSqrtFil[i], 0.0f);
    }
    // The 8.0 limit near half the rate, and the three empty entries.
    EXPECT_EQ(up_tTanFc11025[49], 8.0f);  // 5600 Hz
    // The tangent of π × frequency / rate grows without bound towards half the rate and turns
    // negative past it, which 8.0 prevents. For 11025 Hz, 5000 Hz still gives about 6.8, while
    // 5600 Hz is already above the half of 5512.5.
    EXPECT_LT(up_tTanFc11025[48], 8.0f);  // 5000 Hz
    EXPECT_EQ(up_tTanFc22050[55], 8.0f);  // 11000 Hz
    EXPECT_EQ(up_tTanFc25000[56], 8.0f);  // 12000 Hz
    EXPECT_EQ(up_tTanFc32000[58], 8.0f);  // 16000 Hz
    EXPECT_LT(up_tTanFc50000[60], 8.0f);
    for (const auto* table : {&up_tTanFc11025, &up_tTanFc48000, &up_tTanFc50000}) {
        // A zero tangent is a zero cutoff, the case behind the literal words for frequency indexes
        // 61 to 63.
        EXPECT_EQ((*table)[61], 0.0f);
        EXPECT_EQ((*table)[63], 0.0f);
    }
}

struct FirCase {
    const char* name;
    int shift, kind, position, gain;
    std::array<int16_t, 2> words;
};

// At shift 1 the scale is 16384, so position 1 at 0 dB gives two taps of one half, 8192 each; kind
// 1 negates the second. For kind 2, gain 70 is +6 dB, and 1.99526 × 8192 rounds to 16345 at shift
// 2.
const FirCase kFir[] = {
    // Position 10 puts the whole gain on the first tap; at shift 0 it stays a word below 1.0.
    {"KindZeroAtShiftZeroStaysBelowOne", 0, 0, 10, 64, {32767, 0}},
    {"KindZeroAtShiftZeroLimitsAGainTooUsed", 0, 0, 10, 88, {32767, -0}},
    {"KindZeroSplitsByPosition", 1, 0, 1, 64, {8192, 8192}},
    {"KindOneIsTheDifference", 1, 1, 1, 64, {8192, -8192}},
    {"KindTwoIsTheGainAlone", 2, 2, 4, 70, {16345, 0}},
    {"OtherKindsAreSilent", 1, 5, 4, 70, {0, 0}},
    {"ShiftFiveIsSilent", 5, 2, 4, 70, {0, 0}},
    {"AnOverlargeTapSaturates", 0, 2, 0, 88, {32767, 0}},
};

class FirWords : public ::testing::TestWithParam<FirCase> {};

TEST_P(FirWords, GiveTheWordsOfTheirDefinition) {
    const FirCase& c = GetParam();
    EXPECT_EQ(SetFIR(c.shift, c.kind, c.position, c.gain), c.words);
}

INSTANTIATE_TEST_SUITE_P(Fir, FirWords, ::testing::ValuesIn(kFir),
                         [](const auto& param_info) { return std::string(param_info.param.name); });

}  // namespace
