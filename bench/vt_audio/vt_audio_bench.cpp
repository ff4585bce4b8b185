/*
 * Times three audio paths, a 19x16 mixer cycle, a limiter block and a sample-rate conversion, with
 * Google Benchmark. Each benchmark builds its objects and signals before the loop, so only the
 * repeated work is measured. The mixer and limiter runs also read bench_AllocationCount on both
 * sides of the processing call and report the difference per iteration, which shows whether the
 * steady state still allocates.
 */
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <numbers>
#include <vector>

#include <alloc_count.h>
#include <benchmark/benchmark.h>
#include <vt_audio_limiter.h>
#include <vt_audio_mixer.h>
#include <vt_audio_src.h>
#include <vt_audio_volume.h>

namespace {

using namespace VTAudio;

constexpr size_t kFrames = 256;

// For a floating-point matrix Eigen's setRandom fills the range -1 to 1, so scale is the peak
// bound: 0.1 gives samples within ±0.1, 1.5 lets them pass 1.0.
VTAudioDataEigen noise_block(size_t ch, size_t frames, double scale) {
    VTAudioDataEigen b;
    b.clear(ch, frames);
    b.mutable_matrix().setRandom();
    b.mutable_matrix() *= scale;
    return b;
}

// One capture-sized render cycle: 19 inputs, 16 outputs, a ramped volume on every route. Each
// iteration refills the inputs and drains the outputs like the device cycle does.
void BM_MixerDoProcess19x16(benchmark::State& state) {
    constexpr size_t kInputs = 19;
    constexpr size_t kOutputs = 16;
    VTAudioMixer mixer(kInputs, kOutputs);
    std::vector<std::shared_ptr<IVTAudioIO>> inputs;
    std::vector<std::shared_ptr<IVTAudioIO>> outputs;
    for (size_t i = 0; i < kInputs; ++i) {
        inputs.push_back(std::make_shared<IVTAudioIO>());
        mixer.set_input(i, inputs.back());
    }
    for (size_t o = 0; o < kOutputs; ++o) {
        outputs.push_back(std::make_shared<IVTAudioIO>());
        mixer.set_output(o, outputs.back());
    }
    for (size_t i = 0; i < kInputs; ++i) {
        for (size_t o = 0; o < kOutputs; ++o) {
            auto v = std::make_shared<VTAudioVolume>();
            v->set_change_volume_sample(2);
            v->set_volume(0.5);
            mixer.add_matrix_volume(i, o, v);
        }
    }
    const VTAudioDataEigen source = noise_block(2, kFrames, 0.1);
    VTAudioDataEigen sink;
    sink.clear(2, kFrames);
    uint64_t allocations = 0;
    for (auto _ : state) {
        // Refilling and draining stay out of the measured time, and the allocation counter is read
        // only around do_process, so neither figure includes the pushes and pops.
        state.PauseTiming();
        for (auto& in : inputs) {
            in->push_data(source);
        }
        state.ResumeTiming();
        const uint64_t before = bench_AllocationCount();
        mixer.do_process(2, kFrames);
        allocations += bench_AllocationCount() - before;
        state.PauseTiming();
        for (auto& out : outputs) {
            sink.clear(2, kFrames);
            out->pop_data(sink);
        }
        state.ResumeTiming();
    }
    // kAvgIterations divides the total by the iteration count: 600 allocations over 200 iterations
    // are shown as 3.
    state.counters["allocs_per_cycle"] =
        benchmark::Counter(static_cast<double>(allocations), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_MixerDoProcess19x16)->Unit(benchmark::kMicrosecond);

// The render limiter (look-ahead 8 at 48000 Hz) over one stereo cycle.
void BM_Limiter256(benchmark::State& state) {
    auto limiter = std::make_shared<VTAudioEffectLimiter>();
    set_limiter_param(limiter, 48000, 8);
    const VTAudioDataEigen source = noise_block(2, kFrames, 1.5);
    VTAudioDataEigen block = source;
    uint64_t allocations = 0;
    for (auto _ : state) {
        // The limiter is handed the block itself, so the loud input is put back each time. This
        // copy is part of the measured time but lies before the counter is read.
        block = source;  // same shape: no allocation
        const uint64_t before = bench_AllocationCount();
        limiter->do_process(block);
        allocations += bench_AllocationCount() - before;
        benchmark::DoNotOptimize(block.mutable_matrix().data());
    }
    state.counters["allocs_per_cycle"] =
        benchmark::Counter(static_cast<double>(allocations), benchmark::Counter::kAvgIterations);
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * kFrames));
}
BENCHMARK(BM_Limiter256)->Unit(benchmark::kMicrosecond);

// One second of stereo 16-bit audio through the factor converter, fed in 10 ms chunks.
void BM_ConvertOneSecondStereo(benchmark::State& state) {
    const auto in_rate = static_cast<unsigned>(state.range(0));
    const auto out_rate = static_cast<unsigned>(state.range(1));
    // 48000 gives 480 frames and 44100 gives 441, both exact, so 100 chunks cover the second with
    // no remainder. A rate not divisible by 100 would lose its tail in the loop below.
    const size_t chunk = in_rate / 100;
    std::vector<int16_t> pcm(2 * in_rate);
    for (size_t k = 0; k < in_rate; ++k) {
        const auto v = static_cast<int16_t>(
            12000.0 * std::sin(2.0 * std::numbers::pi * 1000.0 * static_cast<double>(k) / in_rate));
        pcm[2 * k] = v;
        pcm[2 * k + 1] = v;
    }
    // Four bytes per output frame, two channels of 16 bits, so the limit of out_rate frames passed
    // to get_buff_sample fits even if one call returned a whole second.
    std::vector<unsigned char> out(4 * out_rate);
    auto src = std::make_unique<VTAudioSRC>();
    src->initialize(in_rate, out_rate, INT16, 2);
    size_t produced = 0;
    for (auto _ : state) {
        for (size_t first = 0; first + chunk <= in_rate; first += chunk) {
            src->do_process(reinterpret_cast<const unsigned char*>(&pcm[2 * first]), chunk);
            produced += src->get_buff_sample(out.data(), out_rate);
        }
    }
    benchmark::DoNotOptimize(produced);
    // An item is one input frame, not one sample: the stereo pair counts once.
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * in_rate));
}
BENCHMARK(BM_ConvertOneSecondStereo)
    ->Args({48000, 44100})
    ->Args({44100, 48000})
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
