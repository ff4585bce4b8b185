#include "block_bench_support.h"

#include <heff_dmi.h>
#include <sef_block.h>
#include <sef_nonlinear.h>
#include <up_types.h>

#include <alloc_count.h>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <vector>

// The all-pass and short-delay sweeps: the phasers (161, 162, 164) at 22 series or 11 parallel stages, the
// dynamic phaser (89), the dynamic flanger (82) and the vintage flanger (239), each from its variation preset
// at 48 kHz in 128-frame calls on pink noise: ns per frame, the share of one core (goal under 1 % each) and
// the allocations in processing, including the deferred direction changes; the follower per sample; and 161's
// and the vintage flanger's full feedback into 30 s of silence with and without the flush-to-zero guard.
namespace {

using heff::dmi::up::sef::BlockU5m;

using bench_effects::kCall;
using bench_effects::kKeep;
using bench_effects::kRate;
using bench_effects::Pink;
using bench_effects::Report;
using bench_effects::TailIntoSilence;

struct Key {
    uint32_t base;
    int msb, lsb;
    /** The stage count run (P10), or kKeep for the preset's. */
    uint16_t stages;
};
constexpr Key kKeys[] = {{161, 72, 0, 22}, {162, 72, 8, 11},    {164, 108, 0, 11},
                         {89, 111, 0, 6},  {82, 110, 0, kKeep}, {239, 104, 0, kKeep}};

const Key& KeyOf(uint32_t base) {
    for (const Key& k : kKeys) {
        if (k.base == base) {
            return k;
        }
    }
    return kKeys[0];
}

/** A block running `base` from its preset with its benchmark stage count and `feedback` (P3 of 161), settled.
 */
std::unique_ptr<BlockU5m> Preset(uint32_t base, uint16_t feedback = kKeep) {
    const Key& k = KeyOf(base);
    uint16_t u[32];
    std::fill(std::begin(u), std::end(u), kKeep);
    u[10] = k.stages;
    u[3] = feedback;
    return bench_effects::PresetBlock(base, k.msb, k.lsb, u);
}

void BM_Block(benchmark::State& state) {
    auto block = Preset(static_cast<uint32_t>(state.range(0)));
    std::vector<float> left = Pink(48000, 1), right = Pink(48000, 2);
    std::vector<float> oa(kCall), ob(kCall);
    size_t at = 0;
    const uint64_t before = bench_AllocationCount();
    for (auto _ : state) {
        heff::dmi::HlibFtzDaz guard(true);
        float* in[2] = {left.data() + at, right.data() + at};
        float* out[2] = {oa.data(), ob.data()};
        block->Process(in, out, kCall);
        benchmark::DoNotOptimize(oa.data());
        at = (at + kCall) % (left.size() - kCall);
    }
    const uint64_t allocations = bench_AllocationCount() - before;
    Report(state, static_cast<double>(state.iterations()) * kCall);
    state.counters["allocations"] = static_cast<double>(allocations);
}
BENCHMARK(BM_Block)->ArgName("base")->Arg(82)->Arg(89)->Arg(161)->Arg(162)->Arg(164)->Arg(239);

// The deferred direction changes of 89 and 82, each completing at the next timer tick.
void BM_DeferredChanges(benchmark::State& state) {
    auto phaser = Preset(89);
    auto flanger = Preset(82);
    std::vector<float> a(441, 0.1f), b(a);
    float* io[2] = {a.data(), b.data()};
    uint16_t step = 0;
    const uint64_t before = bench_AllocationCount();
    for (auto _ : state) {
        phaser->SetUprm(6, static_cast<uint16_t>(step % 2));
        flanger->SetUprm(6, static_cast<uint16_t>(step % 2));
        for (int k = 0; k < 2; ++k) {
            phaser->Process(io, io, 441);
            flanger->Process(io, io, 441);
        }
        ++step;
    }
    const uint64_t allocations = bench_AllocationCount() - before;
    state.counters["allocations"] = static_cast<double>(allocations);
}
BENCHMARK(BM_DeferredChanges);

void BM_ProcessDFlg(benchmark::State& state) {
    heff::dmi::up::sef::EnvDyna follower;
    follower.SetCL(1.0f);
    follower.SetCR(1.0f);
    follower.SetAT(0.01f);
    follower.SetRR(0.001f);
    follower.SetRT(0.5f);
    follower.SetGR(0.001f);
    follower.SetTS_0(0.0625f);
    follower.SetTS_1(0.0625f);
    follower.SetONE_0(4.0f);
    follower.SetONE_1(-1.0f);
    follower.SetDIR1(-1.0f);
    follower.SetOutC(1.0f);
    follower.SetOutL(-1.0f);
    const std::vector<float> l = Pink(kCall, 3), r = Pink(kCall, 4);
    std::vector<float> out(kCall);
    for (auto _ : state) {
        follower.ProcessDFlg(l.data(), r.data(), out.data(), kCall);
        benchmark::DoNotOptimize(out.data());
    }
    state.counters["ns_per_sample"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * kCall,
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_ProcessDFlg);

// 161 with feedback 127 at 22 stages: one second of pink noise, then 30 s of silence timed, guard on (1)
// or off (0).
void BM_FeedbackIntoSilence(benchmark::State& state) {
    TailIntoSilence(state, [&] { return Preset(161, 127); });
}
BENCHMARK(BM_FeedbackIntoSilence)
    ->ArgName("guard")
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

// The vintage flanger from its preset with full positive feedback (P4 200), the same tail.
void BM_VintageFeedbackIntoSilence(benchmark::State& state) {
    TailIntoSilence(state, [] {
        uint16_t u[32];
        std::fill(std::begin(u), std::end(u), kKeep);
        u[4] = 200;
        return bench_effects::PresetBlock(239, 104, 0, u);
    });
}
BENCHMARK(BM_VintageFeedbackIntoSilence)
    ->ArgName("guard")
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
