#include <heff_dmi.h>
#include <sef_block.h>
#include <up_sef_u5m_mod.h>

#include <alloc_count.h>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

// The effect core on the audio path: nanoseconds per frame of the pass-through type at 48 kHz in
// calls of 64, 128 and 1024 frames (the share of one core is ns_per_frame x 0.0048 %; the goal is
// under 0.2 %), a type change (fade out, reset, fade in), and the allocations in processing, resets,
// timer ticks and parameter writes.
namespace {

constexpr double kRate = 48000.0;

struct Core {
    std::unique_ptr<heff::dmi::CCore> core{heff_dmi_CreateVar()};
    std::vector<float> inA, inB, outA, outB;
    float* in[2];
    float* out[2];
    explicit Core(int frames) : inA(static_cast<size_t>(frames), 0.25f), inB(inA), outA(inA), outB(inA) {
        in[0] = inA.data();
        in[1] = inB.data();
        out[0] = outA.data();
        out[1] = outB.data();
        core->SetSampleRate(static_cast<float>(kRate));
        // Let the start-up fade finish before measuring.
        for (int k = 0; k < 8192 / frames + 2; ++k) {
            core->Process(in, out, frames);
        }
    }
};

void Report(benchmark::State& state, int frames, uint64_t allocations) {
    const double total = static_cast<double>(state.iterations()) * frames;
    state.counters["ns_per_frame"] =
        benchmark::Counter(total, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["allocations"] = static_cast<double>(allocations);
}

void BM_ProcessThru(benchmark::State& state) {
    const int frames = static_cast<int>(state.range(0));
    Core c(frames);
    const uint64_t before = bench_AllocationCount();
    for (auto _ : state) {
        c.core->Process(c.in, c.out, frames);
        benchmark::DoNotOptimize(c.outA.data());
    }
    Report(state, frames, bench_AllocationCount() - before);
}
BENCHMARK(BM_ProcessThru)->Arg(64)->Arg(128)->Arg(1024);

// One type change per iteration: 124 to 123 and back, each faded out, reset while silent and faded in.
void BM_TypeChange(benchmark::State& state) {
    constexpr int kFrames = 128;
    Core c(kFrames);
    const uint64_t before = bench_AllocationCount();
    short msb = 0;
    for (auto _ : state) {
        c.core->SetDmiParameter(1, 0, msb);
        for (int k = 0; k < 40; ++k) {
            c.core->Process(c.in, c.out, kFrames);
        }
        msb = static_cast<short>(64 - msb);
    }
    state.counters["allocations"] = static_cast<double>(bench_AllocationCount() - before);
}
BENCHMARK(BM_TypeChange);

// The reverb node's parameter writes and immediate resets (a rate change) with the timer ticking.
void BM_ParametersAndResets(benchmark::State& state) {
    constexpr int kFrames = 441;
    Core c(kFrames);
    c.core->SetDmiParameter(1, 0, 1);
    c.core->SetDmiParameter(2, 0, 0);
    const uint64_t before = bench_AllocationCount();
    short amount = 0;
    for (auto _ : state) {
        c.core->SetDmiParameter(3, 9, amount);
        c.core->SetDmiParameter(6, 9, static_cast<short>(amount - 64));
        c.core->SetSampleRate(amount % 2 == 0 ? 48000.0f : 44100.0f);
        c.core->Process(c.in, c.out, kFrames);
        amount = static_cast<short>((amount + 1) % 128);
    }
    state.counters["allocations"] = static_cast<double>(bench_AllocationCount() - before);
}
BENCHMARK(BM_ParametersAndResets);

// One block of a base type by itself, selected directly (no model): ns per frame at 48 kHz, and the
// block's size in bytes (every kernel and the shared buffers).
void BM_Block(benchmark::State& state) {
    const auto base = static_cast<uint32_t>(state.range(0));
    const int frames = static_cast<int>(state.range(1));
    std::unique_ptr<heff::dmi::up::sef::BlockU5m> block(
        static_cast<heff::dmi::up::sef::BlockU5m*>(heff::dmi::up_sef_u5m_Create(2, 0, 2)));
    block->SetSampleRate(static_cast<float>(kRate));
    const uint16_t zero[32] = {};
    block->SetType(base, zero, zero);
    std::vector<float> a(static_cast<size_t>(frames), 0.25f), b(a), oa(a), ob(a);
    float* in[2] = {a.data(), b.data()};
    float* out[2] = {oa.data(), ob.data()};
    for (int k = 0; k < 8192 / frames + 2; ++k) {
        block->Process(in, out, frames);
    }
    const uint64_t before = bench_AllocationCount();
    for (auto _ : state) {
        heff::dmi::HlibFtzDaz guard(true);
        block->Process(in, out, frames);
        benchmark::DoNotOptimize(oa.data());
    }
    Report(state, frames, bench_AllocationCount() - before);
    state.counters["bytes_per_block"] = static_cast<double>(sizeof(heff::dmi::up::sef::BlockU5m));
}
BENCHMARK(BM_Block)->ArgsProduct({{123, 124, 53, 115}, {64, 128, 1024}});

// The modulation kernel on its own buffers, a chorus-like set of words with moving LFO pages: four taps
// modulated and interpolated, feedback on, every output path open.
void BM_ModKernel(benchmark::State& state) {
    using heff::dmi::up::sef::McdU5mMod;
    using heff::dmi::up::sef::SEF_DELAY_FLOATS;
    using heff::dmi::up::sef::SEF_PAGE;
    const int frames = static_cast<int>(state.range(0));
    std::vector<float> scratch(heff::dmi::up::sef::SEF_SCRATCH_FLOATS), delay(SEF_DELAY_FLOATS);
    McdU5mMod mod(scratch.data(), delay.data(), SEF_DELAY_FLOATS);
    mod.SetSampleRate(static_cast<float>(kRate));
    mod.Reset();
    const std::pair<uint16_t, int16_t> words[] = {
        {7, 8192},   {30, 8192},  {81, 8192},  {88, 8192}, {67, 32767}, {74, 32767}, {75, 32767},
        {82, 32767}, {76, 20000}, {83, 20000}, {0, 2048},  {23, 2048},  {4, 3000},   {27, 3000},
        {48, 2000},  {55, 2000},  {12, 16384}, {17, 8192}, {22, 2048},  {35, 16384}, {40, 8192},
        {45, 2048},  {78, 8192},  {85, 8192},  {80, 8192}, {87, 8192},  {54, 16384}, {64, 8000},
        {61, 16384}, {71, 8000},  {3, 100},    {26, 100},  {5, 4000},   {28, 4000}};
    for (const auto& [slot, word] : words) {
        mod.SetCoef(word, slot);
    }
    const std::pair<uint16_t, uint32_t> addresses[] = {{69, 1},     {75, 65537}, {6, 900},   {9, 900},
                                                       {30, 66437}, {33, 66437}, {51, 2000}, {54, 2000},
                                                       {57, 67537}, {60, 67537}};
    for (const auto& [slot, value] : addresses) {
        mod.SetAdrs(value, slot);
    }
    for (int k = 0; k < 5; ++k) {
        for (int i = 0; i < SEF_PAGE; ++i) {
            scratch[static_cast<size_t>(SEF_PAGE * k + i)] =
                0.5f + 0.4f * std::sin(0.1f * static_cast<float>(i + 7 * k));
        }
    }
    std::vector<float> a(static_cast<size_t>(frames), 0.25f), b(a), oa(a), ob(a);
    const uint64_t before = bench_AllocationCount();
    for (auto _ : state) {
        heff::dmi::HlibFtzDaz guard(true);
        for (int done = 0; done < frames; done += SEF_PAGE) {
            const int n = std::min(SEF_PAGE, frames - done);
            float* in[2] = {a.data() + done, b.data() + done};
            float* out[2] = {oa.data() + done, ob.data() + done};
            mod.ProcessPage(in, out, n);
        }
        benchmark::DoNotOptimize(oa.data());
    }
    Report(state, frames, bench_AllocationCount() - before);
}
BENCHMARK(BM_ModKernel)->Arg(64)->Arg(128)->Arg(1024);

}  // namespace

BENCHMARK_MAIN();
