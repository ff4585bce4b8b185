#include <heff_dmi.h>
#include <sef_block.h>

#include <alloc_count.h>
#include <benchmark/benchmark.h>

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

}  // namespace

BENCHMARK_MAIN();
