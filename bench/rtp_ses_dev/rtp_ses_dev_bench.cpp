// One full audio cycle (capture, then render with every output wanted) of one device object with two or
// all ten member slots in use, fed by synthetic member audio, at 48 kHz. Compare the time per cycle with
// the cycle period: 2.67 ms at 128 frames, 5.33 ms at 256.

#include <rtp_ses_dev.h>

#include <alloc_count.h>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstring>
#include <ctime>
#include <thread>
#include <vector>

namespace {

constexpr uint32_t kRate = 48000;
constexpr size_t kMembers = 10;

// A member's session: a 16-bit stereo tone in, whatever it is sent out (dropped).
struct Member {
    double phase = 0.0;
    double step = 0.0;
};

int member_render(int /*device*/, void* arg, unsigned char* pcm, unsigned int bytes) {
    auto* m = static_cast<Member*>(arg);
    for (size_t i = 0; i + 3 < bytes; i += 4) {
        const auto v = static_cast<int16_t>(8000.0 * std::sin(m->phase));
        std::memcpy(pcm + i, &v, 2);
        std::memcpy(pcm + i + 2, &v, 2);
        m->phase += m->step;
    }
    return 0;
}

int member_capture(int /*device*/, void* /*arg*/, unsigned char* pcm, unsigned int bytes) {
    benchmark::DoNotOptimize(pcm[bytes > 0 ? bytes - 1 : 0]);
    return 0;
}

int32_t member_delay(void* /*arg*/) {
    return 480;
}

// A device object at 48 kHz as set-up leaves it; false, with the benchmark skipped, when set-up fails.
bool open_device(RTP_SES_DEV_OBJ& dev, std::atomic<uint8_t>& mute, benchmark::State& state) {
    if (rtp_ses_dev_setup(&dev, 0, &mute) != 0) {
        state.SkipWithError("set-up failed");
        return false;
    }
    dev.host_fmt.rate = kRate;
    return true;
}

// The formats a driver at 48 kHz gives the object before its first cycle.
void set_device_formats(RTP_SES_DEV_OBJ& dev) {
    const RTP_SES_DEV_AUDIO_FORMAT device{kRate, 2, RTP_SES_DEV_PCM_FLOAT64};
    rtp_ses_dev_set_capture_format(&dev, device);
    rtp_ses_dev_set_render_format(&dev, device);
    const RTP_AUD_FMT record{kRate, 2, 16};
    rtp_ses_dev_set_record_format(&dev, &record);
}

// A member's agreed 16-bit stereo formats at `rate`, stored and prepared as the engine does.
void agree_formats(RTP_SES_DEV_OBJ& dev, size_t k, uint32_t rate) {
    dev.peer[k].recv_fmt = RTP_AUD_FMT{rate, 2, 16};
    dev.peer[k].send_fmt = RTP_AUD_FMT{rate, 2, 16};
    rtp_ses_dev_prepare_session(&dev, static_cast<uint32_t>(k));
}

// A device object with `member_count` member slots in use and every output wanted, ready to cycle.
class FullCycleGraph {
public:
    FullCycleGraph(uint32_t frames, size_t member_count, benchmark::State& state, uint8_t reverb = 0)
        : m_frames(frames),
          m_members(member_count),
          m_input(2 * frames),
          m_main(2 * frames),
          m_monitor(2 * frames),
          m_rec(2 * frames),
          m_through(RTP_SES_DEV_PEER_NUM, std::vector<double>(2 * frames)) {
        m_open = open_device(m_dev, m_mute, state);
        if (!m_open) {
            return;
        }
        m_dev.read_peer_delay = member_delay;
        m_dev.input_monitor = 1;
        m_dev.reverb_amount = reverb;
        for (size_t k = 0; k < member_count; ++k) {
            m_members[k].step = 0.01 * static_cast<double>(k + 1);
            RTP_SES_DEV_PEER& p = m_dev.peer[k];
            p.cb_arg = &m_members[k];
            agree_formats(m_dev, k, kRate);
            p.render_cb = member_render;
            p.capture_cb = member_capture;
        }
        set_device_formats(m_dev);
        for (size_t i = 0; i < frames; ++i) {
            m_input[2 * i] = m_input[2 * i + 1] = 0.3 * std::sin(0.02 * static_cast<double>(i));
        }
        m_buf.main = reinterpret_cast<unsigned char*>(m_main.data());
        m_buf.monitor = reinterpret_cast<unsigned char*>(m_monitor.data());
        m_buf.record = reinterpret_cast<unsigned char*>(m_rec.data());
        for (size_t k = 0; k < RTP_SES_DEV_PEER_NUM; ++k) {
            m_buf.peer[k] = reinterpret_cast<unsigned char*>(m_through[k].data());
        }
        m_buf.frames = frames;
    }
    FullCycleGraph(const FullCycleGraph&) = delete;
    FullCycleGraph& operator=(const FullCycleGraph&) = delete;

    ~FullCycleGraph() {
        if (!m_open) {
            return;
        }
        std::vector<int32_t> log(RTP_SES_DEV_DELAY_LOG_SIZE);
        for (size_t k = 0; k < m_members.size(); ++k) {
            rtp_ses_dev_get_delay_log(&m_dev, static_cast<uint32_t>(k), log.data(),
                                      static_cast<uint32_t>(log.size() * 4));
        }
        rtp_ses_dev_release(&m_dev);
    }

    bool open() const { return m_open; }

    void cycle() {
        rtp_ses_dev_capture_callback(&m_dev, reinterpret_cast<const unsigned char*>(m_input.data()),
                                     m_frames);
        rtp_ses_dev_render_callback(&m_dev, &m_buf);
        benchmark::DoNotOptimize(m_main.data());
        benchmark::ClobberMemory();
    }

private:
    RTP_SES_DEV_OBJ m_dev{};
    std::atomic<uint8_t> m_mute{0};
    bool m_open = false;
    uint32_t m_frames;
    std::vector<Member> m_members;
    std::vector<double> m_input;
    std::vector<double> m_main;
    std::vector<double> m_monitor;
    std::vector<int16_t> m_rec;
    std::vector<std::vector<double>> m_through;
    RTP_SES_DEV_RENDER_BUF m_buf{};
};

void BM_FullCycle(benchmark::State& state) {
    const auto frames = static_cast<uint32_t>(state.range(0));
    const auto reverb = static_cast<uint8_t>(state.range(2));
    FullCycleGraph graph(frames, static_cast<size_t>(state.range(1)), state, reverb);
    if (!graph.open()) {
        return;
    }
    const uint64_t allocations_before = bench_AllocationCount();
    for (auto _ : state) {
        graph.cycle();
    }
    state.counters["period_percent"] =
        benchmark::Counter(static_cast<double>(frames) / kRate / 100.0,
                           benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    // The budget a cycle must stay well inside; the Time column is the cycle's cost.
    state.counters["period_us"] = 1e6 * frames / kRate;
    state.counters["allocs_per_cycle"] =
        benchmark::Counter(static_cast<double>(bench_AllocationCount() - allocations_before),
                           benchmark::Counter::kAvgIterations);
}

// {frames, member slots in use, the own input's reverb amount}
BENCHMARK(BM_FullCycle)
    ->Args({64, 2, 0})
    ->Args({128, 2, 0})
    ->Args({64, kMembers, 0})
    ->Args({128, kMembers, 0})
    ->Args({64, kMembers, 64})
    ->Args({128, kMembers, 64})
    ->Args({256, kMembers, 0})
    ->Unit(benchmark::kMicrosecond);

// Runs `work` once a period as an audio thread does: it sleeps until each period's deadline, and only
// the work is timed. `cpu_ms_per_audio_s` is the thread's processor time per second of periods, the
// wake-ups included.
template <typename Work>
void runPaced(benchmark::State& state, uint32_t frames, Work work) {
    const int64_t period_ns = int64_t{frames} * 1000000000 / kRate;
    timespec deadline{};
    clock_gettime(CLOCK_MONOTONIC, &deadline);
    timespec cpu_before{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &cpu_before);
    int64_t periods = 0;
    for (auto _ : state) {
        deadline.tv_nsec += period_ns;
        if (deadline.tv_nsec >= 1000000000) {
            deadline.tv_nsec -= 1000000000;
            ++deadline.tv_sec;
        }
        while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &deadline, nullptr) == EINTR) {
        }
        const auto started = std::chrono::steady_clock::now();
        work();
        state.SetIterationTime(
            std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count());
        ++periods;
    }
    timespec cpu_after{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &cpu_after);
    const double cpu_ms = static_cast<double>(cpu_after.tv_sec - cpu_before.tv_sec) * 1e3 +
                          static_cast<double>(cpu_after.tv_nsec - cpu_before.tv_nsec) / 1e6;
    state.counters["period_us"] = 1e6 * frames / kRate;
    state.counters["cpu_ms_per_audio_s"] = cpu_ms / (static_cast<double>(periods * period_ns) / 1e9);
}

// The cycle of BM_FullCycle once a period. There each cycle finds the last one's code and blocks still
// in the caches; here the difference is what the sleep between two cycles costs the cycle itself on
// this machine (caches and translations the processor gave to other work meanwhile).
void BM_PacedCycle(benchmark::State& state) {
    const auto frames = static_cast<uint32_t>(state.range(0));
    FullCycleGraph graph(frames, static_cast<size_t>(state.range(1)), state);
    if (graph.open()) {
        runPaced(state, frames, [&graph] { graph.cycle(); });
    }
}

// Three seconds of periods each.
BENCHMARK(BM_PacedCycle)
    ->Args({128, 2})
    ->Args({128, kMembers})
    ->Iterations(1125)
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);

// The floor under every audio thread: the periods' sleeps and wake-ups with no work at all.
void BM_PeriodSleepFloor(benchmark::State& state) {
    runPaced(state, static_cast<uint32_t>(state.range(0)), [] {});
}

BENCHMARK(BM_PeriodSleepFloor)->Arg(128)->Iterations(1125)->UseManualTime()->Unit(benchmark::kMicrosecond);

// What the processor charges for memory the cycle touches after a sleep, with no audio work: `lines`
// cache lines read in `pages` 4-KiB pages, once a period (paced 1) or back to back (paced 0). On a
// machine whose caches and address translations survive the sleep the two come out alike; where they
// do not, the paced figure is the cost a cycle of the same footprint pays on every wake-up.
void BM_MemoryTouchAfterSleep(benchmark::State& state) {
    const auto lines = static_cast<size_t>(state.range(0));
    const auto pages = static_cast<size_t>(state.range(1));
    const bool paced = state.range(2) != 0;
    constexpr size_t kPage = 4096;
    constexpr size_t kLine = 64;
    const size_t lines_per_page = std::max<size_t>(1, lines / pages);
    std::vector<char> memory(pages * kPage, 1);
    auto touch = [&] {
        unsigned sum = 0;
        for (size_t page = 0; page < pages; ++page) {
            for (size_t line = 0; line < lines_per_page; ++line) {
                sum += static_cast<unsigned char>(memory[page * kPage + line * kLine]);
            }
        }
        benchmark::DoNotOptimize(sum);
    };
    if (paced) {
        runPaced(state, 128, touch);
        return;
    }
    for (auto _ : state) {
        const auto started = std::chrono::steady_clock::now();
        touch();
        state.SetIterationTime(
            std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count());
    }
}

// {lines, pages, paced}: about the data a two-member cycle touches (1,750 lines in 90 pages), one line in
// each of as many pages, and the same lines packed into as few pages.
BENCHMARK(BM_MemoryTouchAfterSleep)
    ->ArgsProduct({{1792}, {28, 90, 1792}, {0, 1}})
    ->Iterations(1125)
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);

// A member's agreed formats changing between the mixer's rate and 44.1 kHz on a ten-slot device: each
// preparation builds or drops the slot's two rate converters, and the first one at 44.1 kHz grows every
// block of the graph. Time is the whole preparation; the figure that matters to the audio cycle is
// `longest_lock_wait_us`, the longest a thread that takes the session lock again 5 us after each time it
// let it go waited for it meanwhile: the longest a cycle that asked for the lock at the worst moment
// would have waited. The repeated rows (one preparation each, on a fresh device) show the
// first preparation at the new rate; the first row the steady alternation.
void BM_PrepareSessionAtAnotherRate(benchmark::State& state) {
    RTP_SES_DEV_OBJ dev{};
    std::atomic<uint8_t> mute{0};
    if (!open_device(dev, mute, state)) {
        return;
    }
    set_device_formats(dev);
    for (size_t k = 0; k < kMembers; ++k) {
        agree_formats(dev, k, kRate);
    }
    std::atomic<bool> done{false};
    std::atomic<int64_t> longest_wait_ns{0};
    std::thread cycle([&] {
        while (!done.load()) {
            const auto asked = std::chrono::steady_clock::now();
            rtp_md_lock(dev.lock);
            const auto waited = std::chrono::steady_clock::now() - asked;
            rtp_md_unlock(dev.lock);
            const int64_t ns = std::chrono::duration_cast<std::chrono::nanoseconds>(waited).count();
            if (ns > longest_wait_ns.load()) {
                longest_wait_ns.store(ns);
            }
            // Spinning, not sleeping: a sleep would let most of the locked sections pass unseen.
            const auto resume = std::chrono::steady_clock::now() + std::chrono::microseconds(5);
            while (std::chrono::steady_clock::now() < resume) {
            }
        }
    });
    bool other = false;
    for (auto _ : state) {
        other = !other;
        agree_formats(dev, 3, other ? 44100u : kRate);
    }
    done.store(true);
    cycle.join();
    state.counters["longest_lock_wait_us"] = static_cast<double>(longest_wait_ns.load()) / 1000.0;
    rtp_ses_dev_release(&dev);
}

BENCHMARK(BM_PrepareSessionAtAnotherRate)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PrepareSessionAtAnotherRate)->Iterations(1)->Repetitions(8)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
