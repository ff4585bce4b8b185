// Post -> counter round trip of the bridge block: the plug-in side writes slot 0 and the header, posts,
// and spins until the I/O thread has run the cycle and moved the counter. The I/O thread runs in this
// process or in a forked child. The engine is a stand-in that copies the capture into the main mix and,
// with peers, into that many per-peer slots, so the figures are the bridge's own cost plus the outputs'
// writes, not the engine's mixing. Reports p50 and p99 in microseconds and the CPU time of both sides.

#include <smem.h>
#include <smem_bridge.h>
#include <smem_io.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <ctime>
#include <signal.h>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

uint32_t g_peers = 0;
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
uint32_t okRecordFormat(RTP_SES_CTX*, const RTP_AUD_FMT*) {
    return 0;
}
uint32_t capture(RTP_SES_CTX*, const unsigned char* pcm, uint32_t frames) {
    std::memcpy(g_capture, pcm, size_t{frames} * 16);
    return 0;
}
uint32_t render(RTP_SES_CTX*, RTP_SES_DEV_RENDER_BUF* buf) {
    const size_t bytes = size_t{buf->frames} * 16;
    std::memcpy(buf->main, g_capture, bytes);
    for (uint32_t k = 0; k < g_peers && k < RTP_SES_DEV_PEER_NUM; ++k) {
        std::memcpy(buf->peer[k], g_capture, bytes);
    }
    return 0;
}
int okRecord(const void*, uint32_t) {
    return 0;
}

void startIo() {
    const SMEM_IO_ENGINE_PORT port{ok,      okFuncs, okHost,   okFormat, okFormat, okRecordFormat,
                                   capture, render,  okRecord, nullptr};
    smem_io_SetEnginePort(&port);
    smem_io_init();
    smem_io_start(nullptr, nullptr, false);
}

double cpuSeconds(int who) {
    rusage usage{};
    getrusage(who, &usage);
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

void roundTrip(benchmark::State& state, bool across_processes) {
    const auto frames = static_cast<uint32_t>(state.range(0));
    g_peers = static_cast<uint32_t>(state.range(1));
    const std::string prefix = "vtbench" + std::to_string(getpid()) + "_";
    smem_SetNamePrefix(prefix.c_str());
    SMEM_OBJ peer{};
    if (smem_Create(&peer, SMEM_BRIDGE_BLOCK_SIZE, SMEM_VST_BRIDGE_NAME, SMEM_VST_BRIDGE_SEM_NAME, 0) != 0) {
        state.SkipWithError("cannot open the bridge block");
        return;
    }
    BridgeBlockHeader* header = smem_BridgeHeader(peer.address);
    pid_t child = -1;
    if (across_processes) {
        child = fork();
        if (child == 0) {
            startIo();
            pause();  // ended by SIGTERM
            _exit(0);
        }
    } else {
        startIo();
    }
    const double cpu_before = cpuSeconds(RUSAGE_SELF);
    std::vector<double> round_trips_us;
    round_trips_us.reserve(1 << 16);
    bool is_ok = true;
    for (auto _ : state) {
        header->bytes = frames * 16;
        header->rate = 48000;
        const uint32_t before = __atomic_load_n(&header->counter, __ATOMIC_ACQUIRE);
        const auto start = std::chrono::steady_clock::now();
        smem_Notify(&peer);
        const auto limit = start + std::chrono::seconds(5);
        while (__atomic_load_n(&header->counter, __ATOMIC_ACQUIRE) == before) {
            if (std::chrono::steady_clock::now() > limit) {
                is_ok = false;
                break;
            }
        }
        round_trips_us.push_back(
            std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count());
        if (!is_ok) {
            break;
        }
    }
    const double cpu_used = cpuSeconds(RUSAGE_SELF) - cpu_before;
    if (across_processes) {
        kill(child, SIGTERM);
        int status = 0;
        waitpid(child, &status, 0);
    } else {
        smem_io_stop();
    }
    peer.owner = 1;
    smem_Delete(&peer);
    smem_io_SetEnginePort(nullptr);
    if (!is_ok) {
        state.SkipWithError("the I/O thread did not answer within 5 s");
        return;
    }
    std::sort(round_trips_us.begin(), round_trips_us.end());
    const auto at = [&](double q) {
        return round_trips_us[static_cast<size_t>(q * static_cast<double>(round_trips_us.size() - 1))];
    };
    state.counters["p50_us"] = at(0.50);
    state.counters["p99_us"] = at(0.99);
    state.counters["cpu_us_per_cycle"] = 1e6 * cpu_used / static_cast<double>(round_trips_us.size());
}

void BM_RoundTripInProcess(benchmark::State& state) {
    roundTrip(state, false);
}
void BM_RoundTripAcrossProcesses(benchmark::State& state) {
    roundTrip(state, true);
}

void frameAndPeerArgs(benchmark::internal::Benchmark* bench) {
    for (int64_t frames : {32, 64, 256, 2048}) {
        for (int64_t peers : {0, 10}) {
            bench->Args({frames, peers});
        }
    }
    bench->ArgNames({"frames", "peers"})->UseRealTime();
}

BENCHMARK(BM_RoundTripInProcess)->Apply(frameAndPeerArgs);
BENCHMARK(BM_RoundTripAcrossProcesses)->Apply(frameAndPeerArgs);

}  // namespace

BENCHMARK_MAIN();
