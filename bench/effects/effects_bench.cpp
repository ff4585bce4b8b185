/*
 * Each case sets up its inputs and any processor object before the timed loop, then runs one
 * kernel over the same 64-sample page per iteration and turns the iteration count into time per
 * sample. Output goes to separate buffers, so the input never changes between iterations. Ramps,
 * clippers, gains and envelopes are built once per run, and the same object serves the whole loop.
 * The filter design case has no page and reports calls per second instead.
 */
#include <hlib_buf.h>
#include <hlib_itplvl.h>
#include <sef_nonlinear.h>
#include <up_filter_design.h>

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <vector>

// The effect toolkit on the software block's 64-sample pages: nanoseconds per sample of the buffer
// kernels and the nonlinear primitives in their four-lane and one-lane forms, the level ramps, and
// filter designs per second on the parameter path.
namespace {

using hlib::Form;
using namespace heff::dmi::up::sef;

// Serves as buffer size, call length and samples per iteration in PerSample, so these three stay
// in step. Being a multiple of four, it splits into 16 full groups in the four-lane form with no
// remainder.
constexpr int32_t kPage = 64;

// The inputs are deterministic, so the vector and scalar runs see identical data. a stays within
// ±0.9, b within ±0.7 and c between 0.1 and 0.9.
struct Pages {
    std::vector<float> a, b, c, outA, outB;
    Pages() : a(kPage), b(kPage), c(kPage), outA(kPage), outB(kPage) {
        for (int32_t i = 0; i < kPage; ++i) {
            const auto x = static_cast<float>(i);
            a[static_cast<size_t>(i)] = 0.9f * std::sin(0.37f * x);
            b[static_cast<size_t>(i)] = 0.7f * std::cos(0.23f * x);
            c[static_cast<size_t>(i)] = 0.5f + 0.4f * std::sin(0.11f * x);
        }
    }
};

// Must be called after the loop, when iterations() holds the final count. The rate flag divides
// the samples by the elapsed time and the invert flag flips the result: 1,000,000 iterations are
// 64,000,000 samples, and over 0.032 s that gives 0.5 ns per sample.
void PerSample(benchmark::State& state) {
    state.counters["per_sample"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * kPage,
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

template <Form F>
void BM_MulRep(benchmark::State& state) {
    Pages p;
    for (auto _ : state) {
        hlib_buf_MulRep<F>(p.a.data(), 0.7f, p.outA.data(), kPage);
        benchmark::ClobberMemory();
    }
    PerSample(state);
}

template <Form F>
void BM_MulRepRamped(benchmark::State& state) {
    Pages p;
    for (auto _ : state) {
        // The ramp arguments are constants, so each iteration repeats the same ramp and no level
        // drifts over a long run.
        hlib_buf_MulRep<F>(p.a.data(), 0.2f, 0.001f, p.outA.data(), kPage);
        benchmark::ClobberMemory();
    }
    PerSample(state);
}

template <Form F>
void BM_MixAddRamped(benchmark::State& state) {
    Pages p;
    for (auto _ : state) {
        hlib_buf_MixAdd<F>(p.a.data(), 0.2f, 0.001f, p.b.data(), 0.6f, -0.002f, p.outA.data(), kPage);
        benchmark::ClobberMemory();
    }
    PerSample(state);
}

template <Form F>
void BM_XfdRepRamped(benchmark::State& state) {
    Pages p;
    for (auto _ : state) {
        // Within each gain pair the starts add up to 1 and the steps cancel: 0.9 and 0.1 with
        // -0.001 and 0.001, then 0.8 and 0.2 with -0.002 and 0.002.
        hlib_buf_XfdRep<F>(p.a.data(), 0.9f, -0.001f, 0.1f, 0.001f, p.b.data(), 0.8f, -0.002f, 0.2f, 0.002f,
                           p.outA.data(), p.outB.data(), kPage);
        benchmark::ClobberMemory();
    }
    PerSample(state);
}

template <Form F>
void BM_LmtRep(benchmark::State& state) {
    Pages p;
    for (auto _ : state) {
        // The bounds lie inside the input's ±0.9 swing, so the page holds samples on both sides of
        // each bound.
        hlib_buf_LmtRep<F>(p.a.data(), -0.5f, 0.5f, p.outA.data(), kPage);
        benchmark::ClobberMemory();
    }
    PerSample(state);
}

template <Form F>
void BM_WrpRepOffset(benchmark::State& state) {
    Pages p;
    for (auto _ : state) {
        hlib_buf_WrpRep<F>(p.a.data(), p.b.data(), p.outA.data(), kPage);
        benchmark::ClobberMemory();
    }
    PerSample(state);
}

template <Form F>
void BM_ItpIdx(benchmark::State& state) {
    Pages p;
    for (auto _ : state) {
        hlib_buf_ItpIdx<F>(p.a.data(), 100.0f, p.outA.data(), p.outB.data(), kPage);
        benchmark::ClobberMemory();
    }
    PerSample(state);
}

template <Form F>
void BM_AbsRepLimit(benchmark::State& state) {
    Pages p;
    for (auto _ : state) {
        hlib_buf_AbsRep<F>(p.a.data(), 0.5f, p.outA.data(), kPage);
        benchmark::ClobberMemory();
    }
    PerSample(state);
}

// Use at namespace scope, because registration defines static objects. The explicit names replace
// the template spelling, giving for example BM_MulRep/vector. The last line has no semicolon; the
// caller supplies it.
#define BENCH_BOTH_FORMS(name)                                     \
    BENCHMARK_TEMPLATE(name, Form::vector)->Name(#name "/vector"); \
    BENCHMARK_TEMPLATE(name, Form::scalar)->Name(#name "/scalar")

BENCH_BOTH_FORMS(BM_MulRep);
BENCH_BOTH_FORMS(BM_MulRepRamped);
BENCH_BOTH_FORMS(BM_MixAddRamped);
BENCH_BOTH_FORMS(BM_XfdRepRamped);
BENCH_BOTH_FORMS(BM_LmtRep);
BENCH_BOTH_FORMS(BM_WrpRepOffset);
BENCH_BOTH_FORMS(BM_ItpIdx);
BENCH_BOTH_FORMS(BM_AbsRepLimit);

// A level moving every call: the ramped kernels under the ramp's own bookkeeping.
void BM_ItpLvlMulRepMoving(benchmark::State& state) {
    Pages p;
    HlibItpLvl ramp(s_timeItpLvl, 1.0f);
    ramp.SetSampleRate(48000.0f);
    for (auto _ : state) {
        // The new target is always at least 0.5 away from the current level, so no call starts
        // with the ramp already settled. A level of 0.3 heads for 1, a level of 0.5 heads for 0.
        ramp.target[0] = ramp.level[0] < 0.5f ? 1.0f : 0.0f;
        ramp.ProcessMulRep(p.a.data(), p.outA.data(), kPage);
        benchmark::ClobberMemory();
    }
    PerSample(state);
}
BENCHMARK(BM_ItpLvlMulRepMoving);

void BM_ItpLvlXfdRepMoving(benchmark::State& state) {
    Pages p;
    HlibItpLvl ramp(s_timeItpLvl, 1.0f);
    ramp.SetSampleRate(48000.0f);
    for (auto _ : state) {
        // All four levels are retargeted separately, which keeps every gain of the crossfade away
        // from its target when the call starts.
        for (int k = 0; k < 4; ++k) {
            ramp.target[k] = ramp.level[k] < 0.5f ? 1.0f : 0.0f;
        }
        ramp.ProcessXfdRep(p.a.data(), p.b.data(), p.outA.data(), p.outB.data(), kPage);
        benchmark::ClobberMemory();
    }
    PerSample(state);
}
BENCHMARK(BM_ItpLvlXfdRepMoving);

template <class P>
void BM_Clip30(benchmark::State& state) {
    Pages p;
    P clip;
    // The pointers name Clip30Cpp members yet are applied to P, so this compiles for Clip30 only
    // because it derives from Clip30Cpp. The setters listed must share one signature.
    for (auto set : {&Clip30Cpp::SetUP0, &Clip30Cpp::SetUP1, &Clip30Cpp::SetSC0, &Clip30Cpp::SetSC1,
                     &Clip30Cpp::SetSC2, &Clip30Cpp::SetSC3, &Clip30Cpp::SetSC4, &Clip30Cpp::SetDWN}) {
        (clip.*set)(1.3f);
    }
    clip.SetMX0(0.4f);
    clip.SetMX1(0.3f);
    clip.SetMX4(0.2f);
    for (auto _ : state) {
        clip.Process(p.a.data(), p.outA.data(), kPage);
        benchmark::ClobberMemory();
    }
    PerSample(state);
}
BENCHMARK_TEMPLATE(BM_Clip30, Clip30)->Name("BM_Clip30/vector");
BENCHMARK_TEMPLATE(BM_Clip30, Clip30Cpp)->Name("BM_Clip30/scalar");

template <class P>
void BM_ClipVLAsim(benchmark::State& state) {
    Pages p;
    P clip;
    clip.SetOVDR1(2.0f);
    clip.SetOVDR2(1.5f);
    clip.SetOUTG(0.8f);
    clip.SetHPFC_0(0.05f);
    clip.SetHPFC_1(0.05f);
    clip.SetSQMIX_0(0.3f);
    clip.SetSQMIX_1(0.3f);
    clip.SetSHF(0.9f);
    clip.SetAA2(-0.3f);
    clip.SetBB2(0.1f);
    clip.SetCC2(1.2f);
    for (auto _ : state) {
        clip.ProcessAsim(p.a.data(), p.outA.data(), kPage);
        benchmark::ClobberMemory();
    }
    PerSample(state);
}
BENCHMARK_TEMPLATE(BM_ClipVLAsim, ClipVL)->Name("BM_ClipVLAsim/vector");
BENCHMARK_TEMPLATE(BM_ClipVLAsim, ClipVLCpp)->Name("BM_ClipVLAsim/scalar");

template <class P>
void BM_Gain30(benchmark::State& state) {
    Pages p;
    P gain;
    gain.SetDL(0.6f);
    gain.SetEL(0.5f);
    gain.SetCL(0.4f);
    for (auto _ : state) {
        gain.Process(p.a.data(), p.b.data(), p.outA.data(), kPage);
        benchmark::ClobberMemory();
    }
    PerSample(state);
}
BENCHMARK_TEMPLATE(BM_Gain30, Gain30)->Name("BM_Gain30/vector");
BENCHMARK_TEMPLATE(BM_Gain30, Gain30Cpp)->Name("BM_Gain30/scalar");

template <class P>
void BM_EnvDynaDFlg(benchmark::State& state) {
    Pages p;
    P env;
    env.SetCL(1.0f);
    env.SetCR(1.0f);
    env.SetTHSH(0.1f);
    env.SetTS_0(0.9f);
    env.SetTS_1(0.9f);
    env.SetAT(0.3f);
    env.SetRR(0.05f);
    env.SetRT(0.02f);
    env.SetGR(0.1f);
    env.SetONE_0(1.0f);
    env.SetONE_1(1.0f);
    env.SetDIR0(0.5f);
    env.SetDIR1(0.5f);
    for (auto _ : state) {
        env.ProcessDFlg(p.a.data(), p.b.data(), p.outA.data(), kPage);
        benchmark::ClobberMemory();
    }
    PerSample(state);
}
BENCHMARK_TEMPLATE(BM_EnvDynaDFlg, EnvDyna)->Name("BM_EnvDynaDFlg/vector");
BENCHMARK_TEMPLATE(BM_EnvDynaDFlg, EnvDynaCpp)->Name("BM_EnvDynaDFlg/scalar");

// The parameter path: one section design per call, sweeping kinds and frequencies.
void BM_SetIIR(benchmark::State& state) {
    int16_t words[5];
    int step = 0;
    for (auto _ : state) {
        // Since 7 and 64 share no factor, freq visits all 64 values, while the seventh argument
        // runs from 40 to 88. Step 13 gives kind 1, freq 91 - 64 = 27 and 53. Kind and freq repeat
        // together after 192 steps, so each kind meets 16 frequencies.
        const int kind = step % 12;
        const int freq = (step * 7) % 64;
        up_SetIIR(48000, 2, 1, 1, kind, freq, 40 + step % 49, 7, words);
        // Makes the result count as used, so the design call cannot be dropped as dead work.
        benchmark::DoNotOptimize(words);
        ++step;
    }
    state.counters["calls_per_second"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_SetIIR);

}  // namespace

// Defines main, so it stands outside the unnamed namespace and may appear only once per
// executable.
BENCHMARK_MAIN();
