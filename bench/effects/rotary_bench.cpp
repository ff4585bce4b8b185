#include <heff_dmi.h>
#include <sef_block.h>
#include <u5m_dlrot.h>
#include <up_types.h>

#include <alloc_count.h>
#include <benchmark/benchmark.h>

#include <cstdint>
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

constexpr double kRate = 48000.0;
constexpr int kCall = 128;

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

std::unique_ptr<BlockU5m> Fast(uint32_t base) {
    std::unique_ptr<BlockU5m> block(static_cast<BlockU5m*>(heff::dmi::up_sef_u5m_Create(2, 0, 2)));
    block->SetSampleRate(static_cast<float>(kRate));
    // Preset keys: 99:0-1 for 84-85, 69:1-3 for 90-92, 86:1-3 for 93-95.
    const bool dual = base <= 85;
    const int msb = dual ? 99 : base <= 92 ? 69 : 86;
    const int lsb = dual ? static_cast<int>(base - 84) : static_cast<int>((base - 90) % 3 + 1);
    uint16_t u[32] = {}, h[32] = {};
    uef_GetDefaultUserParameterList(UEF_EFF_BLK_VARIATION, msb, lsb, u);
    uef_GetDefaultHiddenParameterList(UEF_EFF_BLK_VARIATION, msb, lsb, h);
    if (dual) {
        u[15] = 1;
    } else {
        u[0] = 110;
    }
    block->SetType(base, u, h);
    std::vector<float> quiet(kCall, 0.0f);
    float* io[2] = {quiet.data(), quiet.data()};
    for (int n = 0; n < 8192; n += kCall) {
        block->Process(io, io, kCall);
    }
    return block;
}

void Report(benchmark::State& state, double frames) {
    state.counters["ns_per_frame"] =
        benchmark::Counter(frames, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["core_percent"] = benchmark::Counter(
        frames / (kRate * 100.0), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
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
