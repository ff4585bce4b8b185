#pragma once

#include <heff_dmi.h>
#include <sef_block.h>
#include <up_types.h>

#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <random>
#include <vector>

// What the effect-block benchmarks share: their noise, their cost counters and a block settled on a preset.
namespace bench_effects {

inline constexpr double kRate = 48000.0;
inline constexpr int kCall = 128;
/** A user value that keeps the preset's. */
inline constexpr uint16_t kKeep = 0xFFFF;

/** Pink noise (three-pole approximation) at about -12 dBFS, seeded. */
inline std::vector<float> Pink(size_t n, unsigned seed) {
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

/** ns per frame and the share of one core at kRate, from `frames` processed in the timed loop. */
inline void Report(benchmark::State& state, double frames) {
    state.counters["ns_per_frame"] =
        benchmark::Counter(frames, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    // Seconds per frame x 48000 frames per second x 100.
    state.counters["core_percent"] = benchmark::Counter(
        frames / (kRate * 100.0), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

/** A block at kRate running `base` from the variation preset of `msb`/`lsb`, `user` over it, settled. */
inline std::unique_ptr<heff::dmi::up::sef::BlockU5m> PresetBlock(uint32_t base, int msb, int lsb,
                                                                 const uint16_t* user = nullptr) {
    std::unique_ptr<heff::dmi::up::sef::BlockU5m> block(
        static_cast<heff::dmi::up::sef::BlockU5m*>(heff::dmi::up_sef_u5m_Create(2, 0, 2)));
    block->SetSampleRate(static_cast<float>(kRate));
    uint16_t u[32] = {}, h[32] = {};
    uef_GetDefaultUserParameterList(UEF_EFF_BLK_VARIATION, msb, lsb, u);
    uef_GetDefaultHiddenParameterList(UEF_EFF_BLK_VARIATION, msb, lsb, h);
    if (user != nullptr) {
        for (int i = 0; i < 32; ++i) {
            u[i] = user[i] != kKeep ? user[i] : u[i];
        }
    }
    block->SetType(base, u, h);
    std::vector<float> quiet(kCall, 0.0f);
    float* io[2] = {quiet.data(), quiet.data()};
    for (int n = 0; n < 8192; n += kCall) {
        block->Process(io, io, kCall);
    }
    return block;
}

/**
 * The cost of a feedback tail: a fresh block from `make` hears one second of pink noise untimed, then 30 s
 * of silence timed, with the flush-to-zero guard on (`state.range(0)` 1) or off (0).
 */
template <typename Make>
void TailIntoSilence(benchmark::State& state, Make make) {
    const bool guard = state.range(0) == 1;
    std::vector<float> noise = Pink(48000, 5);
    std::vector<float> quiet(kCall, 0.0f), oa(kCall), ob(kCall);
    for (auto _ : state) {
        state.PauseTiming();
        auto block = make();
        for (size_t at = 0; at + kCall <= noise.size(); at += kCall) {
            float* in[2] = {noise.data() + at, noise.data() + at};
            float* out[2] = {oa.data(), ob.data()};
            block->Process(in, out, kCall);
        }
        state.ResumeTiming();
        heff::dmi::HlibFtzDaz ftz(guard);
        float* in[2] = {quiet.data(), quiet.data()};
        float* out[2] = {oa.data(), ob.data()};
        for (int n = 0; n < 30 * 48000; n += kCall) {
            block->Process(in, out, kCall);
        }
        benchmark::DoNotOptimize(oa.data());
    }
    Report(state, static_cast<double>(state.iterations()) * 30.0 * kRate);
}

}  // namespace bench_effects
