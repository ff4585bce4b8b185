#include "block_bench_support.h"

#include <heff_dmi.h>
#include <sef_block.h>
#include <sef_filters.h>
#include <up_types.h>

#include <alloc_count.h>
#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <vector>

// The swept filters: the dynamic filter (83), the wah-distortion-delay types (251-254) and the wah family
// (255-261), each from its variation preset at 48 kHz in 128-frame calls on pink noise: ns per frame, the
// share of one core (goal under 1 % each) and the allocations in processing, including the deferred
// direction and delay changes; the two swept sections per sample; the cost of a cutoff or resonance
// change; and 251's full feedback ringing into 30 s of silence with and without the flush-to-zero guard.
namespace {

using heff::dmi::up::sef::BlockU5m;

using bench_effects::kCall;
using bench_effects::kRate;
using bench_effects::Pink;
using bench_effects::Report;
using bench_effects::TailIntoSilence;

struct Key {
    uint32_t base;
    int msb, lsb;
};
constexpr Key kKeys[] = {{83, 109, 0},  {251, 97, 0}, {252, 97, 1}, {253, 102, 0},
                         {254, 102, 1}, {255, 78, 0}, {256, 82, 0}, {257, 78, 1},
                         {258, 78, 2},  {259, 82, 1}, {260, 82, 2}, {261, 82, 8}};

const Key& KeyOf(uint32_t base) {
    for (const Key& k : kKeys) {
        if (k.base == base) {
            return k;
        }
    }
    return kKeys[0];
}

/** A block running `base` from its preset, settled. */
std::unique_ptr<BlockU5m> Preset(uint32_t base, uint16_t* user = nullptr) {
    const Key& k = KeyOf(base);
    return bench_effects::PresetBlock(base, k.msb, k.lsb, user);
}

void BM_Block(benchmark::State& state) {
    const auto base = static_cast<uint32_t>(state.range(0));
    auto block = Preset(base);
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
BENCHMARK(BM_Block)->ArgName("base")->DenseRange(251, 261)->Arg(83);

// The deferred changes: 83's direction and 253's note value, each completing at the next timer tick.
void BM_DeferredChanges(benchmark::State& state) {
    auto filter = Preset(83);
    auto delay = Preset(253);
    std::vector<float> a(441, 0.1f), b(a);
    float* io[2] = {a.data(), b.data()};
    uint16_t step = 0;
    const uint64_t before = bench_AllocationCount();
    for (auto _ : state) {
        filter->SetUprm(7, static_cast<uint16_t>(step % 2));
        delay->SetUprm(0, static_cast<uint16_t>(9 + step % 3));
        for (int k = 0; k < 2; ++k) {
            filter->Process(io, io, 441);
            delay->Process(io, io, 441);
        }
        ++step;
    }
    const uint64_t allocations = bench_AllocationCount() - before;
    state.counters["allocations"] = static_cast<double>(allocations);
}
BENCHMARK(BM_DeferredChanges);

void BM_ProcessWah(benchmark::State& state) {
    heff::dmi::up::sef::Dcf2M wah;
    wah.SetQ(-0.3f);
    const std::vector<float> in = Pink(kCall, 3);
    std::vector<float> c(kCall, 0.05f), out(kCall);
    for (auto _ : state) {
        wah.ProcessWah(in.data(), c.data(), out.data(), kCall);
        benchmark::DoNotOptimize(out.data());
    }
    state.counters["ns_per_sample"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * kCall,
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_ProcessWah);

void BM_ProcessDFlt(benchmark::State& state) {
    heff::dmi::up::sef::Dcf4M filter;
    const std::vector<float> in = Pink(kCall, 4);
    std::vector<float> f(kCall, 0.05f), q(kCall, -0.5f), g(kCall, 0.2f);
    std::vector<float> o[6] = {std::vector<float>(kCall), std::vector<float>(kCall),
                               std::vector<float>(kCall), std::vector<float>(kCall),
                               std::vector<float>(kCall), std::vector<float>(kCall)};
    for (auto _ : state) {
        filter.ProcessDFlt(in.data(), f.data(), q.data(), g.data(), o[0].data(), o[1].data(), o[2].data(),
                           o[3].data(), o[4].data(), o[5].data(), kCall);
        benchmark::DoNotOptimize(o[0].data());
    }
    state.counters["ns_per_sample"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * kCall,
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_ProcessDFlt);

// One cutoff (range 1) or resonance (range 2) change through the block: the parameter side's words and
// the kernel's coefficient handling.
void BM_Change(benchmark::State& state) {
    const auto base = static_cast<uint32_t>(state.range(0));
    // The dynamic filter's cutoff offset is P2 and resonance P3; the auto wah's cutoff P2, resonance P3;
    // the wah-distortion-delay's position P11, resonance P12.
    const bool wdd = base >= 251 && base <= 254;
    const int index = state.range(1) == 1 ? (wdd ? 11 : 2) : (wdd ? 12 : 3);
    auto block = Preset(base);
    uint16_t v = 0;
    for (auto _ : state) {
        block->SetUprm(index, static_cast<uint16_t>(20 + v % 90));
        ++v;
    }
    state.counters["us_per_change"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * 1e-6,
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_Change)->ArgNames({"base", "kind"})->ArgsProduct({{83, 251, 255}, {1, 2}});

// 251 with feedback 127: one second of pink noise, then 30 s of silence timed, guard on (1) or off (0).
void BM_FeedbackIntoSilence(benchmark::State& state) {
    uint16_t user[32];
    for (uint16_t& u : user) {
        u = 0xFFFF;
    }
    user[1] = 127;
    TailIntoSilence(state, [&] { return Preset(251, user); });
}
BENCHMARK(BM_FeedbackIntoSilence)
    ->ArgName("guard")
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
