#include "block_bench_support.h"

#include <heff_dmi.h>
#include <sef_block.h>
#include <up_types.h>

#include <alloc_count.h>
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <random>
#include <vector>

// The compressor-distortion-delay types through one block at 48 kHz in 128-frame calls: ns per frame and
// the share of one core (core_percent; the goal is under 1 % each) on pink noise at the top
// drive, the allocations made while processing and while deferred changes fire from the timer, the cost of
// a long feedback tail decaying into silence with and without the flush-to-zero guard, and the time one
// compressor threshold or amp type change takes.
namespace {

using bench_effects::Pink;

using heff::dmi::up::sef::BlockU5m;

constexpr float kRate = 48000.0f;
constexpr int kFrames = 128;

struct Type {
    uint32_t base;
    int msb;
    int lsb;
    int drive;  // user index of the drive
};

constexpr Type kTypes[] = {{56, 73, 0, 0},  {57, 74, 0, 0},  {58, 75, 0, 0},  {59, 73, 1, 0},
                           {60, 96, 0, 3},  {61, 96, 1, 3},  {62, 95, 0, 5},  {63, 95, 1, 5},
                           {64, 101, 0, 3}, {65, 101, 1, 3}, {66, 100, 0, 3}, {67, 100, 1, 3}};

const Type& TypeOf(uint32_t base) {
    for (const Type& t : kTypes) {
        if (t.base == base) {
            return t;
        }
    }
    return kTypes[0];
}

/** A block on a base type's variation preset with the drive at the top, past its fade-in. */
std::unique_ptr<BlockU5m> Select(uint32_t base) {
    std::unique_ptr<BlockU5m> block(static_cast<BlockU5m*>(heff::dmi::up_sef_u5m_Create(2, 0, 2)));
    block->SetSampleRate(kRate);
    const Type& t = TypeOf(base);
    uint16_t u[32] = {}, h[32] = {};
    uef_GetDefaultUserParameterList(UEF_EFF_BLK_VARIATION, t.msb, t.lsb, u);
    uef_GetDefaultHiddenParameterList(UEF_EFF_BLK_VARIATION, t.msb, t.lsb, h);
    u[t.drive] = 127;
    block->SetType(base, u, h);
    std::vector<float> a(kFrames, 0.0f), b(a);
    float* in[2] = {a.data(), a.data()};
    float* out[2] = {b.data(), b.data()};
    for (int k = 0; k < 8192 / kFrames + 2; ++k) {
        block->Process(in, out, kFrames);
    }
    return block;
}

/** `seconds` is the wall time of the measured loop when it ran without pauses (0: no share reported). */
void Report(benchmark::State& state, double frames, uint64_t allocations, double seconds = 0.0) {
    const double total = static_cast<double>(state.iterations()) * frames;
    state.counters["ns_per_frame"] =
        benchmark::Counter(total, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    if (seconds > 0.0) {
        // The share of one core at 48 kHz: seconds per frame x 48000 x 100.
        state.counters["core_percent"] = seconds / total * kRate * 100.0;
    }
    state.counters["allocations"] = static_cast<double>(allocations);
}

double Since(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void BM_Block(benchmark::State& state) {
    auto block = Select(static_cast<uint32_t>(state.range(0)));
    const std::vector<float> left = Pink(48000, 1), right = Pink(48000, 2);
    std::vector<float> oa(kFrames), ob(kFrames);
    size_t at = 0;
    const uint64_t before = bench_AllocationCount();
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        heff::dmi::HlibFtzDaz guard(true);
        float* in[2] = {const_cast<float*>(left.data() + at), const_cast<float*>(right.data() + at)};
        float* out[2] = {oa.data(), ob.data()};
        block->Process(in, out, kFrames);
        benchmark::DoNotOptimize(oa.data());
        at = at + 2 * kFrames > left.size() ? 0 : at + kFrames;
    }
    const double seconds = Since(start);
    Report(state, kFrames, bench_AllocationCount() - before, seconds);
}
BENCHMARK(BM_Block)->DenseRange(56, 67);

// Distortion and delay with the feedback at the top: a second of noise, then 30 s of silence while the
// echoes decay below the smallest normal float. Argument 1 runs under the flush-to-zero guard.
void BM_FeedbackTailIntoSilence(benchmark::State& state) {
    const bool flush = state.range(0) == 1;
    const std::vector<float> noise = Pink(48000, 3);
    std::vector<float> silence(kFrames, 0.0f), oa(kFrames), ob(kFrames);
    constexpr int kSilentCalls = 30 * 48000 / kFrames;
    uint64_t allocations = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto block = Select(62);
        block->SetUprm(3, 127);  // feedback
        block->SetUprm(4, 127);  // delay level
        for (size_t at = 0; at + kFrames <= noise.size(); at += kFrames) {
            float* in[2] = {const_cast<float*>(noise.data() + at), const_cast<float*>(noise.data() + at)};
            float* out[2] = {oa.data(), ob.data()};
            block->Process(in, out, kFrames);
        }
        state.ResumeTiming();
        heff::dmi::HlibFtzDaz guard(flush);
        float* in[2] = {silence.data(), silence.data()};
        float* out[2] = {oa.data(), ob.data()};
        const uint64_t before = bench_AllocationCount();
        for (int k = 0; k < kSilentCalls; ++k) {
            block->Process(in, out, kFrames);
        }
        allocations += bench_AllocationCount() - before;
        benchmark::DoNotOptimize(oa.data());
    }
    Report(state, static_cast<double>(kSilentCalls) * kFrames, allocations);
}
BENCHMARK(BM_FeedbackTailIntoSilence)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(3);

// One parameter change as the engine makes it: the compressor threshold of 59 (sent at once) and the amp
// type of 58 (muted at once, its voicing from the timer four ticks later, run here directly after).
void BM_ThresholdChange(benchmark::State& state) {
    auto block = Select(59);
    uint16_t threshold = 79;
    for (auto _ : state) {
        block->SetUprm(13, threshold);
        threshold = threshold == 121 ? uint16_t{79} : static_cast<uint16_t>(threshold + 1);
    }
}
BENCHMARK(BM_ThresholdChange)->Unit(benchmark::kMicrosecond);

void BM_AmpTypeChange(benchmark::State& state) {
    auto block = Select(58);
    uint16_t amp = 0;
    for (auto _ : state) {
        block->SetUprm(1, amp);
        block->rec.timers[1].callback(block->rec.timers[1].argument);
        amp = static_cast<uint16_t>((amp + 1) % 4);
    }
}
BENCHMARK(BM_AmpTypeChange)->Unit(benchmark::kMicrosecond);

// Allocations while deferred changes fire: an amp type change on 58 and a note change on 66, each
// followed by five ticks of audio.
void BM_DeferredChanges(benchmark::State& state) {
    const auto base = static_cast<uint32_t>(state.range(0));
    auto block = Select(base);
    std::vector<float> a(480, 0.1f), b(a);
    float* in[2] = {a.data(), a.data()};
    float* out[2] = {b.data(), b.data()};
    uint16_t value = 0;
    const uint64_t before = bench_AllocationCount();
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        block->SetUprm(base == 58 ? 1 : 0, base == 58 ? static_cast<uint16_t>(value % 4) : value);
        for (int k = 0; k < 5; ++k) {
            block->Process(in, out, 480);
        }
        value = static_cast<uint16_t>((value + 1) % 20);
    }
    const double seconds = Since(start);
    Report(state, 5 * 480, bench_AllocationCount() - before, seconds);
}
BENCHMARK(BM_DeferredChanges)->Arg(58)->Arg(66);

}  // namespace

BENCHMARK_MAIN();
