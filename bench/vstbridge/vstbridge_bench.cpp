// The plug-in side's per-block cost. Against the application's I/O cycle in a forked child (an engine
// stand-in that copies the capture into every output slot): the duration of one effect block (wait for
// the previous cycle, read the ten output pairs, write the input, post) at 64 to 2048 frames, p50 and p99
// in microseconds with the CPU time per block, and the post -> counter round trip across the processes.
// With no application: the duration of each of the first 12 blocks (the first five wait their bounded
// time, from the sixth on a block no longer waits). Allocations on the audio path are counted for both
// bridge objects (the counting allocator; 0 expected). Through the effect's VST3 bundle, loaded by our
// host: one process call per 128-frame block at 48 kHz, bypassed and not, with its allocations.

#include <QlVstBridge.h>
#include <QlVstBridgeMultiout.h>

#include <Vst3Host.h>
#include <alloc_count.h>
#include <smem.h>
#include <smem_bridge.h>
#include <smem_io.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

// The last captured cycle, written by capture() and read by render(). It holds one slot of stereo
// doubles and starts zeroed, so a render before the first capture gives silence.
double g_capture[SMEM_BRIDGE_SLOT_FRAMES * 2];

uint32_t ok(RTP_SES_CTX*) {
    return 0;
}
uint32_t okFuncs(RTP_SES_CTX*, const RTP_SES_DEV_DELAYFUNCS*) {
    return 0;
}
uint32_t okHost(RTP_SES_CTX*, const RTP_AUD_FMT*) {
    return 0;
}
uint32_t okFormat(RTP_SES_CTX*, const RTP_SES_DEV_AUDIO_FORMAT&) {
    return 0;
}
// A frame is two doubles, hence 16 bytes: 128 frames copy 2048 bytes. The count must not exceed
// SMEM_BRIDGE_SLOT_FRAMES, the size of g_capture, as it is not checked here.
uint32_t capture(RTP_SES_CTX*, const unsigned char* pcm, uint32_t frames) {
    std::memcpy(g_capture, pcm, size_t{frames} * 16);
    return 0;
}
// Writes the captured input to main, monitor and every peer slot, so each cycle carries the full
// copying load however many peers a real session would have.
uint32_t render(RTP_SES_CTX*, RTP_SES_DEV_RENDER_BUF* buf) {
    const size_t bytes = size_t{buf->frames} * 16;
    std::memcpy(buf->main, g_capture, bytes);
    std::memcpy(buf->monitor, g_capture, bytes);
    for (unsigned char* peer : buf->peer) {
        std::memcpy(peer, g_capture, bytes);
    }
    return 0;
}
int okRecord(const void*, uint32_t) {
    return 0;
}

/** The names of this run, and an opener that does nothing first on the PATH (no desktop is reached). */
void prepareProcess() {
    // Benchmark functions are entered many times in one process. The flag keeps later entries from
    // creating another folder and putting it in front of the PATH again.
    static bool done = false;
    if (done) {
        return;
    }
    done = true;
    // The process id keeps the shared names of parallel runs apart. The prefix is set before any
    // fork, so the child inherits it and opens the same block.
    const std::string prefix = "vtbench" + std::to_string(getpid()) + "_";
    smem_SetNamePrefix(prefix.c_str());
    char folder[] = "/tmp/veltrano-vstbench-XXXXXX";
    // If the folder cannot be created, the PATH is left as it is and the run goes on.
    if (mkdtemp(folder) != nullptr) {
        const std::string script = std::string(folder) + "/xdg-open";
        if (FILE* out = std::fopen(script.c_str(), "w"); out != nullptr) {
            std::fputs("#!/bin/sh\nexit 0\n", out);
            std::fclose(out);
            // A file made by fopen() has no execute permission, and without it the search along
            // the PATH would pass the script over.
            chmod(script.c_str(), 0755);
        }
        const char* path = std::getenv("PATH");
        // The folder goes first, so its xdg-open is found before the desktop's. The fallback
        // covers an environment without a PATH.
        setenv("PATH", (std::string(folder) + ":" + (path != nullptr ? path : "/usr/bin:/bin")).c_str(), 1);
    }
}

// Called before a run, so that it does not pick up a block left by an earlier one, and after it,
// so that nothing stays behind.
void removeNames() {
    smem_Unlink(SMEM_VST_BRIDGE_NAME, SMEM_VST_BRIDGE_SEM_NAME);
    smem_Unlink(kVstSyncName, kVstSyncSemName);
}

// Plays the application in its own process. The port is set before the I/O is initialized and
// started, so the first cycle already finds the engine functions. The parent gets the process id,
// or -1 if the fork failed.
pid_t startApplicationChild() {
    const pid_t child = fork();
    if (child == 0) {
        const SMEM_IO_ENGINE_PORT port{ok,     okFuncs, okHost, okFormat, okFormat,
                                       okHost, capture, render, okRecord, nullptr};
        smem_io_SetEnginePort(&port);
        smem_io_init();
        smem_io_start(nullptr, nullptr, false);
        pause();  // ended by SIGTERM
        // Leaves without the exit handlers and without flushing output buffers copied from the
        // parent, which would otherwise be printed twice.
        _exit(0);
    }
    return child;
}

void stopChild(pid_t child) {
    // A failed fork gives -1, and kill() with -1 would signal every process the user may signal.
    // The wait after the signal collects the child, so no zombie is left.
    if (child > 0) {
        kill(child, SIGTERM);
        waitpid(child, nullptr, 0);
    }
}

// User plus system time of this process alone; the forked child's time is not in it.
double cpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// Takes a copy because sorting would disturb the caller's order. The index is rounded down: with
// 50 values and p = 0.99, 0.99 * 49 = 48.51 picks index 48, the second largest.
double percentile(std::vector<double> values, double p) {
    if (values.empty()) {
        return 0.0;
    }
    std::sort(values.begin(), values.end());
    return values[static_cast<size_t>(p * static_cast<double>(values.size() - 1))];
}

// The other process writes this counter, so it is read atomically; with acquire order, later reads
// cannot move ahead of it.
uint32_t counterOf(const SMEM_OBJ& view) {
    return __atomic_load_n(&smem_BridgeHeader(view.address)->counter, __ATOMIC_ACQUIRE);
}

/** Waits (spinning, at most 2 s) until the counter differs from `before`. */
bool spinPast(const SMEM_OBJ& view, uint32_t before) {
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    // Tests for a difference, not for a larger value, so a counter that wraps round to 0 also ends
    // the wait.
    while (counterOf(view) == before) {
        if (std::chrono::steady_clock::now() > limit) {
            return false;
        }
    }
    return true;
}

void BM_EffectBlockAgainstApplication(benchmark::State& state) {
    prepareProcess();
    removeNames();
    const auto frames = static_cast<uint32_t>(state.range(0));
    const pid_t child = startApplicationChild();
    // A view of the benchmark's own on the block, apart from the bridge's, used only to watch the
    // counter.
    SMEM_OBJ view{};
    smem_Create(&view, SMEM_BRIDGE_BLOCK_SIZE, SMEM_VST_BRIDGE_NAME, SMEM_VST_BRIDGE_SEM_NAME, 0);
    {
        QlVstBridge bridge(nullptr);
        bridge.setSampleRate(48000.0);
        std::vector<std::vector<float>> in(2, std::vector<float>(frames, 0.25f));
        // Twenty channels are the ten stereo output pairs that the effect reads in each block.
        std::vector<std::vector<float>> out(20, std::vector<float>(frames));
        std::vector<const float*> in_table{in[0].data(), in[1].data()};
        std::vector<float*> out_table;
        for (auto& channel : out) {
            out_table.push_back(channel.data());
        }
        // The effect alone holds back five blocks at first; from then on it posts every block.
        for (int i = 0; i < 12; ++i) {
            const uint32_t before = counterOf(view);
            bridge.process(in_table.data(), 2, out_table.data(), 20, static_cast<int32_t>(frames));
            // The result is ignored here, because a block that is held back is not posted and its
            // wait may run to the limit.
            spinPast(view, before);
        }
        std::vector<double> block_us;
        std::vector<double> round_trip_us;
        // Reserved for the full number of iterations, so push_back() does not allocate inside the
        // stretch in which allocations are counted.
        block_us.reserve(static_cast<size_t>(state.max_iterations));
        round_trip_us.reserve(static_cast<size_t>(state.max_iterations));
        const uint64_t allocations_before = bench_AllocationCount();
        const double cpu_before = cpuSeconds();
        bool is_ok = true;
        for (auto _ : state) {
            // Must be read before process(), which posts: a fast answer could otherwise move the
            // counter before it is read, and the wait would then look for one change too many.
            const uint32_t before = counterOf(view);
            const auto start = std::chrono::steady_clock::now();
            bridge.process(in_table.data(), 2, out_table.data(), 20, static_cast<int32_t>(frames));
            // Splits the pass in two: start to posted is the effect block, posted to answered is
            // the rest of the round trip until the counter moves.
            const auto posted = std::chrono::steady_clock::now();
            is_ok = spinPast(view, before);
            const auto answered = std::chrono::steady_clock::now();
            block_us.push_back(std::chrono::duration<double, std::micro>(posted - start).count());
            round_trip_us.push_back(std::chrono::duration<double, std::micro>(answered - posted).count());
            if (!is_ok) {
                break;
            }
        }
        // Includes the spinning in spinPast(), so it is the load of the whole pass in this process
        // and not of process() alone.
        const double cpu = cpuSeconds() - cpu_before;
        const uint64_t allocations = bench_AllocationCount() - allocations_before;
        if (!is_ok) {
            state.SkipWithError("the application did not answer");
        }
        // At least 1, so the division below holds even when no block was measured.
        const auto blocks = static_cast<double>(std::max<size_t>(block_us.size(), 1));
        state.counters["block_p50_us"] = percentile(block_us, 0.50);
        state.counters["block_p99_us"] = percentile(block_us, 0.99);
        state.counters["post_to_counter_p50_us"] = percentile(round_trip_us, 0.50);
        state.counters["post_to_counter_p99_us"] = percentile(round_trip_us, 0.99);
        state.counters["cpu_us_per_block"] = cpu * 1e6 / blocks;
        state.counters["allocations"] = static_cast<double>(allocations);
        state.counters["silent_blocks"] = static_cast<double>(bridge.silentBlocks());
    }
    smem_Delete(&view);
    stopChild(child);
    removeNames();
}
// Part of each pass is spent waiting for another process, so wall time is used and not this
// process's CPU time.
BENCHMARK(BM_EffectBlockAgainstApplication)->Arg(64)->Arg(128)->Arg(256)->Arg(1024)->Arg(2048)->UseRealTime();

void BM_InstrumentBlockAllocations(benchmark::State& state) {
    prepareProcess();
    removeNames();
    const pid_t child = startApplicationChild();
    SMEM_OBJ view{};
    smem_Create(&view, SMEM_BRIDGE_BLOCK_SIZE, SMEM_VST_BRIDGE_NAME, SMEM_VST_BRIDGE_SEM_NAME, 0);
    {
        QlVstBridgeMultiout instrument(nullptr);
        instrument.setSampleRate(48000.0);
        // The instrument has no input and writes 18 channels of doubles, while the effect above
        // uses floats.
        std::vector<std::vector<double>> out(18, std::vector<double>(256));
        std::vector<double*> out_table;
        for (auto& channel : out) {
            out_table.push_back(channel.data());
        }
        // Warm-up blocks, so that what the instrument allocates on its first calls is not counted.
        for (int i = 0; i < 8; ++i) {
            const uint32_t before = counterOf(view);
            instrument.process(out_table.data(), 18, 256);
            spinPast(view, before);
        }
        const uint64_t allocations_before = bench_AllocationCount();
        for (auto _ : state) {
            const uint32_t before = counterOf(view);
            instrument.process(out_table.data(), 18, 256);
            spinPast(view, before);
        }
        // The total over the whole loop, not per block, so even a single allocation in a long run
        // shows up.
        state.counters["allocations"] = static_cast<double>(bench_AllocationCount() - allocations_before);
    }
    smem_Delete(&view);
    stopChild(child);
    removeNames();
}
BENCHMARK(BM_InstrumentBlockAllocations)->UseRealTime();

void BM_BlocksWithApplicationAbsent(benchmark::State& state) {
    prepareProcess();
    constexpr int kBlocks = 12;
    // One sum per block position, added up over the rounds, because the first blocks behave
    // differently from the later ones and one common mean would hide it.
    std::vector<double> sums(kBlocks, 0.0);
    int64_t rounds = 0;
    for (auto _ : state) {
        // Each round starts without the shared names and with a new bridge, so its count of waits
        // begins again at the first block.
        removeNames();
        QlVstBridge bridge(nullptr);
        bridge.setSampleRate(48000.0);
        std::vector<std::vector<float>> in(2, std::vector<float>(256, 0.25f));
        std::vector<std::vector<float>> out(20, std::vector<float>(256));
        std::vector<const float*> in_table{in[0].data(), in[1].data()};
        std::vector<float*> out_table;
        for (auto& channel : out) {
            out_table.push_back(channel.data());
        }
        for (int b = 0; b < kBlocks; ++b) {
            const auto start = std::chrono::steady_clock::now();
            bridge.process(in_table.data(), 2, out_table.data(), 20, 256);
            sums[static_cast<size_t>(b)] +=
                std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count();
        }
        ++rounds;
    }
    for (int b = 0; b < kBlocks; ++b) {
        char name[32];
        // Numbered from 1 with two digits: b = 0 gives block01_us and b = 11 gives block12_us, so
        // the counters also sort in block order.
        std::snprintf(name, sizeof(name), "block%02d_us", b + 1);
        state.counters[name] =
            sums[static_cast<size_t>(b)] / static_cast<double>(std::max<int64_t>(rounds, 1));
    }
    removeNames();
}
// With five rounds each figure is the mean of five blocks at the same position.
BENCHMARK(BM_BlocksWithApplicationAbsent)->Iterations(5)->UseRealTime();

}  // namespace

void BM_Vst3EffectProcess(benchmark::State& state) {
    prepareProcess();
    removeNames();
    // Argument 0 measures the working effect and argument 1 the bypassed one; it is passed on
    // below as the restored state 0.0 or 1.0.
    const bool bypassed = state.range(0) != 0;
    constexpr int32_t kFrames = 128;
    // The bundle keeps its own names: it takes this run's prefix from the environment.
    setenv("VELTRANO_SHM_PREFIX", ("vtbench" + std::to_string(getpid()) + "_").c_str(), 1);
    const pid_t child = startApplicationChild();
    SMEM_OBJ view{};
    smem_Create(&view, SMEM_BRIDGE_BLOCK_SIZE, SMEM_VST_BRIDGE_NAME, SMEM_VST_BRIDGE_SEM_NAME, 0);
    {
        // Static, so the bundle is loaded once and stays loaded for both arguments; only the
        // plug-in instance is new on each entry.
        static veltrano_test::Vst3Module module(veltrano_test::bundleLibrary("veltrano_vst_bridge2"));
        veltrano_test::Vst3Plugin plugin(module.factory());
        // Evaluated from left to right: setup runs only on a plug-in that is ready, and the state
        // is restored only after a setup that returned 0.
        if (!plugin.isReady() || plugin.setup(veltrano::vst3::kSample32, 48000.0, kFrames) != 0 ||
            !plugin.restoreState(bypassed ? 1.0 : 0.0)) {
            state.SkipWithError("the bundle did not load");
        } else {
            // One stereo input with a constant signal and ten stereo outputs, allocated before the
            // counting starts.
            veltrano_test::BlockBuffers<float> in(1, 2, kFrames, 0.25f);
            veltrano_test::BlockBuffers<float> out(10, 2, kFrames, 0.0f);
            for (int i = 0; i < 12; ++i) {
                const uint32_t before = counterOf(view);
                plugin.process(&in, &out, kFrames);
                spinPast(view, before);
            }
            std::vector<double> block_us;
            block_us.reserve(static_cast<size_t>(state.max_iterations));
            const uint64_t allocations_before = bench_AllocationCount();
            for (auto _ : state) {
                const uint32_t before = counterOf(view);
                const auto start = std::chrono::steady_clock::now();
                plugin.process(&in, &out, kFrames);
                // The clock is read before the wait for the application, so the recorded time is
                // that of the process call alone.
                block_us.push_back(
                    std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start)
                        .count());
                // Waiting for the answer lets the next block find a finished cycle. A timeout ends
                // the loop, and the counters below then cover the blocks measured so far.
                if (!spinPast(view, before)) {
                    state.SkipWithError("the application did not answer");
                    break;
                }
            }
            state.counters["allocations"] = static_cast<double>(bench_AllocationCount() - allocations_before);
            state.counters["process_p50_us"] = percentile(block_us, 0.50);
            state.counters["process_p99_us"] = percentile(block_us, 0.99);
        }
    }
    // The plug-in was destroyed at the end of the block above, while the application was still
    // running; only now are the view, the child and the names removed.
    smem_Delete(&view);
    stopChild(child);
    removeNames();
}
BENCHMARK(BM_Vst3EffectProcess)->Arg(0)->Arg(1)->UseRealTime();

BENCHMARK_MAIN();
