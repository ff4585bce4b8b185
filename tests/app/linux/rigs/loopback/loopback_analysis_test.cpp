// The tone measurements the loopback checks rely on, against synthetic signals of known content.

#include "wav_analysis.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <numbers>
#include <string>
#include <vector>

#include <stdlib.h>

namespace veltrano_test {
namespace {

// Keeps the left channel of interleaved stereo by taking every second sample, because the
// measurements below work on one channel.
std::vector<double> mono(const std::vector<double>& stereo) {
    std::vector<double> left;
    for (size_t i = 0; i < stereo.size(); i += 2) {
        left.push_back(stereo[i]);
    }
    return left;
}

struct NoiseCase {
    const char* name;
    double rate;
    double amplitude;
    double noise_rms;
    friend void PrintTo(const NoiseCase& c, std::ostream* os) { *os << c.name; }
};

class LoopbackAnalysisNoise : public ::testing::TestWithParam<NoiseCase> {};

// Tone power a^2/2 against noise power rms^2 gives the expected ratio; the fit must find it.
TEST_P(LoopbackAnalysisNoise, MeasuresTheToneToRestRatio) {
    const NoiseCase& c = GetParam();
    const std::vector<double> x = mono(stereoTone(1000.0, c.amplitude, c.rate, 2.0, c.noise_rms, 7));
    const ToneFit fit = fitTone(x, c.rate, 1000.0);
    // For amplitude 0.25 and noise 0.25 / sqrt(2) / 10, the tone power is 0.03125 and the noise
    // power 0.0003125: a ratio of 100, or 20 dB.
    const double expected = 10.0 * std::log10(c.amplitude * c.amplitude / 2.0 / (c.noise_rms * c.noise_rms));
    EXPECT_NEAR(fit.tone_to_rest_db(), expected, 0.5);
    // The noise part of the tolerance shrinks with the square root of the sample count, as the
    // error of a fitted amplitude does. Two seconds at 48000 Hz are 96000 samples, so the 1 % term
    // dominates in the 40 dB case.
    EXPECT_NEAR(fit.amplitude, c.amplitude, 0.01 * c.amplitude + 3 * c.noise_rms / std::sqrt(x.size()));
}

INSTANTIATE_TEST_SUITE_P(Cases, LoopbackAnalysisNoise,
                         ::testing::Values(NoiseCase{"at48k_40dB", 48000, 0.5, 0.5 / std::sqrt(2.0) / 100.0},
                                           NoiseCase{"at48k_20dB", 48000, 0.25, 0.25 / std::sqrt(2.0) / 10.0},
                                           NoiseCase{"at44k_60dB", 44100, 0.5,
                                                     0.5 / std::sqrt(2.0) / 1000.0}),
                         [](const ::testing::TestParamInfo<NoiseCase>& test) { return test.param.name; });

TEST(LoopbackAnalysis, CountsASecondToneAndAnOffsetAsRest) {
    std::vector<double> x = mono(stereoTone(1000.0, 0.5, 48000, 1.0));
    // A tenth of the amplitude is a hundredth of the power, hence 20 dB. Both tones complete whole
    // cycles in the one second, so the second does not leak into the fit of the first.
    const std::vector<double> other = mono(stereoTone(1500.0, 0.05, 48000, 1.0));
    for (size_t i = 0; i < x.size(); ++i) {
        x[i] += other[i];
    }
    EXPECT_NEAR(fitTone(x, 48000, 1000.0).tone_to_rest_db(), 20.0, 0.2);
    std::vector<double> offset = mono(stereoTone(1000.0, 0.5, 48000, 1.0));
    for (double& v : offset) {
        v += 0.05 / std::sqrt(2.0);  // offset power 1/100 of the tone's
    }
    EXPECT_NEAR(fitTone(offset, 48000, 1000.0).tone_to_rest_db(), 20.0, 0.2);
}

TEST(LoopbackAnalysis, BlocksSeparateAPhaseJumpFromTheToneAroundIt) {
    // Half a second of tone, then the same tone a quarter period later: one jump in the middle.
    std::vector<double> x = mono(stereoTone(1000.0, 0.5, 48000, 1.0));
    // A 1 kHz period is 48 samples, so a quarter is 12. The signal is made 12 samples longer
    // because the copy below reads that far past the first second.
    const std::vector<double> shifted = mono(stereoTone(1000.0, 0.5, 48000, 1.0 + 12.0 / 48000));
    std::copy(shifted.begin() + 24000 + 12, shifted.begin() + 48000 + 12, x.begin() + 24000);
    // One sine cannot follow both halves: the best fit for two phases a quarter period apart has
    // half the total power, which puts tone and rest about level, near 0 dB.
    EXPECT_LT(fitTone(x, 48000, 1000.0).tone_to_rest_db(), 10.0);
    // Each block is 4800 samples and is judged by itself, so the jump at sample 24000 falls
    // exactly between the fifth and sixth blocks and each one holds a steady phase.
    const std::vector<double> blocks = blockToneToRest(x, 48000, 1000.0, 0.1);
    ASSERT_EQ(blocks.size(), 10u);
    EXPECT_GT(median(blocks), 80.0);
    EXPECT_DOUBLE_EQ(shareAtLeast(blocks, 40.0), 1.0);  // the jump falls on a block boundary
}

TEST(LoopbackAnalysis, SilenceHoldsNoTone) {
    const std::vector<double> silence(48000, 0.0);
    // Tone and rest are both zero here. The ratio must still be a number, since a NaN would fail
    // this comparison.
    EXPECT_LT(fitTone(silence, 48000, 1000.0).tone_to_rest_db(), 1.0);
    EXPECT_EQ(fitTone(silence, 48000, 1000.0).amplitude, 0.0);
}

TEST(LoopbackAnalysis, FindsTheStrongestFrequency) {
    const std::vector<double> x = mono(stereoTone(440.0, 0.3, 44100, 0.5, 0.01));
    // Half a second of signal separates tones only about 2 Hz apart, but the peak of a single tone
    // must still be placed within 1 Hz.
    EXPECT_NEAR(strongestFrequency(x, 44100, 300, 600, 1.0), 440.0, 1.0);
}

TEST(LoopbackAnalysis, FindsTheSpanOfASignal) {
    std::vector<double> x(48000 * 4, 0.0);
    const std::vector<double> burst = mono(stereoTone(440.0, 0.3, 48000, 2.0));
    // The burst covers seconds 1 to 3 of the four, with silence on both sides, so both edges have
    // to be found.
    std::copy(burst.begin(), burst.end(), x.begin() + 48000);
    const Span span = activeSpan(x, 48000, 0.05);
    EXPECT_NEAR(span.start_s, 1.0, 0.011);
    EXPECT_NEAR(span.end_s, 3.0, 0.011);
    // A signal with no active part is reported by a negative start, which callers must check
    // before using the span.
    EXPECT_LT(activeSpan(std::vector<double>(4800, 0.0), 48000, 0.05).start_s, 0.0);
}

TEST(LoopbackAnalysis, ReadsBackWhatWasWritten) {
    std::string pattern = (std::filesystem::temp_directory_path() / "loopback-analysis-XXXXXX").string();
    // mkdtemp replaces the trailing XXXXXX in place, so it needs a writable buffer with its own
    // terminating zero; the folder's real name is then read from that buffer.
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    ASSERT_NE(mkdtemp(name.data()), nullptr);
    const std::string path = std::string(name.data()) + "/tone.wav";
    ASSERT_TRUE(writeWav16(path, 44100, 2, stereoTone(1000.0, 0.5, 44100, 0.5)));
    WavData wav;
    std::string error;
    ASSERT_TRUE(readWav(path, &wav, &error)) << error;
    EXPECT_EQ(wav.rate, 44100);
    EXPECT_EQ(wav.channels, 2);
    // The format holds container and sample encoding together, so this checks both.
    EXPECT_EQ(wav.format, SF_FORMAT_WAV | SF_FORMAT_PCM_16);
    // Frames count once per channel pair: 0.5 s at 44100 Hz is 22050, not the 44100 samples
    // stored.
    EXPECT_EQ(wav.frames, 22050);
    // 16-bit rounding leaves the tone far above 40 dB.
    EXPECT_GT(fitTone(channelPart(wav, 1, 0.1, 0.5), 44100, 1000.0).tone_to_rest_db(), 80.0);
    std::filesystem::remove_all(name.data());
}

}  // namespace
}  // namespace veltrano_test
