#include "heff_dmi.h"

#include <up_block.h>

#include <gtest/gtest.h>

#include <cmath>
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

enum class Expect { Silent, Input, Effect };

struct SweepRow {
    const char* name;
    short msb;
    short lsb;
    uint32_t base;
    Expect expect;
    /** User parameters set after the key: index, value; -1 ends the list. */
    short user[4][2];
};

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
};

struct Case {
    SweepRow row;
    float rate;
};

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
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> white(-1.0f, 1.0f);
    std::vector<float> out(n);
    float b0 = 0.0f, b1 = 0.0f, b2 = 0.0f;
    for (float& y : out) {
        const float w = white(rng);
        b0 = 0.99765f * b0 + w * 0.0990460f;
        b1 = 0.96300f * b1 + w * 0.2965164f;
        b2 = 0.57000f * b2 + w * 1.0526913f;
        y = 0.25f * (b0 + b1 + b2 + w * 0.1848f) / 4.0f;
    }
    return out;
}

class Sweep : public testing::TestWithParam<Case> {};

TEST_P(Sweep, RunsFiniteBoundedAndAsItsRowSays) {
    const SweepRow& row = GetParam().row;
    std::unique_ptr<CCore> core(heff_dmi_CreateVar());
    ASSERT_EQ(core->SetSampleRate(GetParam().rate), 0u);
    ASSERT_EQ(core->SetDmiParameter(1, 0, row.msb), 0u);
    ASSERT_EQ(core->SetDmiParameter(2, 0, row.lsb), 0u);
    for (const auto& p : row.user) {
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
    for (int k = 0; k < 64; ++k) {
        core->Process(quiet, drain, kCall);
    }
    EXPECT_EQ(static_cast<CModel&>(*core).BlockForTest()->rec.baseType, row.base);

    std::vector<float> left = Pink(kFrames, 1), right = Pink(kFrames, 2);
    std::vector<float> outL(kFrames), outR(kFrames);
    for (size_t done = 0; done < kFrames; done += kCall) {
        float* in[2] = {left.data() + done, right.data() + done};
        float* out[2] = {outL.data() + done, outR.data() + done};
        core->Process(in, out, kCall);
    }
    double energy = 0.0;
    bool same = true;
    for (size_t i = 0; i < kFrames; ++i) {
        for (const auto& [y, x] : {std::pair{outL[i], left[i]}, std::pair{outR[i], right[i]}}) {
            ASSERT_TRUE(std::isfinite(y)) << i;
            ASSERT_LE(std::fabs(y), 4.0f) << i;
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
            EXPECT_GT(energy, 0.0);
            EXPECT_FALSE(same);
            break;
    }

    // A burst of NaN and infinities, then noise again: the output stays finite.
    std::vector<float> burst(kCall);
    for (size_t i = 0; i < burst.size(); ++i) {
        const float bad[3] = {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                              -std::numeric_limits<float>::infinity()};
        burst[i] = bad[i % 3];
    }
    float* bad[2] = {burst.data(), burst.data()};
    float* out[2] = {outL.data(), outR.data()};
    core->Process(bad, out, kCall);
    for (size_t done = 0; done < 2048; done += kCall) {
        float* in[2] = {left.data() + done, right.data() + done};
        core->Process(in, out, kCall);
        for (int i = 0; i < kCall; ++i) {
            ASSERT_TRUE(std::isfinite(outL[static_cast<size_t>(i)]) &&
                        std::isfinite(outR[static_cast<size_t>(i)]));
        }
    }
}

INSTANTIATE_TEST_SUITE_P(BaseTypes, Sweep, testing::ValuesIn(Cases()), [](const auto& c) {
    return std::string(c.param.row.name) + "_" + std::to_string(static_cast<int>(c.param.rate));
});

}  // namespace
