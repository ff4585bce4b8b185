#include <heff_dmi.h>
#include <sef_u5m_er.h>

#include <alloc_count.h>
#include <benchmark/benchmark.h>

#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <random>
#include <string>
#include <vector>

extern char** environ;

// The application's reverb (variation 1:0 at amount 64) at 48 kHz: nanoseconds per frame and the share
// of one core (ns_per_frame x 0.0048 %) in calls of 64, 128, 256 and 2048 frames on noise; the cost per
// call in the first and the last second of 30 s of silence after a loud burst (a tail fading into
// tiny numbers must not slow it); and, in the same run, sox's own reverb on 60 s of 48 kHz stereo noise
// (CPU time of the sox process, the same file read without the reverb subtracted). Goal: no more than
// sox per frame. The second reverb family (variation 1:16, base type 189) in 128-frame calls beside it:
// goal under 1 % of a core and no more than the application's reverb. The early-reflection kernel alone,
// every tap, filter and all-pass in use, in 128-frame calls: the same goal.
namespace {

constexpr double kRate = 48000.0;

struct Reverb {
    std::unique_ptr<heff::dmi::CCore> core{heff_dmi_CreateVar()};
    std::vector<float> inA, inB, outA, outB;
    float* in[2];
    float* out[2];
    explicit Reverb(int frames, short lsb = 0)
        : inA(static_cast<size_t>(frames)), inB(inA), outA(inA), outB(inA) {
        std::mt19937 noise(3);
        std::uniform_real_distribution<float> level(-0.3f, 0.3f);
        for (size_t i = 0; i < inA.size(); ++i) {
            inA[i] = level(noise);
            inB[i] = level(noise);
        }
        in[0] = inA.data();
        in[1] = inB.data();
        out[0] = outA.data();
        out[1] = outB.data();
        core->SetDmiParameter(heff::dmi::HEFF_DMI_ID_TYPE_MSB, 0, 1);
        core->SetDmiParameter(heff::dmi::HEFF_DMI_ID_TYPE_LSB, 0, lsb);
        core->SetSampleRate(static_cast<float>(kRate));
        core->SetDmiParameter(heff::dmi::HEFF_DMI_ID_USER_PARAM, 9, 64);
        for (int k = 0; k < 16384 / frames + 2; ++k) {
            core->Process(in, out, frames);
        }
    }
};

void PerFrame(benchmark::State& state, int frames) {
    state.counters["ns_per_frame"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * frames,
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["core_percent"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * frames / (kRate * 100.0),
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void RunReverb(benchmark::State& state, short lsb) {
    const int frames = static_cast<int>(state.range(0));
    Reverb r(frames, lsb);
    const uint64_t before = bench_AllocationCount();
    for (auto _ : state) {
        r.core->Process(r.in, r.out, frames);
        benchmark::DoNotOptimize(r.outA.data());
    }
    const uint64_t allocations = bench_AllocationCount() - before;
    PerFrame(state, frames);
    state.counters["allocations"] = static_cast<double>(allocations);
}

void BM_Reverb(benchmark::State& state) {
    RunReverb(state, 0);
}
BENCHMARK(BM_Reverb)->Arg(64)->Arg(128)->Arg(256)->Arg(2048);

void BM_SecondReverb(benchmark::State& state) {
    RunReverb(state, 16);
}
BENCHMARK(BM_SecondReverb)->Arg(128);

void BM_EarlyReflectionKernel(benchmark::State& state) {
    const int frames = static_cast<int>(state.range(0));
    std::vector<float> scratch(1216, 0.0f), memory(131072, 0.0f);
    heff::dmi::up::sef::McdU5mEr k(scratch.data(), memory.data(), 131072);
    k.SetSampleRate(static_cast<float>(kRate));
    for (uint16_t r = 0; r < 96; ++r) {
        k.SetCoef(static_cast<short>(3000 + 7 * r), r);
    }
    for (uint16_t s = 0; s < 32; ++s) {
        k.SetAdrs(1000u + 263u * s, static_cast<uint16_t>(3 * s));
    }
    Reverb noise(frames);
    for (auto _ : state) {
        for (int done = 0; done < frames; done += 64) {
            float* in[2] = {noise.in[0] + done, noise.in[1] + done};
            float* out[2] = {noise.out[0] + done, noise.out[1] + done};
            k.ProcessPage(in, out, 64);
        }
        benchmark::DoNotOptimize(noise.outA.data());
    }
    PerFrame(state, frames);
}
BENCHMARK(BM_EarlyReflectionKernel)->Arg(128);

// A 200 ms burst at full scale, then 30 s of silence in 128-frame calls.
void BM_ReverbTailAfterBurst(benchmark::State& state) {
    constexpr int kFrames = 128;
    const int perSecond = static_cast<int>(kRate) / kFrames;
    Reverb r(kFrames);
    std::vector<float> loud(kFrames, 1.0f), zero(kFrames, 0.0f);
    double first = 0.0;
    double last = 0.0;
    for (auto _ : state) {
        float* burst[2] = {loud.data(), loud.data()};
        float* quiet[2] = {zero.data(), zero.data()};
        for (int k = 0; k < perSecond / 5; ++k) {
            r.core->Process(burst, r.out, kFrames);
        }
        for (int second = 0; second < 30; ++second) {
            const auto t0 = std::chrono::steady_clock::now();
            for (int k = 0; k < perSecond; ++k) {
                r.core->Process(quiet, r.out, kFrames);
                benchmark::DoNotOptimize(r.outA.data());
            }
            const double ns =
                std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - t0).count();
            if (second == 0) {
                first += ns;
            } else if (second == 29) {
                last += ns;
            }
        }
    }
    const double calls = static_cast<double>(state.iterations()) * perSecond;
    state.counters["ns_per_call_first_s"] = first / calls;
    state.counters["ns_per_call_last_s"] = last / calls;
}
BENCHMARK(BM_ReverbTailAfterBurst)->Iterations(3)->Unit(benchmark::kMillisecond);

/** CPU seconds (user + system) of one sox run, or a negative number when it did not run. */
double SoxCpu(std::vector<std::string> args) {
    std::vector<char*> argv;
    for (std::string& a : args) {
        argv.push_back(a.data());
    }
    argv.push_back(nullptr);
    pid_t pid = -1;
    if (posix_spawnp(&pid, "sox", nullptr, nullptr, argv.data(), environ) != 0) {
        return -1.0;
    }
    int status = 0;
    rusage usage{};
    if (wait4(pid, &status, 0, &usage) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        return -1.0;
    }
    const auto seconds = [](const timeval& t) {
        return static_cast<double>(t.tv_sec) + 1e-6 * static_cast<double>(t.tv_usec);
    };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

void BM_SoxReverb(benchmark::State& state) {
    char folder[] = "/tmp/reverb_bench_XXXXXX";
    if (mkdtemp(folder) == nullptr) {
        state.SkipWithError("no temporary folder");
        return;
    }
    const std::string noise = std::string(folder) + "/noise.wav";
    if (SoxCpu({"sox", "-D", "-n", "-r", "48000", "-c", "2", "-b", "16", noise, "synth", "60", "whitenoise",
                "vol", "0.3"}) < 0) {
        state.SkipWithError("sox did not run");
        return;
    }
    double with = 0.0;
    double without = 0.0;
    for (auto _ : state) {
        with += SoxCpu({"sox", noise, "-t", "null", "-", "reverb"});
        without += SoxCpu({"sox", noise, "-t", "null", "-"});
    }
    std::remove(noise.c_str());
    rmdir(folder);
    const double runs = static_cast<double>(state.iterations());
    state.counters["cpu_s_with_reverb"] = with / runs;
    state.counters["cpu_s_reading_only"] = without / runs;
    state.counters["ns_per_frame"] = 1e9 * (with - without) / runs / (60.0 * kRate);
}
BENCHMARK(BM_SoxReverb)->Iterations(3)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
