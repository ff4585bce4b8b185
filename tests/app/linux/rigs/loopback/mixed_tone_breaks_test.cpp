// The per-tone break count of a room member's output: the room's tones mixed, one of them damaged, and
// only that one's count moves, whatever the blocks the audio comes in.

#include <MixedToneBreaks.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <numbers>
#include <random>
#include <string>
#include <vector>

namespace {

using VELTRANO::AudioAnalysis::MixedToneBreaks;

constexpr double kRate = 48000.0;
// The room's tones as the run gives them out: the first two only 19 Hz apart.
constexpr double kTones[] = {311, 330, 350, 372, 395, 419, 445, 721, 953, 1012};
constexpr size_t kToneCount = 10;
constexpr double kAmplitude = 0.1;
constexpr double kSeconds = 4.0;
constexpr uint64_t kJudgeFrom = 48000;  // 1 s

enum class Damage { none, gap, fade_dip, silence, one_sample_slip, level_step_small, quiet_noise };

struct DamageCase {
    std::string name;
    Damage damage;
    size_t damaged_tone;
    uint64_t expected_breaks;  // of the damaged tone; every other tone has none
    uint64_t expected_silent;
    uint64_t expected_unattributed = 0;
};

void PrintTo(const DamageCase& c, std::ostream* os) {
    *os << c.name;
}

/** Tone `k` at sample n of the stream it plays, after the damage given to it. */
double toneSample(const DamageCase& c, size_t k, uint64_t n) {
    double own_n = static_cast<double>(n);
    double gain = kAmplitude;
    const uint64_t at = 2 * 48000 + 1234;  // inside a window, past the judging start
    if (k == c.damaged_tone) {
        switch (c.damage) {
            case Damage::gap:
                // 2 ms missing: the stream goes on from where it would have been 2 ms later.
                if (n >= at) {
                    own_n += 100;
                }
                break;
            case Damage::fade_dip:
                // A fade-out and fade-in over 4 ms, phase kept: concealment of a few lost samples.
                if (n >= at && n < at + 192) {
                    gain *= std::fabs(static_cast<double>(n - at) - 96.0) / 96.0;
                }
                break;
            case Damage::silence:
                if (n >= at && n < at + 48000 / 5) {
                    gain = 0;
                }
                break;
            case Damage::one_sample_slip:
                // A drift correction: one sample dropped, which no ear hears as a break.
                if (n >= at) {
                    own_n += 1;
                }
                break;
            case Damage::level_step_small:
                if (n >= at) {
                    gain *= 1.1;  // under 1 dB
                }
                break;
            case Damage::none:
            case Damage::quiet_noise:
                break;
        }
    }
    return gain * std::sin(2.0 * std::numbers::pi * kTones[k] * own_n / kRate + 0.3 * static_cast<double>(k));
}

std::vector<double> mix(const DamageCase& c) {
    const auto frames = static_cast<uint64_t>(kSeconds * kRate);
    std::vector<double> stereo(2 * frames);
    std::minstd_rand noise(77);
    for (uint64_t n = 0; n < frames; ++n) {
        // Noise 70 dB below full scale, far more than a 16-bit path adds, from a seeded generator.
        double sum =
            c.damage == Damage::quiet_noise ? 3e-4 * (static_cast<double>(noise()) / noise.max() - 0.5) : 0.0;
        for (size_t k = 0; k < kToneCount; ++k) {
            sum += toneSample(c, k, n);
        }
        // Rounded to 16 bits, as the output file holds it.
        stereo[2 * n] = std::round(sum * 32767.0) / 32767.0;
        stereo[2 * n + 1] = 0.0;
    }
    return stereo;
}

class MixedToneBreaksTest : public ::testing::TestWithParam<DamageCase> {};

TEST_P(MixedToneBreaksTest, CountsTheDamagedToneAlone) {
    const DamageCase& c = GetParam();
    const std::vector<double> stereo = mix(c);
    for (const uint64_t block : {uint64_t{128}, uint64_t{1000}, uint64_t{1} << 20}) {
        SCOPED_TRACE("blocks of " + std::to_string(block));
        // The fit also holds a tone the output does not carry (the member's own, say): it stays silent.
        std::vector<double> tones(kTones, kTones + kToneCount);
        tones.push_back(600.0);
        MixedToneBreaks judge(kRate, tones.data(), tones.size(), kJudgeFrom);
        const uint64_t frames = stereo.size() / 2;
        for (uint64_t f = 0; f < frames; f += block) {
            judge.push(stereo.data() + 2 * f, std::min(block, frames - f), 2);
        }
        const uint64_t judged_windows = (frames - kJudgeFrom) / 2400;
        for (size_t k = 0; k < kToneCount; ++k) {
            SCOPED_TRACE(std::to_string(kTones[k]) + " Hz");
            const auto counts = judge.counts(k);
            EXPECT_EQ(counts.windows + judge.disturbedWindows(), judged_windows);
            EXPECT_EQ(counts.breaks, k == c.damaged_tone ? c.expected_breaks : 0u);
            EXPECT_EQ(counts.silent, k == c.damaged_tone ? c.expected_silent : 0u);
            EXPECT_NEAR(
                counts.level,
                kAmplitude * (c.damage == Damage::level_step_small && k == c.damaged_tone ? 1.1 : 1.0),
                kAmplitude * 0.01);
        }
        const uint64_t disturbed = judge.disturbedWindows();
        EXPECT_EQ(judge.counts(kToneCount).silent, judged_windows - disturbed);
        EXPECT_EQ(judge.counts(kToneCount).breaks, 0u);
        EXPECT_EQ(judge.unattributedBreaks(), c.expected_unattributed);
        // Every damage that breaks the sound leaves a window the fit cannot explain; none else does.
        EXPECT_EQ(disturbed > 0, c.expected_breaks + c.expected_unattributed > 0) << disturbed;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Damages, MixedToneBreaksTest,
    ::testing::Values(DamageCase{"clean", Damage::none, 0, 0, 0},
                      // The neighbour 19 Hz away of the tone broken: only the broken one counts.
                      DamageCase{"gap_in_330", Damage::gap, 1, 1, 0},
                      DamageCase{"gap_in_1012", Damage::gap, 9, 1, 0},
                      // The phase runs on through the fade: the windows around it count, no tone does.
                      DamageCase{"fade_dip_in_311", Damage::fade_dip, 0, 0, 0, 1},
                      // 200 ms away: four windows silent, one break when it comes back.
                      DamageCase{"silence_in_445", Damage::silence, 6, 1, 3},
                      DamageCase{"one_sample_slip_in_953", Damage::one_sample_slip, 8, 0, 0},
                      DamageCase{"small_level_step_in_372", Damage::level_step_small, 3, 0, 0},
                      DamageCase{"quiet_noise", Damage::quiet_noise, 0, 0, 0}),
    [](const ::testing::TestParamInfo<DamageCase>& tested) { return tested.param.name; });

}  // namespace
