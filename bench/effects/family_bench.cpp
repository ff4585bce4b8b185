#include "block_bench_support.h"

#include <heff_dmi.h>
#include <sef_block.h>
#include <u5m_pch.h>
#include <u5m_sdst.h>
#include <u5m_tkm.h>
#include <u5m_vdst.h>
#include <up_types.h>

#include <alloc_count.h>
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <random>
#include <vector>

// The algorithm families on the audio path at 48 kHz in 128-frame calls: each base type selected by its
// variation key with the sweep test's parameters (the distortions at high drive), on pink noise (ns per
// frame; the share of one core is ns_per_frame x 0.0048 %, the goal under 1 %); an echo's tail decaying
// into silence with and without the flush-to-zero guard; and the cost of one parameter change and of the
// stereo amp's voicing and a vintage distortion device change (their heaviest filter designs).
namespace {

using bench_effects::Pink;

constexpr double kRate = 48000.0;
constexpr int kCall = 128;

struct Key {
    uint32_t base;
    short msb;
    short lsb;
    /** User parameters set after the key: index, value; -1 ends the list. */
    short user[4][2];
};

// The sweep test's rows of the modulation, delay and auto pan types.
const Key kKeys[] = {
    {125, 65, 0, {{-1, 0}}},
    {126, 65, 2, {{-1, 0}}},
    {127, 66, 0, {{-1, 0}}},
    {128, 67, 0, {{-1, 0}}},
    {129, 68, 0, {{-1, 0}}},
    {130, 5, 0, {{-1, 0}}},
    {131, 6, 0, {{-1, 0}}},
    {132, 7, 0, {{1, 127}, {3, 127}, {-1, 0}}},
    {133, 8, 0, {{-1, 0}}},
    {134, 21, 0, {{-1, 0}}},
    {135, 21, 8, {{-1, 0}}},
    {136, 22, 0, {{-1, 0}}},
    {137, 69, 0, {{-1, 0}}},
    {138, 86, 0, {{-1, 0}}},
    {139, 70, 0, {{-1, 0}}},
    {140, 71, 0, {{-1, 0}}},
    {141, 88, 0, {{-1, 0}}},
    {142, 107, 0, {{-1, 0}}},
    {144, 119, 0, {{-1, 0}}},
    {51, 71, 1, {{1, 127}, {3, 3}, {2, 127}, {-1, 0}}},
    // The amp simulator, lo-fi and the stereo and vintage distortion families at high drive.
    {234, 98, 2, {{0, 90}, {-1, 0}}},
    {235, 98, 3, {{0, 90}, {-1, 0}}},
    {236, 103, 1, {{0, 90}, {-1, 0}}},
    {53, 75, 1, {{0, 127}, {-1, 0}}},
    {115, 94, 0, {{0, 7}, {1, 16}, {-1, 0}}},
    {205, 73, 8, {{0, 100}, {-1, 0}}},
    {206, 74, 8, {{0, 100}, {-1, 0}}},
    {207, 75, 8, {{0, 100}, {1, 3}, {-1, 0}}},
    // The dynamics family and the isolator.
    {76, 83, 0, {{3, 7}, {-1, 0}}},
    {77, 81, 0, {{1, 127}, {-1, 0}}},
    {78, 84, 0, {{-1, 0}}},
    {114, 115, 0, {{1, 100}, {-1, 0}}},
    // The multiband compressor from its preset.
    {116, 105, 0, {{-1, 0}}},
    // The ring modulators and the talk modulator from their presets.
    {199, 113, 0, {{-1, 0}}},
    {200, 112, 0, {{-1, 0}}},
    {214, 93, 0, {{-1, 0}}},
    // The vintage flanger from its preset.
    {239, 104, 0, {{-1, 0}}},
    // The pitch family from its presets: the pitch changes with light feedback (eight reads a frame).
    {153, 80, 0, {{4, 80}, {-1, 0}}},
    {154, 80, 1, {{4, 80}, {-1, 0}}},
    {155, 87, 0, {{-1, 0}}},
    {156, 76, 0, {{-1, 0}}},
    {157, 77, 0, {{-1, 0}}},
    {158, 85, 0, {{-1, 0}}},
};

const Key* KeyOf(uint32_t base) {
    for (const Key& k : kKeys) {
        if (k.base == base) {
            return &k;
        }
    }
    return nullptr;
}

void BM_FamilyBlock(benchmark::State& state) {
    const Key* key = KeyOf(static_cast<uint32_t>(state.range(0)));
    if (key == nullptr) {
        state.SkipWithError("no key for this base type");
        return;
    }
    std::unique_ptr<heff::dmi::CCore> core(heff_dmi_CreateVar());
    core->SetSampleRate(static_cast<float>(kRate));
    core->SetDmiParameter(1, 0, key->msb);
    core->SetDmiParameter(2, 0, key->lsb);
    for (const auto& p : key->user) {
        if (p[0] < 0) {
            break;
        }
        core->SetDmiParameter(3, p[0], p[1]);
    }
    const std::vector<float> left = Pink(48000, 1), right = Pink(48000, 2);
    std::vector<float> outL(kCall), outR(kCall);
    float* out[2] = {outL.data(), outR.data()};
    size_t at = 0;
    const auto call = [&] {
        float* in[2] = {const_cast<float*>(left.data() + at), const_cast<float*>(right.data() + at)};
        core->Process(in, out, kCall);
        at = at + 2 * kCall > left.size() ? 0 : at + kCall;
    };
    for (int k = 0; k < 2000; ++k) {
        call();  // the selection's fades
    }
    if (static_cast<heff::dmi::HeffDmi::CModel&>(*core).BlockForTest()->rec.baseType != key->base) {
        state.SkipWithError("the key did not select its base type");
        return;
    }
    const uint64_t before = bench_AllocationCount();
    for (auto _ : state) {
        call();
        benchmark::DoNotOptimize(outL.data());
    }
    // Counted before the counters' own map entries are made.
    const auto allocations = static_cast<double>(bench_AllocationCount() - before);
    const double frames = static_cast<double>(state.iterations()) * kCall;
    state.counters["ns_per_frame"] =
        benchmark::Counter(frames, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["allocations"] = allocations;
}
BENCHMARK(BM_FamilyBlock)
    ->Arg(76)
    ->Arg(77)
    ->Arg(78)
    ->Arg(114)
    ->Arg(116)
    ->DenseRange(125, 142)
    ->Arg(144)
    ->Arg(51)
    ->Arg(53)
    ->Arg(115)
    ->DenseRange(205, 207)
    ->DenseRange(234, 236)
    ->DenseRange(199, 200)
    ->Arg(214)
    ->Arg(239)
    ->DenseRange(153, 158);

std::unique_ptr<heff::dmi::up::sef::BlockU5m> MakeBlock() {
    return std::unique_ptr<heff::dmi::up::sef::BlockU5m>(
        static_cast<heff::dmi::up::sef::BlockU5m*>(heff::dmi::up_sef_u5m_Create(2, 0, 2)));
}

/** A block at 48 kHz running `base` with the given parameters, its fades done on silence. */
std::unique_ptr<heff::dmi::up::sef::BlockU5m> SettledBlock(uint32_t base, const uint16_t* user,
                                                           const uint16_t* hidden) {
    auto block = MakeBlock();
    block->SetSampleRate(static_cast<float>(kRate));
    block->SetType(base, user, hidden);
    std::vector<float> quiet(kCall, 0.0f), sink(kCall);
    float* io[2] = {quiet.data(), quiet.data()};
    float* out[2] = {sink.data(), sink.data()};
    for (int k = 0; k < 100; ++k) {
        block->Process(io, out, kCall);
    }
    return block;
}

// The echo at full feedback: a second of noise, then 30 s of silence in which its tail decays through
// the denormal range. Arg 1 runs under the flush-to-zero guard, arg 0 without; the counters give the
// cost of the first and the last 5 s of the silence.
void BM_EchoTailIntoSilence(benchmark::State& state) {
    const bool guard = state.range(0) != 0;
    const std::vector<float> noise = Pink(48000, 3);
    std::vector<float> quiet(kCall, 0.0f), outL(kCall), outR(kCall);
    float* out[2] = {outL.data(), outR.data()};
    double first = 0.0, last = 0.0;
    for (auto _ : state) {
        state.PauseTiming();
        auto block = MakeBlock();
        block->SetSampleRate(static_cast<float>(kRate));
        // The echo's variation preset with full feedback on both sides, as the sweep row runs it.
        uint16_t u[32] = {};
        uint16_t h[32] = {};
        uef_GetDefaultUserParameterList(UEF_EFF_BLK_VARIATION, 7, 0, u);
        uef_GetDefaultHiddenParameterList(UEF_EFF_BLK_VARIATION, 7, 0, h);
        u[1] = 127;
        u[3] = 127;
        block->SetType(132, u, h);
        const heff::dmi::HlibFtzDaz mode(guard);
        for (size_t at = 0; at + kCall <= noise.size(); at += kCall) {
            float* in[2] = {const_cast<float*>(noise.data() + at), const_cast<float*>(noise.data() + at)};
            block->Process(in, out, kCall);
        }
        state.ResumeTiming();
        float* in[2] = {quiet.data(), quiet.data()};
        constexpr int kCalls = 30 * 48000 / kCall;
        constexpr int kFive = 5 * 48000 / kCall;
        auto mark = std::chrono::steady_clock::now();
        for (int k = 0; k < kCalls; ++k) {
            block->Process(in, out, kCall);
            if (k == kFive - 1 || k == kCalls - 1 - kFive) {
                const auto now = std::chrono::steady_clock::now();
                if (k == kFive - 1) {
                    first += std::chrono::duration<double, std::nano>(now - mark).count();
                }
                mark = now;
            }
        }
        last += std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - mark).count();
        benchmark::DoNotOptimize(outL.data());
    }
    const double perFrame = 1.0 / (static_cast<double>(state.iterations()) * 5.0 * 48000.0);
    state.counters["first_5s_ns_per_frame"] = first * perFrame;
    state.counters["last_5s_ns_per_frame"] = last * perFrame;
}
BENCHMARK(BM_EchoTailIntoSilence)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->Iterations(3);

// One parameter change on a running chorus: its words computed and sent (µs per change). Arg: the user
// parameter index (0 the LFO rate, 6, 8 and 11 the EQ gains).
void BM_ChorusParameterChange(benchmark::State& state) {
    const int index = static_cast<int>(state.range(0));
    const uint16_t u[32] = {10, 20, 10, 0, 0, 16, 64, 50, 64, 64, 34, 64, 20, 0, 1};
    const uint16_t h[32] = {64};
    auto block = SettledBlock(125, u, h);
    const uint64_t before = bench_AllocationCount();
    uint16_t v = 0;
    const bool gain = index != 0;
    for (auto _ : state) {
        block->SetUprm(index, gain ? static_cast<uint16_t>(52 + v % 25) : static_cast<uint16_t>(v % 128));
        ++v;
    }
    state.counters["allocations"] = static_cast<double>(bench_AllocationCount() - before);
}
BENCHMARK(BM_ChorusParameterChange)->Arg(0)->Arg(6)->Arg(8)->Arg(11)->Unit(benchmark::kMicrosecond);

// The stereo amp's new voicing as its timer applies it: four sections designed for both sides, then the
// low-pass and the mix (µs per change, amp types 0 to 3 in turn).
void BM_StereoAmpVoicing(benchmark::State& state) {
    uint16_t u[32] = {};
    uint16_t h[32] = {};
    uef_GetDefaultUserParameterList(UEF_EFF_BLK_VARIATION, 0x4B, 0x08, u);
    uef_GetDefaultHiddenParameterList(UEF_EFF_BLK_VARIATION, 0x4B, 0x08, h);
    auto block = SettledBlock(207, u, h);
    const uint64_t before = bench_AllocationCount();
    uint16_t amp = 0;
    for (auto _ : state) {
        block->rec.uprm[1] = amp;
        u5m_StAsimAmpType(&block->rec);
        amp = static_cast<uint16_t>((amp + 1) % 4);
    }
    state.counters["allocations"] = static_cast<double>(bench_AllocationCount() - before);
}
BENCHMARK(BM_StereoAmpVoicing)->Unit(benchmark::kMicrosecond);

// A vintage distortion device change: the harmonic generator, three pre- and three post-filters designed,
// then the drive words and the gates (µs per change, devices 0 to 4 in turn).
void BM_VintageDeviceChange(benchmark::State& state) {
    uint16_t u[32] = {};
    uint16_t h[32] = {};
    uef_GetDefaultUserParameterList(UEF_EFF_BLK_VARIATION, 98, 2, u);
    uef_GetDefaultHiddenParameterList(UEF_EFF_BLK_VARIATION, 98, 2, h);
    auto block = SettledBlock(234, u, h);
    const uint64_t before = bench_AllocationCount();
    uint16_t device = 0;
    for (auto _ : state) {
        block->rec.uprm[1] = device;
        u5m_VdstDeviceType(&block->rec);
        device = static_cast<uint16_t>((device + 1) % 5);
    }
    state.counters["allocations"] = static_cast<double>(bench_AllocationCount() - before);
}
BENCHMARK(BM_VintageDeviceChange)->Unit(benchmark::kMicrosecond);

// A talk modulator vowel change: twelve formant words (µs per change, vowels 0 to 4 in turn).
void BM_VowelChange(benchmark::State& state) {
    uint16_t u[32] = {0, 40, 64, 100, 0, 0, 0, 0, 0, 127};
    uint16_t h[32] = {64};
    auto block = SettledBlock(214, u, h);
    const uint64_t before = bench_AllocationCount();
    uint16_t vowel = 0;
    for (auto _ : state) {
        block->rec.uprm[0] = vowel;
        u5m_TalkMod(&block->rec, UP_ENTRY_USER, 0);
        vowel = static_cast<uint16_t>((vowel + 1) % 5);
    }
    state.counters["allocations"] = static_cast<double>(bench_AllocationCount() - before);
}
BENCHMARK(BM_VowelChange)->Unit(benchmark::kMicrosecond);

// A pitch change of the pitch change type: LFO rates, the anti-alias filter, both depth and adjustment
// words (µs per change, -24 to +24 semitones in steps of 7).
void BM_PitchChange(benchmark::State& state) {
    uint16_t u[32] = {76, 0, 64, 64, 64, 0, 0, 0, 0, 64, 1, 127, 127, 127};
    uint16_t h[32] = {64, 64};
    auto block = SettledBlock(154, u, h);
    const uint64_t before = bench_AllocationCount();
    uint16_t pitch = 40;
    for (auto _ : state) {
        block->rec.uprm[0] = pitch;
        u5m_Pchange(&block->rec, UP_ENTRY_USER, 0);
        pitch = static_cast<uint16_t>(pitch + 7 > 88 ? 40 : pitch + 7);
    }
    state.counters["allocations"] = static_cast<double>(bench_AllocationCount() - before);
}
BENCHMARK(BM_PitchChange)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
