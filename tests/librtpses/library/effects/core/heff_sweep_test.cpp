/*
 * Plays audio through the variation effects and checks what comes out, at 44.1 and 48 kHz. Sweep
 * works from a hand-written table of keys and parameter edits, EveryVariationType from the key
 * list with preset defaults. Both let a core settle on silence, because the selected type takes
 * over only while audio runs, then feed it noise, a non-finite burst and noise again. A third test
 * looks each registered type up in the preset tables. The last one drives bare blocks, without a
 * core, through a shuffled chain of types and compares their register words with those of fresh
 * blocks.
 */
#include "heff_dmi.h"

#include <EveryTypeSupport.h>
#include <sef_block.h>
#include <up_block.h>
#include <up_types.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <random>
#include <string>
#include <vector>

// Every base type by its preset key through the variation model, on pink noise at the two rates the
// application runs. Each family that lands adds its rows; a row says what its output must be.
namespace {

using heff::dmi::CCore;
using heff::dmi::HeffDmi::CModel;

// Silent asks for an energy of exactly zero, Input for outputs equal to their inputs sample by
// sample with no delay, Effect for some output that differs from the input in at least one sample.
enum class Expect { Silent, Input, Effect };

// The name becomes part of the gtest name, so it must be unique in the table and hold only
// letters, digits and underscores.
struct SweepRow {
    const char* name;
    // Sent as DMI parameter 1, with lsb as parameter 2. Both are needed to pick a type: 78 with
    // lsb 0, 1 and 2 gives bases 255, 257 and 258.
    short msb;
    short lsb;
    uint32_t base;
    Expect expect;
    /** User parameters set after the key: index, value; -1 ends the list. */
    short user[4][2];
};

// A base may have several rows with other parameters, as 125 does for chorus and chorus_mono. A
// list shorter than four pairs needs its -1 entry: the pairs left out are zero-filled and would
// otherwise set parameter 0 to 0. A row with four pairs, such as amp_simulator_2, ends with the
// array.
const SweepRow kRows[] = {
    {"no_effect", 0, 0, 123, Expect::Silent, {{-1, 0}}},
    {"through", 64, 0, 124, Expect::Input, {{-1, 0}}},
    {"chorus", 65, 0, 125, Expect::Effect, {{-1, 0}}},
    {"chorus_mono", 65, 0, 125, Expect::Effect, {{14, 0}, {-1, 0}}},
    {"three_phase_chorus", 65, 2, 126, Expect::Effect, {{-1, 0}}},
    {"celeste", 66, 0, 127, Expect::Effect, {{-1, 0}}},
    {"flanger", 67, 0, 128, Expect::Effect, {{-1, 0}}},
    {"symphonic", 68, 0, 129, Expect::Effect, {{-1, 0}}},
    {"tempo_flanger", 107, 0, 142, Expect::Effect, {{-1, 0}}},
    {"delay_lcr", 5, 0, 130, Expect::Effect, {{-1, 0}}},
    {"delay_lr", 6, 0, 131, Expect::Effect, {{-1, 0}}},
    {"echo", 7, 0, 132, Expect::Effect, {{1, 127}, {3, 127}, {-1, 0}}},
    {"cross_delay", 8, 0, 133, Expect::Effect, {{-1, 0}}},
    {"tempo_delay", 21, 0, 134, Expect::Effect, {{-1, 0}}},
    {"tempo_echo", 21, 8, 135, Expect::Effect, {{-1, 0}}},
    {"tempo_cross_delay", 22, 0, 136, Expect::Effect, {{-1, 0}}},
    {"rotary", 69, 0, 137, Expect::Effect, {{-1, 0}}},
    {"two_rotor_rotary", 86, 0, 138, Expect::Effect, {{-1, 0}}},
    {"tremolo", 70, 0, 139, Expect::Effect, {{-1, 0}}},
    {"auto_pan", 71, 0, 140, Expect::Effect, {{-1, 0}}},
    {"ambience", 88, 0, 141, Expect::Effect, {{-1, 0}}},
    {"vibe", 119, 0, 144, Expect::Effect, {{-1, 0}}},
    {"auto_wah", 78, 0, 255, Expect::Effect, {{-1, 0}}},
    {"touch_wah", 82, 0, 256, Expect::Effect, {{-1, 0}}},
    {"auto_wah_distortion", 78, 1, 257, Expect::Effect, {{-1, 0}}},
    {"auto_wah_overdrive", 78, 2, 258, Expect::Effect, {{-1, 0}}},
    {"touch_wah_2", 82, 1, 259, Expect::Effect, {{10, 40}, {-1, 0}}},
    {"touch_wah_distortion", 82, 2, 260, Expect::Effect, {{-1, 0}}},
    {"touch_wah_overdrive", 82, 8, 261, Expect::Effect, {{-1, 0}}},
    {"amp_simulator", 75, 1, 53, Expect::Effect, {{0, 100}, {-1, 0}}},
    {"lo_fi", 94, 0, 115, Expect::Effect, {{0, 7}, {-1, 0}}},
    {"auto_pan_2", 71, 1, 51, Expect::Effect, {{1, 127}, {3, 3}, {2, 127}, {-1, 0}}},
    {"stereo_distortion", 73, 8, 205, Expect::Effect, {{0, 100}, {-1, 0}}},
    {"stereo_overdrive", 74, 8, 206, Expect::Effect, {{0, 100}, {-1, 0}}},
    {"stereo_amp", 75, 8, 207, Expect::Effect, {{0, 100}, {1, 3}, {-1, 0}}},
    {"vintage_distortion", 98, 2, 234, Expect::Effect, {{0, 90}, {-1, 0}}},
    {"vintage_distortion_delay", 98, 3, 235, Expect::Effect, {{0, 90}, {1, 3}, {8, 120}, {-1, 0}}},
    {"vintage_distortion_tempo_delay", 103, 1, 236, Expect::Effect, {{0, 90}, {1, 4}, {6, 120}, {-1, 0}}},
    {"distortion", 73, 0, 56, Expect::Effect, {{0, 100}, {4, 100}, {9, 64}, {-1, 0}}},
    {"overdrive", 74, 0, 57, Expect::Effect, {{0, 100}, {4, 100}, {9, 64}, {-1, 0}}},
    {"amp_simulator_2", 75, 0, 58, Expect::Effect, {{0, 100}, {1, 2}, {3, 100}, {9, 64}}},
    {"compressor_distortion", 73, 1, 59, Expect::Effect, {{0, 100}, {4, 100}, {9, 64}, {-1, 0}}},
    {"compressor_distortion_delay", 96, 0, 60, Expect::Effect, {{0, 3000}, {2, 100}, {9, 64}, {-1, 0}}},
    {"compressor_overdrive_delay", 96, 1, 61, Expect::Effect, {{0, 3000}, {2, 100}, {9, 64}, {-1, 0}}},
    {"distortion_delay", 95, 0, 62, Expect::Effect, {{0, 3000}, {3, 100}, {4, 100}, {9, 64}}},
    {"overdrive_delay", 95, 1, 63, Expect::Effect, {{0, 3000}, {3, 100}, {4, 100}, {9, 64}}},
    {"compressor_distortion_tempo_delay", 101, 0, 64, Expect::Effect, {{0, 11}, {2, 100}, {9, 64}, {-1, 0}}},
    {"compressor_overdrive_tempo_delay", 101, 1, 65, Expect::Effect, {{0, 11}, {2, 100}, {9, 64}, {-1, 0}}},
    {"distortion_tempo_delay", 100, 0, 66, Expect::Effect, {{0, 11}, {2, 100}, {9, 64}, {-1, 0}}},
    {"overdrive_tempo_delay", 100, 1, 67, Expect::Effect, {{0, 11}, {2, 100}, {9, 64}, {-1, 0}}},
    {"compressor", 83, 0, 76, Expect::Effect, {{3, 7}, {-1, 0}}},
    {"enhancer", 81, 0, 77, Expect::Effect, {{1, 127}, {-1, 0}}},
    {"noise_gate", 84, 0, 78, Expect::Effect, {{-1, 0}}},
    {"isolator", 115, 0, 114, Expect::Effect, {{1, 100}, {4, 1}, {-1, 0}}},
    {"dynamic_filter", 109, 0, 83, Expect::Effect, {{-1, 0}}},
    {"wah_distortion_delay", 97, 0, 251, Expect::Effect, {{-1, 0}}},
    {"wah_overdrive_delay", 97, 1, 252, Expect::Effect, {{-1, 0}}},
    {"wah_distortion_tempo_delay", 102, 0, 253, Expect::Effect, {{-1, 0}}},
    {"wah_overdrive_tempo_delay", 102, 1, 254, Expect::Effect, {{-1, 0}}},
    {"dual_rotary", 99, 0, 84, Expect::Effect, {{-1, 0}}},
    {"dual_rotary_fast", 99, 0, 84, Expect::Effect, {{15, 1}, {6, 60}, {7, 60}, {8, 64}}},
    {"dual_rotary_2", 99, 1, 85, Expect::Effect, {{-1, 0}}},
    {"dual_rotary_2_fast", 99, 1, 85, Expect::Effect, {{15, 1}, {6, 60}, {7, 60}, {8, 64}}},
    {"distortion_rotary", 69, 1, 90, Expect::Effect, {{-1, 0}}},
    {"overdrive_rotary", 69, 2, 91, Expect::Effect, {{-1, 0}}},
    {"amp_simulator_rotary", 69, 3, 92, Expect::Effect, {{-1, 0}}},
    {"amp_simulator_rotary_stopped", 69, 3, 92, Expect::Effect, {{0, 0}, {2, 3}, {-1, 0}}},
    {"distortion_two_way_rotary", 86, 1, 93, Expect::Effect, {{-1, 0}}},
    {"overdrive_two_way_rotary", 86, 2, 94, Expect::Effect, {{-1, 0}}},
    {"amp_simulator_two_way_rotary", 86, 3, 95, Expect::Effect, {{-1, 0}}},
    {"amp_simulator_two_way_rotary_fast", 86, 3, 95, Expect::Effect, {{0, 127}, {12, 1}, {3, 127}, {-1, 0}}},
    {"phaser", 72, 0, 161, Expect::Effect, {{-1, 0}}},
    {"phaser_full_feedback_22_stages", 72, 0, 161, Expect::Effect, {{3, 127}, {10, 22}, {11, 1}, {-1, 0}}},
    {"stereo_phaser", 72, 8, 162, Expect::Effect, {{-1, 0}}},
    {"stereo_phaser_11_stages", 72, 8, 162, Expect::Effect, {{3, 1}, {10, 11}, {12, 124}, {-1, 0}}},
    {"tempo_phaser", 108, 0, 164, Expect::Effect, {{-1, 0}}},
    {"dynamic_phaser", 111, 0, 89, Expect::Effect, {{-1, 0}}},
    {"dynamic_phaser_6_stages_falling", 111, 0, 89, Expect::Effect, {{2, 1}, {6, 1}, {10, 6}, {-1, 0}}},
    {"dynamic_flanger", 110, 0, 82, Expect::Effect, {{-1, 0}}},
    {"dynamic_flanger_longest_full_feedback",
     110,
     0,
     82,
     Expect::Effect,
     {{1, 127}, {2, 127}, {6, 1}, {-1, 0}}},
    {"vintage_flanger", 104, 0, 239, Expect::Effect, {{-1, 0}}},
    {"vintage_flanger_noise_full_feedback",
     104,
     0,
     239,
     Expect::Effect,
     {{0, 127}, {2, 2}, {4, 200}, {-1, 0}}},
    {"vintage_flanger_widest_inverted", 104, 0, 239, Expect::Effect, {{1, 127}, {3, 139}, {4, 0}, {-1, 0}}},
    {"ring_modulator", 113, 0, 199, Expect::Effect, {{-1, 0}}},
    {"dynamic_ring_modulator", 112, 0, 200, Expect::Effect, {{-1, 0}}},
    {"talk_modulator", 93, 0, 214, Expect::Effect, {{-1, 0}}},
    {"pitch_change", 80, 0, 153, Expect::Effect, {{-1, 0}}},
    {"pitch_change_2", 80, 1, 154, Expect::Effect, {{-1, 0}}},
    {"pitch_change_2_down_full_feedback", 80, 1, 154, Expect::Effect, {{0, 40}, {4, 127}, {1, 127}, {-1, 0}}},
    {"detune", 87, 0, 155, Expect::Effect, {{-1, 0}}},
    {"three_band_eq", 76, 0, 156, Expect::Effect, {{0, 76}, {-1, 0}}},
    {"two_band_eq", 77, 0, 157, Expect::Effect, {{-1, 0}}},
    {"vocal_cancel", 85, 0, 158, Expect::Effect, {{-1, 0}}},
    {"multiband_compressor", 105, 0, 116, Expect::Effect, {{-1, 0}}},
    {"multiband_compressor_low_thresholds", 105, 0, 116, Expect::Effect, {{0, 9}, {1, 32}, {-1, 0}}},
};

struct Case {
    SweepRow row;
    float rate;
};

// Row k gives cases 2k at 44.1 kHz and 2k + 1 at 48 kHz.
std::vector<Case> Cases() {
    std::vector<Case> cases;
    for (const SweepRow& row : kRows) {
        for (const float rate : {44100.0f, 48000.0f}) {
            cases.push_back({row, rate});
        }
    }
    return cases;
}

/** Pink noise (three-pole approximation) at about -12 dBFS, seeded. */
std::vector<float> Pink(size_t n, unsigned seed) {
    // A fixed seed gives the same noise on every run. Callers pass different seeds for left and
    // right, so a swap or mix of the channels shows up as changed samples.
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> white(-1.0f, 1.0f);
    std::vector<float> out(n);
    float b0 = 0.0f, b1 = 0.0f, b2 = 0.0f;
    for (float& y : out) {
        const float w = white(rng);
        // Each state is a one-pole low-pass of the same white sample. The pole at 0.99765 decays
        // slowest and carries the lowest frequencies, the one at 0.57 fastest; their sum falls by
        // roughly 3 dB per octave.
        b0 = 0.99765f * b0 + w * 0.0990460f;
        b1 = 0.96300f * b1 + w * 0.2965164f;
        b2 = 0.57000f * b2 + w * 1.0526913f;
        y = 0.25f * (b0 + b1 + b2 + w * 0.1848f) / 4.0f;
    }
    return out;
}

/** One call of NaN and both infinities on both inputs. */
void ProcessBurst(CCore& core, std::vector<float>& outL, std::vector<float>& outR, int frames) {
    std::vector<float> burst(static_cast<size_t>(frames));
    for (size_t i = 0; i < burst.size(); ++i) {
        const float bad[3] = {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                              -std::numeric_limits<float>::infinity()};
        // The values repeat by index, so a call of 128 frames holds 43 NaN, 43 positive and 42
        // negative infinities.
        burst[i] = bad[i % 3];
    }
    float* in[2] = {burst.data(), burst.data()};
    float* out[2] = {outL.data(), outR.data()};
    // The output lands at the start of outL and outR, which must hold at least `frames` samples.
    // What was captured there is lost, so callers judge it before they send the burst.
    core.Process(in, out, frames);
}

class Sweep : public testing::TestWithParam<Case> {};

// ASSERT ends the case where later checks would mean nothing, such as a refused key. The verdicts
// use EXPECT, so energy and sameness are both reported.
TEST_P(Sweep, RunsFiniteBoundedAndAsItsRowSays) {
    const SweepRow& row = GetParam().row;
    std::unique_ptr<CCore> core(heff_dmi_CreateVar());
    ASSERT_EQ(core->SetSampleRate(GetParam().rate), 0u);
    ASSERT_EQ(core->SetDmiParameter(1, 0, row.msb), 0u);
    ASSERT_EQ(core->SetDmiParameter(2, 0, row.lsb), 0u);
    for (const auto& p : row.user) {
        // Reading stops at the first negative index or after four pairs. The flanger row sets
        // nothing; the echo row sets parameters 1 and 3 to 127.
        if (p[0] < 0) {
            break;
        }
        ASSERT_EQ(core->SetDmiParameter(3, p[0], p[1]), 0u);
    }
    constexpr int kCall = 128;
    constexpr size_t kFrames = 8192;
    // The selection is applied once the start-up fade has run; its own fade-in follows.
    std::vector<float> silence(kCall, 0.0f), sink(kCall);
    float* quiet[2] = {silence.data(), silence.data()};
    float* drain[2] = {sink.data(), sink.data()};
    // 64 calls of 128 frames are 8192 frames, about 186 ms at 44.1 kHz and 171 ms at 48 kHz. With
    // fewer calls the noise could meet a fade, or a block that does not yet run the row's type.
    for (int k = 0; k < 64; ++k) {
        core->Process(quiet, drain, kCall);
    }
    // A mismatch here means the verdicts below would judge another type. The static_cast is not
    // checked at run time: it relies on heff_dmi_CreateVar returning a CModel.
    EXPECT_EQ(static_cast<CModel&>(*core).BlockForTest()->rec.baseType, row.base);

    std::vector<float> left = Pink(kFrames, 1), right = Pink(kFrames, 2);
    std::vector<float> outL(kFrames), outR(kFrames);
    // kFrames is a multiple of kCall, so the last of the 64 calls ends exactly at the end of the
    // buffers.
    for (size_t done = 0; done < kFrames; done += kCall) {
        float* in[2] = {left.data() + done, right.data() + done};
        float* out[2] = {outL.data() + done, outR.data() + done};
        core->Process(in, out, kCall);
    }
    double energy = 0.0;
    bool same = true;
    for (size_t i = 0; i < kFrames; ++i) {
        // Left and right share one energy and one flag, so a single differing sample on either
        // side clears `same`.
        for (const auto& [y, x] : {std::pair{outL[i], left[i]}, std::pair{outR[i], right[i]}}) {
            ASSERT_TRUE(std::isfinite(y)) << i;
            ASSERT_LE(std::fabs(y), 4.0f) << i;
            // Squared in double, even the smallest float, about 1.4e-45, stays above zero at about
            // 2e-90. The sum is therefore 0 only when every sample is.
            energy += static_cast<double>(y) * y;
            same = same && y == x;
        }
    }
    switch (row.expect) {
        case Expect::Silent:
            EXPECT_EQ(energy, 0.0);
            break;
        case Expect::Input:
            EXPECT_TRUE(same);
            break;
        case Expect::Effect:
            // Both checks are needed: silence would pass the second alone, and an untouched input
            // would pass the first alone.
            EXPECT_GT(energy, 0.0);
            EXPECT_FALSE(same);
            break;
    }

    // A burst of NaN and infinities, then noise again: the output stays finite.
    ProcessBurst(*core, outL, outR, kCall);
    float* out[2] = {outL.data(), outR.data()};
    // Each of the 16 calls writes to the start of the output buffers, so its 128 frames are
    // checked before the next call overwrites them.
    for (size_t done = 0; done < 2048; done += kCall) {
        float* in[2] = {left.data() + done, right.data() + done};
        core->Process(in, out, kCall);
        for (int i = 0; i < kCall; ++i) {
            ASSERT_TRUE(std::isfinite(outL[static_cast<size_t>(i)]) &&
                        std::isfinite(outR[static_cast<size_t>(i)]));
        }
    }
}

// Gives names such as echo_44100. The cast to int keeps a decimal point out, which gtest does not
// accept in a test name.
INSTANTIATE_TEST_SUITE_P(BaseTypes, Sweep, testing::ValuesIn(Cases()), [](const auto& c) {
    return std::string(c.param.row.name) + "_" + std::to_string(static_cast<int>(c.param.rate));
});

// ---- Every type of the types table ----

using heff::dmi::up::sef::BlockU5m;

using veltrano::test::effects::Kernel;
using veltrano::test::effects::KernelOf;
using veltrano::test::effects::TypeKey;
using veltrano::test::effects::VariationTypeKeys;

// Every record of the types table is reachable by a preset key of one of the three effect blocks, so the
// sweep over the variation keys and the reverb and chorus tests between them leave no type out.
TEST(EveryType, EachRegisteredTypeHasAPresetKey) {
    heff::dmi::up::BaseEffectTypeManager::Initialize();
    const heff::dmi::up::BaseEffectType* records = heff::dmi::up::BaseEffectTypeManager::Records();
    for (int k = 0; k < heff::dmi::up::UP_BASE_TYPE_COUNT; ++k) {
        const uint32_t base = records[k].id;
        // The table is taken by reference and keeps its array type, so std::end knows its length
        // and the three tables may differ in size.
        const auto has = [&](const auto& table) {
            return std::any_of(std::begin(table), std::end(table),
                               [&](const uef::PresetEffectType& p) { return p.baseType == base; });
        };
        // One hit in any of the three tables is enough. EXPECT lets the loop go on, so one run
        // lists every base that has no key.
        EXPECT_TRUE(has(uef::uef_tVariationPresets) || has(uef::uef_tReverbPresets) ||
                    has(uef::uef_tChorusPresets))
            << "base " << base;
    }
}

struct TypeCase {
    TypeKey key;
    float rate;
};

// The keys come from VariationTypeKeys, so a key added there is tested at both rates without an
// edit here.
std::vector<TypeCase> TypeCases() {
    std::vector<TypeCase> cases;
    for (const TypeKey& k : VariationTypeKeys()) {
        for (const float rate : {44100.0f, 48000.0f}) {
            cases.push_back({k, rate});
        }
    }
    return cases;
}

class EveryVariationType : public testing::TestWithParam<TypeCase> {};

// Each type by its key with the preset's own parameters: the output is finite and bounded, silent, the
// input or an effect as its kernel says; a burst of NaN and infinities leaves it finite and processing.
// A type whose family still runs the silent stand-in is reported as skipped, so the row turns into a full
// check the moment the family lands.
TEST_P(EveryVariationType, ProcessesFiniteAudioAsItsKernelSays) {
    const TypeCase& c = GetParam();
    std::unique_ptr<CCore> core(heff_dmi_CreateVar());
    ASSERT_EQ(core->SetSampleRate(c.rate), 0u);
    ASSERT_EQ(core->SetDmiParameter(1, 0, c.key.msb), 0u);
    ASSERT_EQ(core->SetDmiParameter(2, 0, c.key.lsb), 0u);
    constexpr int kCall = 128;
    constexpr size_t kFrames = 8192;
    std::vector<float> silence(kCall, 0.0f), sink(kCall);
    float* quiet[2] = {silence.data(), silence.data()};
    float* drain[2] = {sink.data(), sink.data()};
    for (int k = 0; k < 64; ++k) {
        core->Process(quiet, drain, kCall);
    }
    // KernelOf needs the concrete block type, hence the second cast. The reference points into the
    // core and is valid only while the core lives.
    auto& block = static_cast<BlockU5m&>(*static_cast<CModel&>(*core).BlockForTest());
    ASSERT_EQ(block.rec.baseType, c.key.base);
    // The expectation is read from the settled block, after the base check, so it describes the
    // type under test.
    const Kernel kind = KernelOf(block, c.key.base);
    std::vector<float> left = Pink(kFrames, 1), right = Pink(kFrames, 2);
    std::vector<float> outL(kFrames), outR(kFrames);
    // Starts at the top of the noise and of the output buffers each time, so `frames` must be a
    // multiple of 128 and no more than kFrames. It returns the energy and whether the output
    // equalled the input.
    const auto run = [&](size_t frames) {
        double energy = 0.0;
        bool same = true;
        for (size_t done = 0; done < frames; done += kCall) {
            float* in[2] = {left.data() + done, right.data() + done};
            float* out[2] = {outL.data() + done, outR.data() + done};
            core->Process(in, out, kCall);
        }
        for (size_t i = 0; i < frames; ++i) {
            for (const auto& [y, x] : {std::pair{outL[i], left[i]}, std::pair{outR[i], right[i]}}) {
                // ASSERT would not compile here: it leaves with a bare return, and this lambda
                // returns a pair.
                EXPECT_TRUE(std::isfinite(y) && std::fabs(y) <= 4.0f) << i << " " << y;
                energy += static_cast<double>(y) * y;
                same = same && y == x;
            }
        }
        return std::pair{energy, same};
    };
    const auto check = [&](const char* when, std::pair<double, bool> result) {
        switch (kind) {
            case Kernel::Silent:
                EXPECT_EQ(result.first, 0.0) << when;
                break;
            case Kernel::Through:
                EXPECT_TRUE(result.second) << when;
                break;
            // Every kernel other than Silent and Through is held to the rule for an effect.
            default:
                EXPECT_GT(result.first, 0.0) << when;
                EXPECT_FALSE(result.second) << when;
                break;
        }
    };
    check("on noise", run(kFrames));

    ProcessBurst(*core, outL, outR, kCall);
    // The full verdict is asked for again, not just finite samples: an effect that fell silent
    // after the burst would fail on its energy.
    check("after a burst of NaN and infinities", run(4096));
}

INSTANTIATE_TEST_SUITE_P(TypesTable, EveryVariationType, testing::ValuesIn(TypeCases()), [](const auto& c) {
    return std::to_string(c.param.key.base) + "_" + std::to_string(static_cast<int>(c.param.rate));
});

// ---- Switching between every type ----

/** The block's register words: what its family sent, the state a fresh block of the type must share. */
struct BlockWords {
    std::vector<int16_t> coef;
    std::vector<uint32_t> adrs;
    std::vector<uint16_t> lfo;
    // Compares lengths as well as contents, so a type that sends a different number of
    // coefficients counts as a mismatch.
    bool operator==(const BlockWords&) const = default;
};

// Copies the registers, so the result does not change when the block runs on. Each LFO has two
// words: an lfoCount of 2 gives 4 entries.
BlockWords WordsOf(const BlockU5m& block) {
    const UP_CBlock_s& r = block.rec;
    return {std::vector<int16_t>(r.coef, r.coef + r.coefCount),
            std::vector<uint32_t>(r.adrs, r.adrs + UP_ADRS_REGS),
            std::vector<uint16_t>(r.lfo, r.lfo + 2 * r.lfoCount)};
}

std::unique_ptr<BlockU5m> NewBlock(float rate) {
    std::unique_ptr<BlockU5m> block(static_cast<BlockU5m*>(heff::dmi::up_sef_u5m_Create(2, 0, 2)));
    block->SetSampleRate(rate);
    return block;
}

// Loads the key's default user and hidden parameters before setting the type, so two blocks given
// the same key start from the same values.
void Select(BlockU5m& block, const TypeKey& key) {
    uint16_t u[32];
    uint16_t h[32];
    uef_GetDefaultUserParameterList(UEF_EFF_BLK_VARIATION, key.msb, key.lsb, u);
    uef_GetDefaultHiddenParameterList(UEF_EFF_BLK_VARIATION, key.msb, key.lsb, h);
    block.SetType(key.base, u, h);
}

/** Runs `seconds` of quiet noise through `block` in 128-frame calls. */
void RunFor(BlockU5m& block, float rate, double seconds) {
    // Only whole calls are run: 0.1 s at 44.1 kHz is 4410 frames, which makes 34 calls or 4352
    // frames, and the rest is dropped.
    const auto frames = static_cast<size_t>(seconds * static_cast<double>(rate));
    // The seeds start afresh on each call, so two blocks run at the same rate for the same time
    // hear identical noise.
    std::vector<float> l = Pink(frames, 3), r = Pink(frames, 4);
    for (size_t done = 0; done + 128 <= frames; done += 128) {
        float* io[2] = {l.data() + done, r.data() + done};
        // Input and output are the same buffers, so the block works in place.
        block.Process(io, io, 128);
    }
}

// Through every type in a seeded random order: a parameter change just before each switch arms whatever
// the old family defers, and a rate change just after it resets the block at once onto the new type.
// 100 ms later the block's words are those of a fresh block set straight to that type at that rate: the
// old family leaves nothing behind.
TEST(EveryType, SwitchingInARandomOrderLeavesTheWordsOfAFreshBlock) {
    std::vector<TypeKey> order = VariationTypeKeys();
    // VELTRANO_TYPE_ORDER_SEED repeats an order a run printed.
    const char* given = std::getenv("VELTRANO_TYPE_ORDER_SEED");
    // strtoul yields 0 for text that does not start with a number, and 0 is then the seed.
    const unsigned seed =
        given != nullptr ? static_cast<unsigned>(std::strtoul(given, nullptr, 10)) : std::random_device{}();
    std::printf("type order seed %u\n", seed);
    std::mt19937 rng(seed);
    // A seed repeats its order only with the same key list and the same standard library, since
    // the standard does not fix how std::shuffle draws from the generator.
    std::shuffle(order.begin(), order.end(), rng);
    float rate = 44100.0f;
    auto block = NewBlock(rate);
    Select(*block, order.front());
    RunFor(*block, rate, 0.2);
    // The first type serves only as a predecessor, so n keys give n - 1 comparisons.
    for (size_t k = 1; k < order.size(); ++k) {
        const TypeKey& next = order[k];
        for (const int index : {0, 1, 2}) {
            // Moves the parameter to the end of its range where it is not: with a range of 0 to
            // 127, 64 becomes 0 and 0 becomes 127. The write is thus a real change whenever the
            // range has more than one value.
            block->SetUprm(index, static_cast<uint16_t>(block->GetUprm(index) == block->GetUmin(index)
                                                            ? block->GetUmax(index)
                                                            : block->GetUmin(index)));
        }
        Select(*block, next);
        // Alternates the rate, so that each switch comes with a real rate change: odd k runs at 48
        // kHz, even k at 44.1 kHz.
        rate = rate == 44100.0f ? 48000.0f : 44100.0f;
        block->SetSampleRate(rate);
        // No audio has run since Select, so this holds only if the rate change itself put the new
        // type in place.
        ASSERT_EQ(block->rec.baseType, next.base) << "seed " << seed;
        RunFor(*block, rate, 0.1);
        auto fresh = NewBlock(rate);
        Select(*fresh, next);
        // Repeats the switched block's order of calls, type first and rate after, and then runs
        // the same length of noise.
        fresh->SetSampleRate(rate);
        RunFor(*fresh, rate, 0.1);
        ASSERT_EQ(fresh->rec.baseType, next.base);
        // Two empty coefficient lists would compare equal and prove nothing.
        ASSERT_FALSE(WordsOf(*fresh).coef.empty());
        EXPECT_TRUE(WordsOf(*block) == WordsOf(*fresh))
            << "base " << next.base << " after " << order[k - 1].base << ", seed " << seed;
    }
}

}  // namespace
