/*
 * Runs the level and pan tables, the ramped volume, the mute, the limiter and the reverb on small
 * blocks and compares the samples with worked values. Blocks are changed in place, so a test keeps
 * a copy or a second array from before the run whenever it needs the input again. Volume ramps,
 * limiter delay lines and reverb tails live on inside the effect objects, so the order and length
 * of the blocks fed to one object are part of what is tested. Where the arithmetic must match
 * exactly, a plain sample-by-sample walk gives the answer and the bits are compared; elsewhere a
 * tolerance allows for rounding. The reverb tests use either a recording core, whose log outlives
 * the effect, or the default one with real noise.
 */
#include "reverb_effect.h"
#include "vt_audio_level_tables.h"
#include "vt_audio_limiter.h"
#include "vt_audio_mixer.h"
#include "vt_audio_volume.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <numbers>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace VTAudio {
namespace {

// The block must be given its shape by clear before the matrix is filled, since setConstant writes
// just the cells that exist. Rows are channels and columns are frames, with one channel unless
// asked otherwise.
VTAudioDataEigen constant_block(double value, size_t frames, size_t ch = 1) {
    VTAudioDataEigen b;
    b.clear(ch, frames);
    b.mutable_matrix().setConstant(value);
    return b;
}

// ---- tables ----

TEST(LevelTables, LevelIsSquareLawAndPanIsCentredAt127) {
    // The tables are static and filled by initialize, so both calls come before the first lookup.
    Volume::initialize();
    Panpot::initialize();
    Volume::initialize();  // idempotent
    for (size_t i = 0; i < Volume::kEntries; ++i) {
        // Exact equality holds because i * i is a whole number and one division follows, rounded
        // the same way on both sides.
        ASSERT_EQ(Volume::_voltable[i], static_cast<double>(i * i) / 16129.0) << i;
    }
    EXPECT_EQ(Volume::_voltable[127], 1.0);
    EXPECT_EQ(Volume::_voltable[0], 0.0);
    EXPECT_DOUBLE_EQ(Volume::_voltable[64], 4096.0 / 16129.0);
    // Entries above 127 amplify: 255 gives 65025 / 16129, about 4.03 times.
    EXPECT_DOUBLE_EQ(Volume::_voltable[255], 65025.0 / 16129.0);

    EXPECT_EQ(Panpot::left(127), 1.0);
    EXPECT_EQ(Panpot::right(127), 1.0);
    // At position 0 the cosine is 1, so the left gain is the bare left factor, about 1.41, while
    // the sine makes the right gain exactly 0.
    EXPECT_EQ(Panpot::left(0), 1.409877842932946);
    EXPECT_EQ(Panpot::right(0), 0.0);
    EXPECT_NEAR(Panpot::left(254), 0.008684772278761028, 1e-15);
    EXPECT_NEAR(Panpot::right(254), 1.4185626152117068, 1e-15);
    // Position 255 gives the same gains as 254, so the last table step does not move the sound
    // further.
    EXPECT_EQ(Panpot::left(255), Panpot::left(254));
    EXPECT_EQ(Panpot::right(255), Panpot::right(254));
    // The position is scaled to a quarter turn over 255 steps: 100 gives about 0.616 radians,
    // hence a left gain near 1.15 and a right gain near 0.82.
    const double a = 100.0 / 255.0 * std::numbers::pi * 0.5;
    EXPECT_DOUBLE_EQ(Panpot::left(100), std::cos(a) * Panpot::kLeftFactor);
    EXPECT_DOUBLE_EQ(Panpot::right(100), std::sin(a) * Panpot::kRightFactor);
    // The factors are the inverse gains of the centre position.
    const double centre = 127.0 * std::numbers::pi / 510.0;
    EXPECT_NEAR(Panpot::kLeftFactor, 1.0 / std::cos(centre), 1e-12);
    EXPECT_NEAR(Panpot::kRightFactor, 1.0 / std::sin(centre), 1e-12);
}

// ---- ramped volume ----

TEST(Volume, RampFromZeroToOneWithPeriodTwoTakesSixHundredSamples) {
    VTAudioVolume v;
    // With a period of 2 the gain holds for two samples and moves on the third, so steps of 0.005
    // land on samples 2, 5, 8 and so on. From 0 to 1 takes 200 steps, and the 200th falls on
    // sample 3 * 200 - 1 = 599.
    v.set_change_volume_sample(2);
    v.reset(0.0);
    v.set_volume(1.0);
    VTAudioDataEigen block = constant_block(1.0, 700);
    v.do_process(block);
    EXPECT_EQ(block.at(0, 0), 0.0);
    EXPECT_EQ(block.at(0, 1), 0.0);
    EXPECT_DOUBLE_EQ(block.at(0, 2), 0.005);
    EXPECT_DOUBLE_EQ(block.at(0, 5), 0.010);
    // By sample 590 there have been 197 steps, a gain near 0.985. The check stays a few steps
    // short of the end because rounding in the repeated additions may let the final snap come one
    // step early.
    EXPECT_LT(block.at(0, 590), 1.0);
    for (size_t s = 599; s < 700; ++s) {
        ASSERT_EQ(block.at(0, s), 1.0) << s;
    }
    // A second block shows that the reached gain is kept in the object: 0.5 stays 0.5 with no new
    // ramp.
    VTAudioDataEigen next = constant_block(0.5, 10);
    v.do_process(next);
    EXPECT_EQ(next.at(0, 9), 0.5);
    EXPECT_EQ(v.get_current(0), 1.0);
}

// The distance from 0.998 to 1.0 is 0.002, less than one ramp step of 0.005, so the first sample
// already gets the full target instead of waiting for the period to run out.
TEST(Volume, SmallDifferenceSnapsAndResetJumps) {
    VTAudioVolume v;
    v.set_change_volume_sample(2);
    v.reset(0.998);
    v.set_volume(1.0);
    VTAudioDataEigen block = constant_block(1.0, 4);
    v.do_process(block);
    EXPECT_EQ(block.at(0, 0), 1.0);

    VTAudioVolume half;
    half.set_change_volume_sample(2);
    // reset sets the current gain and the target together, so even with a ramp period set there is
    // nothing to ramp and the first sample is already halved.
    half.reset(0.5);
    VTAudioDataEigen b2 = constant_block(1.0, 4, 2);
    half.do_process(b2);
    EXPECT_EQ(b2.at(0, 0), 0.5);
    EXPECT_EQ(b2.at(1, 3), 0.5);
    // The volumes come back for eight channels whatever the block held, here two.
    EXPECT_EQ(half.get_volume(), std::vector<double>(8, 0.5));
}

// Unmetered, a volume only skips the runs that would change nothing: one settled at unity. A ramp
// towards unity and any other gain still reach the samples.
TEST(Volume, UnmeteredSkipsOnlyRunsThatChangeNoSample) {
    struct Case {
        const char* name;
        double from;
        double to;
        double first;  // the block's first sample after the run (input 0.8)
        double last;
        bool measured;
    };
    const Case cases[] = {
        {"settled at unity", 1.0, 1.0, 0.8, 0.8, false},
        {"settled at half", 0.5, 0.5, 0.4, 0.4, true},
        {"ramping up to unity", 0.5, 1.0, 0.4, 0.8, true},
    };
    for (const Case& c : cases) {
        VTAudioVolume v;
        v.set_metered(false);
        // A period of 1 steps on every second sample, so the ramp from 0.5 to 1.0 needs 100 steps,
        // or 200 samples, and is over before the block's 256 frames end. The first sample still
        // counts and does not step, which is why it comes out at 0.8 * 0.5 = 0.4.
        v.set_change_volume_sample(1);
        v.reset(c.from);
        v.set_volume(c.to);
        // No run here could produce 7.0, since the input is 0.8 and the gains stay at or below 1;
        // a changed value therefore proves that the block was measured.
        v.peak_max[0] = 7.0;  // what a skipped run leaves standing
        VTAudioDataEigen block = constant_block(0.8, 256, 2);
        v.do_process(block);
        EXPECT_DOUBLE_EQ(block.at(0, 0), c.first) << c.name;
        EXPECT_DOUBLE_EQ(block.at(1, 255), c.last) << c.name;
        EXPECT_EQ(v.peak_max[0] != 7.0, c.measured) << c.name;

        // The twin keeps metering on, so it measures even when settled at unity. Its samples must
        // equal the unmetered ones exactly, and its peak is the last sample's value because no
        // case has a falling gain.
        VTAudioVolume metered;
        metered.set_change_volume_sample(1);
        metered.reset(c.from);
        metered.set_volume(c.to);
        VTAudioDataEigen same = constant_block(0.8, 256, 2);
        metered.do_process(same);
        EXPECT_TRUE(same.matrix() == block.matrix()) << c.name << ": the same sound metered or not";
        EXPECT_DOUBLE_EQ(metered.peak_max[0], c.last) << c.name;
    }
}

// One channel's target can be set without touching the others, and peaks are kept for each channel
// apart. The single -0.4 in channel 0 gives that channel a minimum that differs from its maximum.
TEST(Volume, PerChannelTargetsAndPeaks) {
    VTAudioVolume v;
    v.set_volume(1, 0.25);
    EXPECT_EQ(v.get_volume(1), 0.25);
    EXPECT_EQ(v.get_volume(0), 1.0);
    VTAudioDataEigen block = constant_block(0.8, 3, 2);
    block.at(0, 1) = -0.4;
    v.do_process(block);  // no ramp period: straight multiplication, current unchanged
    EXPECT_EQ(block.at(1, 0), 0.2);
    // Without a ramp period the target is multiplied in directly and the current gain is left at
    // its starting 1.0, so get_current does not tell which gain was heard.
    EXPECT_EQ(v.get_current(1), 1.0);
    EXPECT_EQ(v.peak_max[0], 0.8);
    EXPECT_EQ(v.peak_min[0], -0.4);
    EXPECT_EQ(v.peak_max[1], 0.2);
    // A parameter name the volume does not know is answered with false.
    EXPECT_FALSE(v.set_param({{"anything", 1.0}}));
    // A block with no channels or frames must go through without a sample being read.
    VTAudioDataEigen empty;
    v.do_process(empty);
}

// Comparing bytes tells 0.0 from -0.0 and lets a NaN match a NaN with the same bits; == would do
// the opposite in both cases.
bool same_bits(double a, double b) {
    return std::memcmp(&a, &b, sizeof a) == 0;
}

// A volume without a ramp, as it was computed before its stereo loop was vectorised: every sample
// times its channel's gain, folded into the channel's extremes in frame order.
void reference_scale(std::vector<double>& samples, size_t ch, const double* gains, double* high,
                     double* low) {
    // The extremes start at -1.0 and 1.0, not at infinities, so a channel that stays below -1.0
    // still reports a maximum of -1.0. The tested volume has to start from the same values.
    for (size_t c = 0; c < ch; ++c) {
        high[c] = -1.0;
        low[c] = 1.0;
    }
    for (size_t f = 0; f < samples.size() / ch; ++f) {
        for (size_t c = 0; c < ch; ++c) {
            const double v = samples[f * ch + c] * gains[c];
            samples[f * ch + c] = v;
            // The argument order matters: with the running extreme first, std::max and std::min
            // return it when v is NaN, so NaN samples leave the peaks alone. On a tie between 0.0
            // and -0.0 the earlier one stays.
            high[c] = std::max(high[c], v);
            low[c] = std::min(low[c], v);
        }
    }
}

TEST(Volume, ScalesAndMetersBitForBitAsOneSampleAtATime) {
    // The fixed seed makes each run draw the same sequence, so a failing round number can be
    // reproduced.
    std::mt19937 rng(1217);
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double specials[] = {0.0, -0.0, nan, 1.0, -1.0, std::numeric_limits<double>::infinity(), 1e-310};
    std::uniform_real_distribution<double> level(-1.5, 1.5);
    // pick draws from 0 to 28, which is 29 values, and the lowest seven select a special: roughly
    // a quarter of the samples are zeros of either sign, NaN, plus or minus one, infinity or a
    // subnormal.
    std::uniform_int_distribution<size_t> pick(0, 4 * std::size(specials));
    std::uniform_int_distribution<size_t> frames_of(1, 260);
    for (int round = 0; round < 300; ++round) {
        // Half of the rounds are stereo, the rest split between one and three channels, so both
        // the stereo loop and the general path are covered. Lengths from 1 to 260 also leave odd
        // remainders after a vectorised loop.
        const size_t ch = round % 4 == 0 ? 1 : (round % 4 == 1 ? 3 : 2);
        const size_t frames = frames_of(rng);
        // Every tenth round at unity on both channels, which a stereo block only measures.
        const double second = round % 10 == 0 ? 1.0 : level(rng);
        // A zero gain on the second channel turns infinity into NaN and keeps the sign of negative
        // samples in their zeros, two results that a shortcut writing plain zeros would miss.
        const double gains[3] = {round % 5 == 0 ? 1.0 : level(rng), round % 7 == 0 ? 0.0 : second,
                                 level(rng)};
        VTAudioVolume v;  // no ramp period: the gains apply at once
        for (size_t c = 0; c < ch; ++c) {
            v.set_volume(c, gains[c]);
        }
        std::vector<double> samples(ch * frames);
        for (double& x : samples) {
            const size_t k = pick(rng);
            x = k < std::size(specials) ? specials[k] : level(rng);
        }
        VTAudioDataEigen block;
        block.clear(ch, frames);
        // The matrix is stored column by column, so its data runs channel by channel within each
        // frame, the same layout as samples. The copy must come before reference_scale, which
        // overwrites samples with the expected output.
        std::copy(samples.begin(), samples.end(), block.mutable_matrix().data());
        double high[3];
        double low[3];
        reference_scale(samples, ch, gains, high, low);
        v.do_process(block);
        for (size_t i = 0; i < samples.size(); ++i) {
            ASSERT_TRUE(same_bits(block.matrix().data()[i], samples[i]))
                << "round " << round << " sample " << i;
        }
        for (size_t c = 0; c < ch; ++c) {
            EXPECT_TRUE(same_bits(v.peak_max[c], high[c])) << round << " " << c << " " << v.peak_max[c];
            EXPECT_TRUE(same_bits(v.peak_min[c], low[c])) << round << " " << c << " " << v.peak_min[c];
        }
    }
}

// A ramp as it was walked before it ran in runs: each sample tests for arrival, counts towards the
// next step or steps, then takes the gain.
struct ReferenceRamp {
    // One object follows one channel, with the gain and the count carried from call to call. It
    // starts at gain 1 with a count of 0, as a fresh volume does.
    double current = 1.0;
    uint64_t count = 0;
    // samples points at the channel's first sample and stride is the channel count, so the walk
    // skips the other channels of an interleaved block.
    void walk(double* samples, size_t stride, size_t n, double target, uint64_t period) {
        for (size_t s = 0; s < n; ++s) {
            const double distance = target - current;
            // Arrival is tested before the count, so a target closer than one step is taken at
            // once. This branch leaves the count as it stands, and a later ramp continues from it;
            // clearing it here would shift the next step.
            if (std::fabs(distance) < VTAudioVolume::kRampStep) {
                current = target;
            } else if (count == period) {
                current += distance < 0.0 ? -VTAudioVolume::kRampStep : VTAudioVolume::kRampStep;
                // Testing again after the step puts the gain exactly on the target instead of a
                // rounding error beside it, and on this very sample, not the next.
                if (std::fabs(target - current) < VTAudioVolume::kRampStep) {
                    current = target;
                }
                count = 0;
            } else {
                ++count;
            }
            // The gain is applied after the update, so the sample on which a step falls already
            // has the new gain.
            samples[s * stride] *= current;
        }
    }
};

// Blocks of every length against the sample-by-sample walk, bit for bit, with the targets moved
// between blocks (as a fade-in or a fader does every cycle) and channels at their own gains, so steps
// fall at every place in a block and a ramp carries its count from one block into the next.
TEST(Volume, RampsBitForBitAsOneSampleAtATime) {
    std::mt19937 rng(5309);
    std::uniform_real_distribution<double> level(0.0, 1.2);
    std::uniform_int_distribution<size_t> frames_of(1, 300);
    std::uniform_real_distribution<double> input(-1.0, 1.0);
    for (const uint64_t period : {uint64_t{1}, uint64_t{2}, uint64_t{3}, uint64_t{7}}) {
        for (const size_t ch : {size_t{1}, size_t{2}, size_t{3}}) {
            VTAudioVolume v;
            v.set_change_volume_sample(period);
            // Each channel needs its own walk because snaps and steps happen on different samples
            // when the targets differ.
            std::vector<ReferenceRamp> reference(ch);
            for (int block_number = 0; block_number < 200; ++block_number) {
                std::vector<double> targets(ch);
                for (size_t c = 0; c < ch; ++c) {
                    // Now and then a small move, which arrives within a step and snaps: on every
                    // channel at once (as a fade moves the target a little each cycle), or on one
                    // channel while another ramps.
                    const bool small = block_number % 9 == 4 || (block_number + static_cast<int>(c)) % 7 == 3;
                    // A move of 0.002 lies within the 0.005 step. It starts from the gain before
                    // this block, so the target must be worked out before do_process. In block 4
                    // all channels move a little; in block 3 just channel 0 does while the others
                    // ramp.
                    targets[c] = small ? v.get_current(c) + 0.002 : level(rng);
                    v.set_volume(c, targets[c]);
                }
                const size_t frames = frames_of(rng);
                std::vector<double> samples(ch * frames);
                for (double& x : samples) {
                    x = input(rng);
                }
                VTAudioDataEigen block;
                block.clear(ch, frames);
                std::copy(samples.begin(), samples.end(), block.mutable_matrix().data());
                for (size_t c = 0; c < ch; ++c) {
                    // The walk changes samples in place, which is why the block took its copy
                    // first.
                    reference[c].walk(samples.data() + c, ch, frames, targets[c], period);
                }
                v.do_process(block);
                for (size_t i = 0; i < samples.size(); ++i) {
                    ASSERT_TRUE(same_bits(block.matrix().data()[i], samples[i]))
                        << "period " << period << " channels " << ch << " block " << block_number
                        << " sample " << i << ": " << block.matrix().data()[i] << " against " << samples[i];
                }
                // Equal output does not prove equal state at the end of a block, so the gains are
                // compared too. A count that differed would show as a misplaced step in a later
                // block.
                for (size_t c = 0; c < ch; ++c) {
                    ASSERT_TRUE(same_bits(v.get_current(c), reference[c].current))
                        << "period " << period << " block " << block_number << " channel " << c;
                }
            }
        }
    }
}

// A period shortened while a ramp counts towards a longer one takes the next step at once, where the
// count would otherwise pass the period and never step again.
TEST(Volume, ShortenedRampPeriodStepsAtOnce) {
    VTAudioVolume v;
    v.set_change_volume_sample(10);
    v.reset(0.0);
    v.set_volume(1.0);
    VTAudioDataEigen first = constant_block(1.0, 6);  // the count reaches 6 of 10
    v.do_process(first);
    EXPECT_EQ(v.get_current(0), 0.0);
    // The count stands at 6, already beyond the new period of 2, so sample 0 steps to 0.005 and
    // clears the count. Samples 1 and 2 count again and sample 3 steps to 0.010.
    v.set_change_volume_sample(2);
    VTAudioDataEigen next = constant_block(1.0, 4);
    v.do_process(next);
    EXPECT_DOUBLE_EQ(next.at(0, 0), 0.005);
    EXPECT_DOUBLE_EQ(next.at(0, 3), 0.010);
}

// ---- mute ----

TEST(MuteVolume, MutesOnZeroOrNegativeAndHoldsLengthWhenAsked) {
    VTAudioMuteVolume m;
    m.set_volume(0.0);
    EXPECT_TRUE(m.is_muted());
    EXPECT_EQ(m.get_volume(), std::vector<double>(8, 0.0));
    m.set_volume(1.0);
    EXPECT_FALSE(m.is_muted());
    // One channel set to a negative level mutes the whole effect, not just that channel.
    m.set_volume(3, -1.0);
    EXPECT_TRUE(m.is_muted());
    // reset lifts the mute even when it is given 0.0, unlike set_volume with the same value.
    m.reset(0.0);
    EXPECT_FALSE(m.is_muted());

    m.set_volume(0.0);
    VTAudioDataEigen block = constant_block(0.7, 256, 2);
    m.do_process(block);
    // By default a muted block comes back with no frames at all, so whoever uses it must cope with
    // a shorter block.
    EXPECT_EQ(block.get_sample(), 0u);
    EXPECT_FALSE(m.set_param({{"other", 1.0}}));
    // With hold_sample_num set, a muted block keeps its 256 frames and they are zeroed. The change
    // applies to the mute already in force, without setting the volume again.
    EXPECT_TRUE(m.set_param({{"hold_sample_num", 1.0}}));
    VTAudioDataEigen held = constant_block(0.7, 256, 2);
    m.do_process(held);
    EXPECT_EQ(held.get_sample(), 256u);
    EXPECT_EQ(held.matrix().cwiseAbs().maxCoeff(), 0.0);
    m.set_volume(1.0);
    VTAudioDataEigen open = constant_block(0.7, 8, 2);
    m.do_process(open);
    EXPECT_EQ(open.at(0, 7), 0.7);
}

// ---- limiter ----

struct LimiterBand {
    // lookahead is the value asked for and expected_lookahead what the limiter ends up with at
    // that rate.
    unsigned rate;
    unsigned long lookahead;
    uint64_t attack, release, expected_lookahead;
};

TEST(Limiter, ParametersFollowTheRateBand) {
    // The look-ahead is divided by 4 below 12000, by 2 below 24000 and left alone from there on,
    // in whole numbers: 2 at 8000 becomes 0 and 8 at 23999 becomes 4. The rows sit on both sides
    // of each border, as 12000 and 24000 belong to the upper band.
    const LimiterBand bands[] = {
        {8000, 2, 1, 512, 0},   {8000, 8, 1, 512, 2},   {11999, 8, 1, 512, 2},  {12000, 2, 1, 1024, 1},
        {23999, 8, 1, 1024, 4}, {24000, 2, 3, 2048, 2}, {48000, 8, 3, 2048, 8},
    };
    for (const LimiterBand& b : bands) {
        auto limiter = std::make_shared<VTAudioEffectLimiter>();
        // A fresh limiter has a threshold of 1.0; setting the parameters lowers it to -0.1 dB,
        // which is 10 to the power -0.1 / 20.
        EXPECT_EQ(limiter->get_threshold(), 1.0);
        set_limiter_param(limiter, b.rate, b.lookahead);
        EXPECT_EQ(limiter->get_attack(), b.attack) << b.rate;
        EXPECT_EQ(limiter->get_release(), b.release) << b.rate;
        EXPECT_EQ(limiter->get_lookahead(), b.expected_lookahead) << b.rate;
        EXPECT_EQ(limiter->get_threshold(), 0.9885530946569389);
        EXPECT_DOUBLE_EQ(std::pow(10.0, -0.1 / 20.0), 0.9885530946569389);
    }
    // A null effect and an effect that is not a limiter must both be accepted without a crash, so
    // callers need not check the type first.
    set_limiter_param(nullptr, 48000, 8);
    class NotALimiter final : public IVTAudioEffect {
    public:
        void do_process(VTAudioDataEigen&) override {}
    };
    set_limiter_param(std::make_shared<NotALimiter>(), 48000, 8);
}

TEST(Limiter, SinglePeakAfterSilenceLeavesLookaheadLaterAtTheAttackedGain) {
    auto limiter = std::make_shared<VTAudioEffectLimiter>();
    set_limiter_param(limiter, 48000, 8);
    VTAudioDataEigen block = constant_block(0.0, 64, 2);
    // The peak enters at frame 16 and leaves 8 frames later, at 24. Until then the output is the
    // silence that was in the delay line.
    block.at(0, 16) = 2.0;
    limiter->do_process(block);
    const double t = 0.9885530946569389 / 2.0;
    // The gain heads for threshold / level, about 0.494, closing the gap by exp(-1/3) per sample.
    // Frames 16 to 24 make nine updates, hence exp(-3): 0.494 + 0.506 * 0.0498 is about 0.520, and
    // the peak leaves at about 1.039, still slightly above the threshold.
    const double gain_at_exit = t + (1.0 - t) * std::exp(-3.0);
    EXPECT_EQ(block.at(0, 16), 0.0);
    EXPECT_NEAR(block.at(0, 24), 2.0 * gain_at_exit, 1e-12);
    EXPECT_NEAR(block.at(0, 24), 1.039, 1e-3);
    EXPECT_EQ(block.at(1, 24), 0.0);
    // Afterwards the gain recovers towards 1 with the release coefficient.
    double expected = gain_at_exit;
    // The release starts once the peak has left the delay line, so it runs over frames 25 to 63,
    // 39 updates in all.
    for (int s = 25; s < 64; ++s) {
        expected = expected * std::exp(-1.0 / 2048.0) + (1.0 - std::exp(-1.0 / 2048.0));
    }
    EXPECT_NEAR(limiter->get_gain(), expected, 1e-12);
}

// A block at or below the threshold only passes through the delay line; one sample above it brings the
// gain down. NaN samples count as no level.
TEST(Limiter, OnlyASampleAboveTheThresholdLeavesUnity) {
    const double t = VTAudioEffectLimiter::kThreshold;
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        double loudest;
        bool limited;
    };
    const Case cases[] = {{t, false},
                          {-t, false},
                          {t * 1.001, true},
                          {-t * 1.001, true},
                          {nan, false},
                          {0.0, false},
                          {std::numeric_limits<double>::infinity(), true}};
    constexpr size_t kLookahead = 16;
    constexpr size_t kFrames = 64;
    for (const Case& c : cases) {
        VTAudioEffectLimiter limiter;
        limiter.configure(3, 2048, kLookahead);
        VTAudioDataEigen block = constant_block(0.5, kFrames, 2);
        block.at(1, 20) = c.loudest;
        // The copy is taken before the run because the limiter writes its output over the block.
        VTAudioDataEigen original = block;
        limiter.do_process(block);
        bool changed = false;
        // The first 16 frames hold what the empty delay line gave out, so the comparison starts
        // after them and sets each output frame against the input 16 frames earlier. The odd
        // sample at frame 20 leaves at 36, well inside the block.
        for (size_t f = kLookahead; f < kFrames; ++f) {
            for (size_t ch = 0; ch < 2; ++ch) {
                changed = changed || !same_bits(block.at(ch, f), original.at(ch, f - kLookahead));
            }
        }
        EXPECT_EQ(changed, c.limited) << c.loudest;
        // The release constant of 2048 is long against 64 frames, so a gain that was brought down
        // is still below 1 at the end.
        EXPECT_EQ(limiter.get_gain() < 1.0, c.limited) << c.loudest;
    }
}

TEST(Limiter, WithoutLookaheadTheGainAppliesAtOnce) {
    // Nothing is configured here, so the defaults apply: a threshold of 1.0 and no delay, which
    // lets sample 3 be compared with its own input.
    auto limiter = std::make_shared<VTAudioEffectLimiter>();
    VTAudioDataEigen block = constant_block(0.5, 4);
    limiter->do_process(block);  // below the threshold of 1.0: unchanged
    EXPECT_EQ(block.at(0, 3), 0.5);
    VTAudioDataEigen loud = constant_block(4.0, 2000);
    limiter->do_process(loud);
    // A steady 4.0 asks for a gain of 1/4. The gain nears it exponentially, so the last sample is
    // compared with a tolerance.
    EXPECT_NEAR(loud.at(0, 1999), 1.0, 1e-3);
}

// In a mixer the volume before a limiter tells it the block's largest magnitude, so the limiter need
// not look at the samples again: whatever the block holds, the output is that of a volume and a limiter
// run on their own.
class Tripler final : public IVTAudioEffect {
public:
    // This changes the level after the volume has measured it. If the limiter still trusted the
    // volume's figure it would see 0.45 and do nothing, while the real sample is 1.35.
    void do_process(VTAudioDataEigen& data) override { data.mutable_matrix() *= 3.0; }
};

TEST(Limiter, AfterAVolumeInAMixerLimitsExactlyAsOnItsOwn) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    enum class Between { nothing, reverb, tripler };  // what runs between the volume and the limiter
    struct Case {
        const char* name;
        double loudest;   // one sample of the block, before the volume
        bool nan_around;  // NaN samples next to it
        double gain;      // the volume's target (reached at once unless ramping)
        bool ramping;     // from half the target, over the blocks
        bool metered;
        Between between;
        bool on_output;  // volume and limiter on the mixer's output instead of its input
        bool limited;
    };
    // Each row puts the loud sample on one side of the threshold before the gain and perhaps on
    // the other after it: 0.6 * 2 = 1.2 is limited, 1.5 * 0.5 = 0.75 is not. In the ramping row
    // the gain starts at 1 and has made 15 steps by frame 30, so 0.95 * 1.075 is about 1.02 and
    // just exceeds it.
    const Case cases[] = {
        {"quiet at unity", 0.5, false, 1.0, false, true, Between::nothing, false, false},
        {"above only after the gain", 0.6, false, 2.0, false, true, Between::nothing, false, true},
        {"a negative sample above after the gain", -0.7, false, 2.0, false, true, Between::nothing, false,
         true},
        {"below after a gain under one", 1.5, false, 0.5, false, true, Between::nothing, false, false},
        {"loud among NaN samples", 1.5, true, 1.0, false, true, Between::nothing, false, true},
        {"only NaN above the rest", nan, true, 1.0, false, true, Between::nothing, false, false},
        {"unmetered at unity", 1.5, false, 1.0, false, false, Between::nothing, false, true},
        {"ramping towards the gain", 0.95, false, 2.0, true, true, Between::nothing, false, true},
        {"through a reverb without a core", 1.5, false, 1.0, false, true, Between::reverb, false, true},
        {"a gain effect in between", 0.45, false, 1.0, false, true, Between::tripler, false, true},
        {"on the output", -1.5, false, 1.0, false, true, Between::nothing, true, true},
        {"quiet on the output", 0.3, false, 2.0, false, true, Between::nothing, true, false},
    };
    constexpr size_t kFrames = 64;
    constexpr size_t kBlocks = 3;
    for (const Case& c : cases) {
        // reset comes before set_volume because it moves the target as well; in the other order a
        // ramp would have nothing left to do.
        auto make_volume = [&c] {
            auto v = std::make_shared<VTAudioVolume>();
            v->set_metered(c.metered);
            if (c.ramping) {
                v->set_change_volume_sample(1);
                v->reset(c.gain / 2);
            } else {
                v->reset(c.gain);
            }
            v->set_volume(c.gain);
            return v;
        };
        auto make_limiter = [] {
            auto l = std::make_shared<VTAudioEffectLimiter>();
            l->configure(3, 2048, 16);
            return l;
        };
        // The mixer and the reference each get their own volume and limiter, since both carry
        // state between blocks; shared objects would process every block twice.
        auto in_mixer_volume = make_volume();
        auto in_mixer_limiter = make_limiter();
        auto alone_volume = make_volume();
        auto alone_limiter = make_limiter();
        ReverbEffect alone_reverb(nullptr);
        Tripler alone_tripler;

        VTAudioMixer mixer(1, 1);
        auto input = std::make_shared<IVTAudioIO>();
        auto output = std::make_shared<IVTAudioIO>();
        ASSERT_EQ(mixer.add_input(input), 0);
        ASSERT_EQ(mixer.add_output(output), 0);
        // The volume runs before the effects, and the effects run in the order they are added, so
        // the limiter goes in last, behind whatever is placed between.
        if (c.on_output) {
            ASSERT_TRUE(mixer.add_output_volume(0, in_mixer_volume));
            ASSERT_TRUE(mixer.add_output_effect(0, in_mixer_limiter));
        } else {
            ASSERT_TRUE(mixer.add_input_volume(0, in_mixer_volume));
            if (c.between == Between::reverb) {
                ASSERT_TRUE(mixer.add_input_effect(0, std::make_shared<ReverbEffect>(nullptr)));
            } else if (c.between == Between::tripler) {
                ASSERT_TRUE(mixer.add_input_effect(0, std::make_shared<Tripler>()));
            }
            ASSERT_TRUE(mixer.add_input_effect(0, in_mixer_limiter));
        }
        for (size_t b = 0; b < kBlocks; ++b) {
            VTAudioDataEigen block = constant_block(0.25, kFrames, 2);
            for (size_t f = 0; f < kFrames; ++f) {
                // The sine alternates between the channels and runs on across blocks, while the
                // other samples stay at 0.25. Even doubled it peaks at 0.8, so without the tripler
                // the sample placed at frame 30 decides whether the limiter acts.
                block.at(f % 2, f) = 0.4 * std::sin(0.3 * static_cast<double>(f + b * kFrames));
            }
            block.at(1, 30) = c.loudest;
            // The NaN samples surround the loud one in time and across channels, where a search
            // for the maximum that lets NaN win would lose it.
            if (c.nan_around) {
                block.at(1, 29) = nan;
                block.at(0, 30) = nan;
                block.at(1, 31) = nan;
            }
            // The reference block is copied before the mixer sees the input, so both paths start
            // from the same bits.
            VTAudioDataEigen alone = block;
            input->push_data(block);
            mixer.do_process(2, kFrames);
            VTAudioDataEigen mixed;
            // The receiving block is shaped first, and the returned frame count confirms that it
            // was filled completely.
            mixed.clear(2, kFrames);
            ASSERT_EQ(output->pop_data(mixed), kFrames) << c.name;

            alone_volume->do_process(alone);
            if (c.between == Between::reverb) {
                alone_reverb.do_process(alone);
            } else if (c.between == Between::tripler) {
                alone_tripler.do_process(alone);
            }
            alone_limiter->do_process(alone);
            for (size_t f = 0; f < kFrames; ++f) {
                for (size_t ch = 0; ch < 2; ++ch) {
                    ASSERT_TRUE(same_bits(mixed.at(ch, f), alone.at(ch, f)))
                        << c.name << ": block " << b << ", frame " << f << ", channel " << ch << ": "
                        << mixed.at(ch, f) << " in the mixer, " << alone.at(ch, f) << " alone";
                }
            }
        }
        EXPECT_EQ(in_mixer_limiter->get_gain() < 1.0, c.limited) << c.name;
    }
}

TEST(Limiter, BypassLeavesBlocksAndKeepsTheDelayLine) {
    auto limiter = std::make_shared<VTAudioEffectLimiter>();
    set_limiter_param(limiter, 48000, 8);
    VTAudioDataEigen first = constant_block(0.0, 16);
    // With a look-ahead of 8, this block leaves its last eight samples, 0.08 to 0.15, in the delay
    // line.
    for (size_t s = 0; s < 16; ++s) {
        first.at(0, s) = 0.01 * static_cast<double>(s);
    }
    limiter->do_process(first);
    limiter->set_bypass(true);
    VTAudioDataEigen passed = constant_block(0.3, 8);
    limiter->do_process(passed);
    // A bypassed block is neither delayed nor fed to the delay line; had it been, the 0.3 samples
    // would come out in the next block.
    EXPECT_EQ(passed.at(0, 7), 0.3);
    limiter->set_bypass(false);
    VTAudioDataEigen after = constant_block(0.0, 8);
    limiter->do_process(after);
    EXPECT_DOUBLE_EQ(after.at(0, 0), 0.08);  // the samples held before the bypass come out
    EXPECT_DOUBLE_EQ(after.at(0, 7), 0.15);
}

// Quiet stretches take a shorter way through the limiter than loud ones; however a signal is cut into
// blocks, the output must be the same to the bit, through peaks, recoveries and quiet again.
TEST(Limiter, OutputDoesNotDependOnTheBlockSizes) {
    constexpr size_t kFrames = 1500;
    VTAudioDataEigen signal = constant_block(0.0, kFrames, 2);
    for (size_t s = 0; s < kFrames; ++s) {
        const double quiet = 0.6 * std::sin(0.013 * static_cast<double>(s));
        // There is a long loud stretch, a single loud frame and a short group of three, with gaps
        // for recovery. The right channel is louder and negative, so the shared gain must follow
        // magnitudes and not the left channel alone.
        const bool loud = (s >= 300 && s < 340) || s == 700 || (s >= 1100 && s < 1103);
        signal.at(0, s) = loud ? 1.8 : quiet;
        signal.at(1, s) = loud ? -2.5 : -quiet;
    }
    struct Case {
        unsigned long lookahead;
        std::vector<size_t> blocks;  // sizes cycled through
    };
    const Case cases[] = {{8, {1}}, {8, {7, 128, 3}}, {8, {128}}, {2, {5, 64}}, {0, {9, 128}}, {8, {1500}}};
    for (const Case& c : cases) {
        std::vector<double> outputs[2];
        // The first run takes the signal as one block and serves as the reference; the second cuts
        // it up with the case's sizes.
        const std::vector<size_t> runs[2] = {{kFrames}, c.blocks};
        for (size_t r = 0; r < 2; ++r) {
            const std::vector<size_t>& sizes = runs[r];
            auto limiter = std::make_shared<VTAudioEffectLimiter>();
            set_limiter_param(limiter, 48000, c.lookahead);
            std::vector<double>& out = outputs[r];
            size_t at = 0;
            for (size_t k = 0; at < kFrames; ++k) {
                // The last piece is cut to what remains: with blocks of 128, eleven fit into 1408
                // frames and the twelfth has 92.
                const size_t n = std::min(sizes[k % sizes.size()], kFrames - at);
                VTAudioDataEigen block = constant_block(0.0, n, 2);
                block.mutable_matrix() =
                    signal.matrix().middleCols(static_cast<Eigen::Index>(at), static_cast<Eigen::Index>(n));
                limiter->do_process(block);
                // Two channels of n frames lie together in memory as 2 * n values, so the pieces
                // join into one interleaved signal that can be compared whole.
                out.insert(out.end(), block.matrix().data(), block.matrix().data() + 2 * n);
                at += n;
            }
        }
        ASSERT_EQ(outputs[0].size(), 2 * kFrames);
        EXPECT_EQ(outputs[0], outputs[1]) << "look-ahead " << c.lookahead << ", first block " << c.blocks[0];
        if (c.lookahead == 8) {  // the gain had time to fall before the peaks left
            EXPECT_LT(*std::max_element(outputs[0].begin(), outputs[0].end()), 1.2);
        }
    }
}

TEST(Limiter, ChannelChangeStartsOver) {
    auto limiter = std::make_shared<VTAudioEffectLimiter>();
    set_limiter_param(limiter, 48000, 2);
    VTAudioDataEigen stereo = constant_block(0.5, 4, 2);
    limiter->do_process(stereo);
    VTAudioDataEigen mono = constant_block(0.25, 4, 1);
    limiter->do_process(mono);
    // The stereo block left 0.5 samples in the delay line. On the change to mono they are dropped,
    // so two frames of silence come out before the first 0.25.
    EXPECT_EQ(mono.at(0, 0), 0.0);  // fresh delay line
    EXPECT_EQ(mono.at(0, 2), 0.25);
}

}  // namespace
}  // namespace VTAudio

// ---- reverb ----

namespace {

// The test and the core share this log, so it can still be read after the effect has destroyed its
// core.
struct CoreLog {
    std::vector<std::string> calls;
    std::vector<int> process_frames;
    bool reset = false;
};

// Stands in for the effect core: halves the signal and records every call.
class FakeCore final : public heff::dmi::CCore {
public:
    explicit FakeCore(std::shared_ptr<CoreLog> log) : m_log(std::move(log)) {}
    ~FakeCore() override = default;
    uint32_t Reset() override {
        // Noting the call before passing it on lets a test see that the core was reset when its
        // effect went away.
        m_log->reset = true;
        return CCore::Reset();
    }
    uint32_t SetSampleRate(float rate) override {
        m_log->calls.push_back("rate " + std::to_string(static_cast<int>(rate)));
        return HEFF_RESULT_OK;
    }
    uint32_t SetDmiParameter(int id, int index, short value) override {
        // Calls are logged as "set id index value" in the order they arrive, so comparing the list
        // checks the order as well as the values.
        m_log->calls.push_back("set " + std::to_string(id) + " " + std::to_string(index) + " " +
                               std::to_string(value));
        return HEFF_RESULT_OK;
    }
    uint32_t GetDmiParameter(int, int, short*) override { return HEFF_RESULT_NOT_SUPPORTED; }
    uint32_t Process(float** in, float** out, int frames) override {
        m_log->process_frames.push_back(frames);
        for (int s = 0; s < frames; ++s) {
            out[0][s] = in[0][s] * 0.5f;
            // The added 0.125 exists on the right side alone, so a test can tell which output a
            // channel was taken from.
            out[1][s] = in[1][s] * 0.5f + 0.125f;  // marks the right output
        }
        return HEFF_RESULT_OK;
    }

private:
    std::shared_ptr<CoreLog> m_log;
};

VTAudio::VTAudioDataEigen ramp_block(size_t ch, size_t frames) {
    VTAudio::VTAudioDataEigen b;
    b.clear(ch, frames);
    for (size_t f = 0; f < frames; ++f) {
        for (size_t c = 0; c < ch; ++c) {
            // Multiples of 1/256 this small fit a float exactly, and so do their halves. The trip
            // through the core's float buffers therefore loses nothing and the tests can compare
            // with ==.
            b.at(c, f) = static_cast<double>((f % 100) + c) / 256.0;
        }
    }
    return b;
}

TEST(Reverb, WithoutCoreBlocksPassUnchanged) {
    ReverbEffect reverb(nullptr);
    EXPECT_FALSE(reverb.has_core());
    // The setters must also work without a core, since a caller may set them without asking
    // has_core first.
    reverb.set_amount(90);
    reverb.set_samplerate(48000);
    VTAudio::VTAudioDataEigen block = ramp_block(2, 128);
    const VTAudio::VTAudioDataEigen before = block;
    reverb.do_process(block);
    EXPECT_EQ(block.matrix(), before.matrix());
}

TEST(Reverb, SelectsTheTypeAndSendsOnlyAmountChanges) {
    auto log = std::make_shared<CoreLog>();
    {
        ReverbEffect reverb(std::make_unique<FakeCore>(log));
        ASSERT_TRUE(reverb.has_core());
        // The constructor alone makes these calls; clearing the log afterwards leaves what the
        // setters cause.
        const std::vector<std::string> setup = {"set 1 0 1", "set 2 0 0", "rate 44100", "set 3 9 32767"};
        EXPECT_EQ(log->calls, setup);
        log->calls.clear();
        reverb.set_amount(0);  // unchanged: the core hears nothing
        // 200 is clamped to 127 and sent once. Setting 127 afterwards is no change, so it adds no
        // call to the log.
        reverb.set_amount(200);
        EXPECT_EQ(reverb.get_amount(), 127);
        reverb.set_amount(127);
        reverb.set_samplerate(48000);
        EXPECT_EQ(log->calls, (std::vector<std::string>{"set 3 9 127", "rate 48000"}));
        EXPECT_FALSE(log->reset);
    }
    // Leaving the scope destroys the effect, and that is what resets the core; while the effect
    // lived, no reset was logged.
    EXPECT_TRUE(log->reset);
}

TEST(Reverb, ZeroAmountBypassAndOtherChannelCountsPass) {
    auto log = std::make_shared<CoreLog>();
    ReverbEffect reverb(std::make_unique<FakeCore>(log));
    VTAudio::VTAudioDataEigen block = ramp_block(2, 64);
    const VTAudio::VTAudioDataEigen before = block;
    // The amount is still its initial 0 and was never higher, so there is no tail to drain and the
    // core is not run.
    reverb.do_process(block);
    EXPECT_EQ(block.matrix(), before.matrix());
    reverb.set_amount(40);
    VTAudio::VTAudioDataEigen quad = ramp_block(4, 64);
    const VTAudio::VTAudioDataEigen quad_before = quad;
    reverb.do_process(quad);
    EXPECT_EQ(quad.matrix(), quad_before.matrix());
    // The amount is 40 by now and the block is stereo, so the bypass is the sole reason for this
    // block to pass.
    reverb.set_bypass(true);
    reverb.do_process(block);
    EXPECT_EQ(block.matrix(), before.matrix());
    EXPECT_TRUE(log->process_frames.empty());
}

TEST(Reverb, MonoTakesTheLeftOutputAndStereoBoth) {
    auto log = std::make_shared<CoreLog>();
    ReverbEffect reverb(std::make_unique<FakeCore>(log));
    reverb.set_amount(64);
    VTAudio::VTAudioDataEigen mono = ramp_block(1, 32);
    reverb.do_process(mono);
    EXPECT_EQ(mono.get_ch(), 1u);
    // The input 10 / 256 is halved to 10 / 512 with no 0.125 added, which shows that mono takes
    // the left output and does not mix the two.
    EXPECT_EQ(mono.at(0, 10), 10.0 / 512.0);
    VTAudio::VTAudioDataEigen stereo = ramp_block(2, 32);
    reverb.do_process(stereo);
    EXPECT_EQ(stereo.at(0, 10), 10.0 / 512.0);
    EXPECT_EQ(stereo.at(1, 10), 11.0 / 512.0 + 0.125);
}

TEST(Reverb, BlocksLargerThanTheBuffersAreProcessedInChunks) {
    auto log = std::make_shared<CoreLog>();
    ReverbEffect reverb(std::make_unique<FakeCore>(log));
    reverb.set_amount(100);
    // Two full buffers of 65536 frames and a rest of 4464 make the core run three times on one
    // block.
    const size_t frames = 2 * ReverbEffect::kBufferSamples + 4464;
    VTAudio::VTAudioDataEigen block = ramp_block(2, frames);
    reverb.do_process(block);
    EXPECT_EQ(log->process_frames, (std::vector<int>{65536, 65536, 4464}));
    ASSERT_EQ(block.get_sample(), frames);
    // The frames checked are the first, the two on either side of the first chunk border and the
    // last, where a wrong offset between chunks would show.
    for (size_t f : {size_t{0}, size_t{65535}, size_t{65536}, frames - 1}) {
        EXPECT_EQ(block.at(0, f), static_cast<double>(f % 100) / 512.0) << f;
        EXPECT_EQ(block.at(1, f), static_cast<double>((f % 100) + 1) / 512.0 + 0.125) << f;
    }
}

VTAudio::VTAudioDataEigen silent_block(size_t frames) {
    VTAudio::VTAudioDataEigen b;
    b.clear(2, frames);
    for (size_t f = 0; f < frames; ++f) {
        b.at(0, f) = 0.0;
        b.at(1, f) = 0.0;
    }
    return b;
}

// A 200 ms noise burst at a quarter of full scale in `frames`-long blocks, then silence.
std::vector<VTAudio::VTAudioDataEigen> burst_blocks(size_t total_frames, size_t frames, unsigned rate) {
    std::mt19937 noise(7);
    std::uniform_real_distribution<double> level(-0.25, 0.25);
    std::vector<VTAudio::VTAudioDataEigen> blocks;
    // Blocks keep their full length even when the total does not divide evenly: 12000 frames in
    // blocks of 256 give 47 blocks, or 12032 frames.
    for (size_t first = 0; first < total_frames; first += frames) {
        VTAudio::VTAudioDataEigen b = silent_block(frames);
        for (size_t f = 0; f < frames; ++f) {
            // A fifth of the rate is 200 ms, 9600 frames at 48000. The test is made per frame, so
            // the burst may end in the middle of a block.
            if (first + f < rate / 5) {
                b.at(0, f) = level(noise);
                b.at(1, f) = level(noise);
            }
        }
        blocks.push_back(std::move(b));
    }
    return blocks;
}

// The block must hold at least one sample, as Eigen has no maximum for an empty matrix.
double peak(const VTAudio::VTAudioDataEigen& b) {
    return b.matrix().cwiseAbs().maxCoeff();
}

TEST(Reverb, TheDefaultNodeAddsATailThatDecaysAndPassesAtAmountZero) {
    constexpr unsigned kRate = 48000;
    // Built without arguments, the effect makes its own core, so this test hears a real reverb and
    // checks levels, not exact samples.
    ReverbEffect reverb;
    ASSERT_TRUE(reverb.has_core());
    reverb.set_samplerate(kRate);
    reverb.set_amount(64);
    auto blocks = burst_blocks(3 * kRate, 480, kRate);
    std::vector<double> peaks;
    for (auto& b : blocks) {
        reverb.do_process(b);
        peaks.push_back(peak(b));
    }
    // 100 blocks per second: the tail is there half a second after the burst and fades by 2.5 s.
    const double after_half = *std::max_element(peaks.begin() + 70, peaks.begin() + 80);
    // The burst ends at block 20, so blocks 70 to 79 lie half a second behind it and blocks 250 to
    // 299 cover 2.5 to 3 seconds. Between the two the tail must fall by a factor of 100, which is
    // 40 dB.
    const double late = *std::max_element(peaks.begin() + 250, peaks.end());
    EXPECT_GT(after_half, 1e-3);
    EXPECT_LT(late, after_half / 100.0);

    // This effect keeps its initial amount of 0, so even the noise itself must pass through
    // unchanged.
    ReverbEffect off;
    off.set_samplerate(kRate);
    auto quiet = burst_blocks(kRate, 480, kRate);
    for (auto& b : quiet) {
        const VTAudio::VTAudioDataEigen before = b;
        off.do_process(b);
        ASSERT_EQ(b.matrix(), before.matrix());
    }
}

TEST(Reverb, SwitchedOffTheCoreDrainsItsTailSoThatTurningUpAgainStartsSilent) {
    constexpr unsigned kRate = 48000;
    ReverbEffect reverb;
    reverb.set_samplerate(kRate);
    reverb.set_amount(64);
    // A quarter of a second holds the 200 ms burst and about 50 ms of silence, so the tail is
    // still sounding when the amount drops to 0.
    for (auto& b : burst_blocks(kRate / 4, 256, kRate)) {
        reverb.do_process(b);
    }
    reverb.set_amount(0);
    // The drain is counted in frames, so its length follows from the sample rate set beforehand.
    EXPECT_EQ(reverb.drain_frames(), size_t{ReverbEffect::kDrainSeconds} * kRate);
    // While it drains the node passes every block unchanged.
    size_t frames = 0;
    while (reverb.drain_frames() > 0) {
        // The blocks are not silent, so any of this input that reached the draining core would
        // leave a new tail for the last check to find.
        VTAudio::VTAudioDataEigen b = ramp_block(2, 256);
        const VTAudio::VTAudioDataEigen before = b;
        reverb.do_process(b);
        ASSERT_EQ(b.matrix(), before.matrix());
        frames += 256;
        // The drain may overshoot by at most one block, as it is tested between blocks. The bound
        // also ends the loop if the count stops falling.
        ASSERT_LE(frames, size_t{ReverbEffect::kDrainSeconds} * kRate + 256);
    }
    // Turned up again on silence: the tail of the burst is gone, not replayed from where it stopped.
    reverb.set_amount(64);
    double loudest = 0.0;
    // 200 blocks of 256 frames are a little over a second of silence, long enough for a remaining
    // tail to come out.
    for (int k = 0; k < 200; ++k) {
        VTAudio::VTAudioDataEigen b = silent_block(256);
        reverb.do_process(b);
        loudest = std::max(loudest, peak(b));
    }
    // The limit is tiny but not zero, since a decaying tail leaves a small remainder.
    EXPECT_LT(loudest, 1e-5);
}

}  // namespace
