// The block kernels against plain loops, on both the SSE2 path and the widest one this processor runs:
// every length up to a few vector steps, so each kernel's tail is met at every offset, and the values
// that vector code gets wrong (NaN, zeros of both signs, the smallest denormal, infinities, the threshold
// itself) at every position.

#include <vt_audio_simd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cmath>
#include <cstring>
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

TEST_P(SimdKernels, FoldToMonoPutsTheMeanOnBothChannels) {
    const double edges[] = {kNaN, -0.0, 0.0, kDenormal, kInf, -kInf, 1e308};
    for (size_t frames = 0; frames <= 9; ++frames) {
        std::vector<double> samples = randomBlock(2 * frames + 2, static_cast<unsigned>(frames) + 40);
        for (size_t k = 0; k < 2 * frames; k += 3) {
            samples[k] = edges[(k / 3) % std::size(edges)];
        }
        std::vector<double> expected = samples;
        for (size_t f = 0; f < frames; ++f) {
            expected[2 * f] = expected[2 * f + 1] = (samples[2 * f] + samples[2 * f + 1]) * 0.5;
        }
        Simd::fold_stereo_to_mono(samples.data(), frames);
        for (size_t k = 0; k < samples.size(); ++k) {
            ASSERT_TRUE(std::isnan(expected[k]) ? std::isnan(samples[k]) : samples[k] == expected[k])
                << frames << " " << k;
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

// The one-at-a-time conversions the runs must equal: clamped, scaled, truncated (a NaN's integer is
// 0x80000000, whose low 16 bits are 0); in, divided by full scale.
int16_t int16Of(double v) {
    if (std::isnan(v)) {
        return 0;
    }
    return static_cast<int16_t>(static_cast<int64_t>(v > 1.0 ? 32767.0 : std::max(v, -1.0) * 32767.0));
}

TEST_P(SimdKernels, PcmRunsConvertAsOneSampleAtATime) {
    const double edges[] = {kNaN,
                            -0.0,
                            0.0,
                            kDenormal,
                            kInf,
                            -kInf,
                            1.0,
                            -1.0,
                            1.5,
                            -1.5,
                            32766.5 / 32767.0,
                            -32767.5 / 32767.0,
                            0.99999,
                            -0.99999};
    for (size_t count = 0; count <= 40; ++count) {
        std::vector<double> in = randomBlock(count, static_cast<unsigned>(count) + 7);
        for (size_t k = 0; k < count; k += 3) {
            in[k] = edges[(k / 3) % std::size(edges)];
        }
        std::vector<int16_t> pcm(count + 1, 99);
        const size_t done16 =
            Simd::doubles_to_int16(in.data(), reinterpret_cast<unsigned char*>(pcm.data()), count);
        ASSERT_LE(done16, count);
        EXPECT_GE(done16 + 8, count + 1) << "a whole step was left to the caller";
        for (size_t k = 0; k < done16; ++k) {
            ASSERT_EQ(pcm[k], int16Of(in[k])) << count << " " << k << " " << in[k];
        }
        EXPECT_EQ(pcm[done16], 99) << "past the run";

        std::vector<double> out64(count + 1, 99.0);
        const size_t done64 =
            Simd::doubles_to_float64(in.data(), reinterpret_cast<unsigned char*>(out64.data()), count);
        ASSERT_LE(done64, count);
        for (size_t k = 0; k < done64; ++k) {
            const double expected = std::clamp(in[k], -1.0, 1.0);
            ASSERT_TRUE(std::isnan(in[k]) ? std::isnan(out64[k]) : out64[k] == expected) << count << " " << k;
        }
        EXPECT_EQ(out64[done64], 99.0);

        std::mt19937 rng(static_cast<unsigned>(count));
        std::uniform_int_distribution<int> any16(-32768, 32767);
        std::vector<int16_t> from(count);
        for (size_t k = 0; k < count; ++k) {
            from[k] = static_cast<int16_t>(k % 4 == 0 ? (k % 8 == 0 ? -32768 : 32767) : any16(rng));
        }
        std::vector<double> back(count + 1, 99.0);
        const size_t done_in =
            Simd::int16_to_doubles(reinterpret_cast<const unsigned char*>(from.data()), back.data(), count);
        ASSERT_LE(done_in, count);
        for (size_t k = 0; k < done_in; ++k) {
            ASSERT_EQ(back[k], from[k] / 32767.0) << count << " " << k;
        }
        EXPECT_EQ(back[done_in], 99.0);
    }
}

TEST_P(SimdKernels, StereoFramesToPlanesAndBackAsOneFrameAtATime) {
    const double edges[] = {
        kNaN, -0.0, kInf, -kInf, 1.0, -1.0, 1.0001, -1.00004, 32766.5 / 32767.0, -32767.5 / 32767.0};
    const auto pcm16 = [](double x) {
        const double scaled = x * 32767.0;
        if (std::isnan(scaled)) {
            return int16_t{0};
        }
        return scaled >= 32767.0    ? int16_t{32767}
               : scaled <= -32768.0 ? int16_t{-32768}
                                    : static_cast<int16_t>(scaled);
    };
    std::mt19937 rng(5);
    std::uniform_int_distribution<int> any16(-32768, 32767);
    for (size_t frames = 0; frames <= 21; ++frames) {
        std::vector<int16_t> pcm(2 * frames + 2, 77);
        for (size_t k = 0; k < 2 * frames; ++k) {
            pcm[k] = static_cast<int16_t>(k % 5 == 0 ? (k % 2 == 0 ? -32768 : 32767) : any16(rng));
        }
        std::vector<double> left(frames + 1, 99.0), right(frames + 1, 99.0);
        const size_t in = Simd::stereo_int16_to_planes(pcm.data(), left.data(), right.data(), frames);
        ASSERT_LE(in, frames);
        for (size_t k = 0; k < in; ++k) {
            ASSERT_EQ(left[k], pcm[2 * k] / 32767.0) << frames << " " << k;
            ASSERT_EQ(right[k], pcm[2 * k + 1] / 32767.0) << frames << " " << k;
        }
        EXPECT_EQ(left[in], 99.0);
        EXPECT_EQ(right[in], 99.0);

        for (size_t k = 0; k < frames; ++k) {
            left[k] = k % 3 == 0 ? edges[(k / 3) % std::size(edges)] : -left[k] * 1.05;
            right[k] = k % 4 == 1 ? edges[(k / 4 + 5) % std::size(edges)] : right[k] * 1.05;
        }
        const size_t out = Simd::planes_to_stereo_int16(left.data(), right.data(), pcm.data(), frames);
        ASSERT_LE(out, frames);
        for (size_t k = 0; k < out; ++k) {
            ASSERT_EQ(pcm[2 * k], pcm16(left[k])) << frames << " " << k << " " << left[k];
            ASSERT_EQ(pcm[2 * k + 1], pcm16(right[k])) << frames << " " << k << " " << right[k];
        }
        EXPECT_EQ(pcm[2 * frames + 1], 77) << "past the frames";

        std::vector<double> interleaved(2 * frames + 2, 55.0);
        const size_t same = Simd::planes_to_stereo(left.data(), right.data(), interleaved.data(), frames);
        ASSERT_LE(same, frames);
        for (size_t k = 0; k < same; ++k) {
            // Bit for bit: a NaN stays a NaN, -0.0 stays negative.
            ASSERT_EQ(std::memcmp(&interleaved[2 * k], &left[k], sizeof(double)), 0) << frames << " " << k;
            ASSERT_EQ(std::memcmp(&interleaved[2 * k + 1], &right[k], sizeof(double)), 0)
                << frames << " " << k;
        }
        EXPECT_EQ(interleaved[2 * same], 55.0) << "past the run";
    }
}

// Offsets into the buffers shift the vectors off their natural alignment; a swap in place reads the very
// bytes it writes.
TEST_P(SimdKernels, ByteKernelsMatchThePlainLoopsAtEveryLengthAndOffset) {
    std::mt19937 rng(11);
    std::uniform_int_distribution<int> anyByte(0, 255);
    const auto randomBytes = [&](size_t n) {
        std::vector<uint8_t> bytes(n);
        for (uint8_t& b : bytes) {
            b = static_cast<uint8_t>(anyByte(rng));
        }
        return bytes;
    };
    for (size_t offset = 0; offset < 3; ++offset) {
        for (size_t count = 0; count <= 80; ++count) {
            const std::vector<uint8_t> from = randomBytes(offset + count + 1);
            std::vector<uint8_t> to = randomBytes(offset + count + 1);
            std::vector<uint8_t> xored = to;
            for (size_t k = offset; k < offset + count; ++k) {
                xored[k] = static_cast<uint8_t>(to[k] ^ from[k]);
            }
            Simd::xor_bytes(to.data() + offset, from.data() + offset, count);
            ASSERT_EQ(to, xored) << "xor of " << count << " bytes at " << offset;

            const std::vector<uint8_t> words = randomBytes(offset + 2 * count + 2);
            std::vector<uint8_t> swapped = words;
            for (size_t k = 0; k < count; ++k) {
                std::swap(swapped[offset + 2 * k], swapped[offset + 2 * k + 1]);
            }
            std::vector<uint8_t> out = randomBytes(words.size());
            std::vector<uint8_t> expected = out;
            std::copy_n(swapped.begin() + static_cast<long>(offset), 2 * count,
                        expected.begin() + static_cast<long>(offset));
            Simd::swap_bytes16(words.data() + offset, out.data() + offset, count);
            ASSERT_EQ(out, expected) << "swap of " << count << " words at " << offset;
            std::vector<uint8_t> inPlace = words;
            Simd::swap_bytes16(inPlace.data() + offset, inPlace.data() + offset, count);
            ASSERT_EQ(inPlace, swapped) << "swap in place of " << count << " words at " << offset;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Paths, SimdKernels, ::testing::Values(true, false),
                         [](const ::testing::TestParamInfo<bool>& path) {
                             return path.param ? "Sse2" : "Widest";
                         });

}  // namespace
