// The block kernels against plain loops, on both the SSE2 path and the widest one this processor runs:
// every length up to a few vector steps, so each kernel's tail is met at every offset, and the values
// that vector code gets wrong (NaN, zeros of both signs, the smallest denormal, infinities, the threshold
// itself) at every position.

#include <vt_audio_simd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>
#include <vector>

namespace {

using namespace VTAudio;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kDenormal = std::numeric_limits<double>::denorm_min();

class SimdKernels : public ::testing::TestWithParam<bool> {
protected:
    void SetUp() override { Simd::use_baseline_only(GetParam()); }
    void TearDown() override { Simd::use_baseline_only(false); }
};

std::vector<double> randomBlock(size_t count, unsigned seed) {
    std::mt19937 rng(seed);
    std::uniform_real_distribution<double> level(-1.2, 1.2);
    std::vector<double> block(count);
    for (double& v : block) {
        v = level(rng);
    }
    return block;
}

TEST_P(SimdKernels, AllZeroFindsTheOneSampleThatIsNot) {
    for (size_t count = 0; count <= 70; ++count) {
        std::vector<double> block(count, 0.0);
        for (size_t k = 0; k < count; k += 3) {
            block[k] = -0.0;
        }
        EXPECT_TRUE(Simd::all_zero(block.data(), count)) << count;
        for (size_t at = 0; at < count; ++at) {
            for (const double odd : {kDenormal, -kDenormal, kNaN, -1e-300, 0.5}) {
                const double kept = block[at];
                block[at] = odd;
                ASSERT_FALSE(Simd::all_zero(block.data(), count)) << count << " " << at << " " << odd;
                block[at] = kept;
            }
        }
    }
}

TEST_P(SimdKernels, AddSumsEverySampleAndTouchesNothingPast) {
    for (size_t count = 0; count <= 40; ++count) {
        std::vector<double> to = randomBlock(count + 1, 1);
        const std::vector<double> from = randomBlock(count + 1, 2);
        std::vector<double> expected = to;
        for (size_t k = 0; k < count; ++k) {
            expected[k] += from[k];
        }
        Simd::add(to.data(), from.data(), count);
        ASSERT_EQ(to, expected) << count;
    }
}

TEST_P(SimdKernels, ScaleAndMeasureStereoMatchesTheFrameByFrameLoop) {
    const double edges[] = {kNaN, -0.0, 0.0, kDenormal, kInf, -kInf, 1.0, -1.0};
    for (const bool unity : {false, true}) {
        const double gains[2] = {unity ? 1.0 : 0.7, unity ? 1.0 : -1.3};
        for (size_t frames = 0; frames <= 21; ++frames) {
            std::vector<double> samples = randomBlock(2 * frames + 2, static_cast<unsigned>(frames));
            for (size_t k = 0; k < 2 * frames; k += 5) {
                samples[k] = edges[(k / 5) % std::size(edges)];
            }
            std::vector<double> expected = samples;
            double high[2] = {-1.0, -1.0}, low[2] = {1.0, 1.0};
            for (size_t s = 0; s < frames; ++s) {
                for (size_t c = 0; c < 2; ++c) {
                    const double v = expected[2 * s + c] * gains[c];
                    expected[2 * s + c] = v;
                    high[c] = std::max(high[c], v);
                    low[c] = std::min(low[c], v);
                }
            }
            double got_high[2] = {-1.0, -1.0}, got_low[2] = {1.0, 1.0};
            Simd::scale_and_measure_stereo(samples.data(), frames, gains, got_high, got_low);
            for (size_t k = 0; k < samples.size(); ++k) {
                // NaN stays NaN; everything else to the bit.
                ASSERT_TRUE(std::isnan(expected[k]) ? std::isnan(samples[k]) : samples[k] == expected[k])
                    << frames << " " << k;
            }
            for (size_t c = 0; c < 2; ++c) {
                // == leaves a zero's sign aside, which is all the meters cannot tell.
                EXPECT_EQ(got_high[c], high[c]) << frames << " unity " << unity << " channel " << c;
                EXPECT_EQ(got_low[c], low[c]) << frames << " unity " << unity << " channel " << c;
            }
        }
    }
}

TEST_P(SimdKernels, AnyMagnitudeAboveSeesOneSampleOverAndNeverANaN) {
    constexpr double kThreshold = 0.9;
    for (size_t count = 0; count <= 40; ++count) {
        std::vector<double> block(count);
        for (size_t k = 0; k < count; ++k) {
            block[k] = (k % 2 == 0 ? 1.0 : -1.0) * kThreshold * static_cast<double>(k % 7) / 7.0;
        }
        if (count > 0) {
            block[count / 2] = kNaN;
            block[count - 1] = -kThreshold;  // at the threshold is not above it
        }
        EXPECT_FALSE(Simd::any_magnitude_above(block.data(), count, kThreshold)) << count;
        for (size_t at = 0; at < count; ++at) {
            for (const double over : {std::nextafter(kThreshold, 2.0), -1.5, kInf, -kInf}) {
                const double kept = block[at];
                block[at] = over;
                ASSERT_TRUE(Simd::any_magnitude_above(block.data(), count, kThreshold)) << count << " " << at;
                block[at] = kept;
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Paths, SimdKernels, ::testing::Values(true, false),
                         [](const ::testing::TestParamInfo<bool>& path) {
                             return path.param ? "Sse2" : "Widest";
                         });

}  // namespace
