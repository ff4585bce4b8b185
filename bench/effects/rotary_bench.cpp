#include "block_bench_support.h"

#include <heff_dmi.h>
#include <sef_block.h>
#include <u5m_dlrot.h>
#include <up_types.h>

#include <alloc_count.h>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <memory>
#include <random>
#include <vector>

// The rotary cabinets at 48 kHz in 128-frame calls on pink noise: the dual rotary speaker (84, 85) from
// its variation preset switched to its fast speeds, with the speed switch flipping every second so that
// the repeating speed timer runs throughout, and the distortion-with-rotary types (90-95) from their
// presets at speed index 110: ns per frame, the share of one core (goal under 1 % each) and the
// allocations in processing; and the cost of one run of the speed timer.
namespace {

using heff::dmi::up::sef::BlockU5m;

using namespace bench_effects;

std::unique_ptr<BlockU5m> Fast(uint32_t base) {
    // Preset keys: 99:0-1 for 84-85, 69:1-3 for 90-92, 86:1-3 for 93-95.
    const bool dual = base <= 85;
    const int msb = dual ? 99 : base <= 92 ? 69 : 86;
    const int lsb = dual ? static_cast<int>(base - 84) : static_cast<int>((base - 90) % 3 + 1);
    uint16_t user[32];
    std::fill(std::begin(user), std::end(user), kKeep);
    user[dual ? 15 : 0] = dual ? 1 : 110;
    return PresetBlock(base, msb, lsb, user);
}

void BM_Block(benchmark::State& state) {
    const auto base = static_cast<uint32_t>(state.range(0));
    auto block = Fast(base);
    std::vector<float> left = Pink(48000, 1), right = Pink(48000, 2);
    std::vector<float> oa(kCall), ob(kCall);
    size_t at = 0;
    int calls = 0;
    const uint64_t before = bench_AllocationCount();
    for (auto _ : state) {
        heff::dmi::HlibFtzDaz guard(true);
        if (base <= 85 && ++calls % 375 == 0) {
            block->SetUprm(15, static_cast<uint16_t>((calls / 375) % 2 == 0 ? 1 : 0));
        }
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
BENCHMARK(BM_Block)->ArgName("base")->Arg(84)->Arg(85)->DenseRange(90, 95);

// One run of the speed timer mid-ramp: both elements step and six rate registers go to the kernel.
void BM_SpeedTimerRun(benchmark::State& state) {
    auto block = Fast(84);
    block->SetUprm(4, 127);
    block->SetUprm(5, 127);
    uint16_t fast = 0;
    block->SetUprm(15, fast);
    int runs = 0;
    for (auto _ : state) {
        DualRotorTimer(&block->rec);
        if (++runs % 100 == 0) {
            fast = static_cast<uint16_t>(1 - fast);
            block->SetUprm(15, fast);
        }
    }
    state.counters["ns_per_run"] = benchmark::Counter(
        static_cast<double>(state.iterations()), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_SpeedTimerRun);

}  // namespace

BENCHMARK_MAIN();
