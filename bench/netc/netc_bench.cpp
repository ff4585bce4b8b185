// Datagram receive through the socket layer on loopback with 20 callback sockets: how many datagrams
// per second reach their owner, and how long an arrival takes to reach the callback when every socket
// gets audio packets at a steady rate.
//
// On loopback the datagram reaches the receiving socket's queue inside the send call, so the latency is
// taken from just before the send to the callback on the receiver thread: an upper bound of the
// arrival-to-callback time that also holds any delay of the sending thread itself.
#include <netc.h>
#include <netc_loopback.h>
#include <rtp_md.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <ctime>
#include <thread>
#include <vector>

namespace {

constexpr uint32_t kSockets = 20;
constexpr uint32_t kPacketBytes = 172;         // RTP header and 160 bytes of payload
constexpr uint32_t kBurstPerSocket = 8;        // well inside one ring
constexpr int64_t kAudioIntervalNs = 2666667;  // 128 frames at 48 kHz: 375 packets per second
constexpr int64_t kLatencyRunNs = 3000000000;  // 3 s of paced traffic
constexpr size_t kSamplesPerSocket = 2048;     // more than one run records, so the callback never allocates

int64_t clockNs(clockid_t clock) {
    timespec ts{};
    clock_gettime(clock, &ts);
    return static_cast<int64_t>(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

// What the callback touches: it stamps the arrival and wakes the owner, nothing else.
struct Arrivals {
    RTP_MD_SEMAPHORE wake = nullptr;
    std::atomic<int64_t> sent_ns[NETC_SLOT_COUNT] = {};
    // Written by the receiver thread while recording, read by the benchmark after it.
    std::vector<int64_t> latencies_ns[NETC_SLOT_COUNT];
    std::atomic<uint32_t> drops{0};
    std::atomic<bool> is_recording{false};
};
Arrivals g_arrivals;

void onDatagram(uint32_t slot, const netc_sock_cb_prm* prm) {
    if (prm->value == static_cast<int32_t>(NETC_ERR_RESOURCES)) {
        g_arrivals.drops.fetch_add(1, std::memory_order_relaxed);
    } else if (g_arrivals.is_recording.load(std::memory_order_relaxed)) {
        int64_t now = clockNs(CLOCK_MONOTONIC);
        g_arrivals.latencies_ns[slot].push_back(now -
                                                g_arrivals.sent_ns[slot].load(std::memory_order_relaxed));
    }
    rtp_md_signal_semaphore(g_arrivals.wake);
}

// The layer with 20 callback sockets and one sending socket.
class Setup final {
public:
    Setup() {
        m_is_ok = netc_initModule() == NETC_OK && rtp_md_create_semaphore(&g_arrivals.wake) == RTP_MD_OK &&
                  rtp_md_wait_semaphore(g_arrivals.wake) == RTP_MD_OK;
        netc_sock_opt opt{};
        opt.flags = NETC_OPT_HAS_CALLBACK;
        opt.callback = onDatagram;
        for (uint32_t i = 0; i < kSockets && m_is_ok; ++i) {
            netc_endpoint local{};
            uint32_t slot = netc_loopback_createSock(netc_loopback_endpoint(NETC_AF_INET4, 0), &opt, &local);
            m_is_ok = slot < NETC_SLOT_COUNT;
            m_receivers.push_back(slot);
            m_destinations.push_back(local);
        }
        netc_endpoint local{};
        m_sender = netc_loopback_createSock(netc_loopback_endpoint(NETC_AF_INET4, 0), nullptr, &local);
        m_is_ok = m_is_ok && m_sender < NETC_SLOT_COUNT;
    }
    ~Setup() {
        netc_endModule();
        rtp_md_delete_semaphore(g_arrivals.wake);
        g_arrivals.wake = nullptr;
    }
    Setup(const Setup&) = delete;
    Setup& operator=(const Setup&) = delete;
    Setup(Setup&&) = delete;
    Setup& operator=(Setup&&) = delete;

    bool isOk() const { return m_is_ok; }

    void send(uint32_t index, const uint8_t* packet) {
        g_arrivals.sent_ns[m_receivers[index]].store(clockNs(CLOCK_MONOTONIC), std::memory_order_relaxed);
        netc_sendUdp(m_sender, packet, kPacketBytes, &m_destinations[index], 0);
    }

    // Waits for one wake-up and takes everything queued, as an owner thread would; returns the count.
    uint32_t drainOnce() {
        rtp_md_wait_semaphore(g_arrivals.wake);
        uint32_t taken = 0;
        for (uint32_t slot : m_receivers) {
            const uint8_t* data = nullptr;
            uint32_t length = 0;
            netc_endpoint from{};
            while (netc_recvUdpWithBuf(slot, &data, &length, &from) == kPacketBytes) {
                benchmark::DoNotOptimize(data[0]);
                ++taken;
            }
        }
        return taken;
    }

private:
    bool m_is_ok = false;
    std::vector<uint32_t> m_receivers;
    std::vector<netc_endpoint> m_destinations;
    uint32_t m_sender = NETC_ERR_FAILED;
};

// Bursts of datagrams to all 20 sockets; counts what reaches the owner through callback and ring.
void BM_ReceiveThroughput20Sockets(benchmark::State& state) {
    Setup setup;
    if (!setup.isOk()) {
        state.SkipWithError("socket layer set-up failed");
        return;
    }
    uint8_t packet[kPacketBytes] = {0x80};
    g_arrivals.drops.store(0);
    uint64_t total = 0;
    uint64_t dropped = 0;
    for (auto _ : state) {
        for (uint32_t round = 0; round < kBurstPerSocket; ++round) {
            for (uint32_t i = 0; i < kSockets; ++i) {
                setup.send(i, packet);
            }
        }
        const uint32_t expected = kBurstPerSocket * kSockets;
        uint32_t taken = 0;
        while (taken + g_arrivals.drops.load() < expected) {
            taken += setup.drainOnce();
        }
        dropped += g_arrivals.drops.exchange(0);
        total += taken;
    }
    state.SetItemsProcessed(static_cast<int64_t>(total));
    state.counters["drops"] = static_cast<double>(dropped);
}
BENCHMARK(BM_ReceiveThroughput20Sockets)->UseRealTime()->Unit(benchmark::kMicrosecond);

void reportLatencies(benchmark::State& state, std::vector<int64_t> (&per_socket)[NETC_SLOT_COUNT]) {
    std::vector<int64_t> all;
    for (std::vector<int64_t>& values : per_socket) {
        all.insert(all.end(), values.begin(), values.end());
    }
    if (all.empty()) {
        return;
    }
    std::sort(all.begin(), all.end());
    auto at = [&](double fraction) {
        size_t index =
            std::min(all.size() - 1, static_cast<size_t>(fraction * static_cast<double>(all.size())));
        return static_cast<double>(all[index]) / 1000.0;
    };
    state.counters["p50_us"] = at(0.50);
    state.counters["p99_us"] = at(0.99);
    state.counters["p999_us"] = at(0.999);
    state.counters["max_us"] = static_cast<double>(all.back()) / 1000.0;
}

// Every socket gets one packet every 2.67 ms (375 per second each, 7500 in all), spread evenly over
// the interval; an owner thread takes them off the rings as they are notified.
void BM_ArrivalToCallbackLatencyAudioRate(benchmark::State& state) {
    Setup setup;
    if (!setup.isOk()) {
        state.SkipWithError("socket layer set-up failed");
        return;
    }
    for (std::vector<int64_t>& values : g_arrivals.latencies_ns) {
        values.clear();
        values.reserve(kSamplesPerSocket);
    }
    g_arrivals.drops.store(0);
    std::atomic<bool> is_sending{true};
    uint64_t sent = 0;
    for (auto _ : state) {
        g_arrivals.is_recording.store(true);
        std::thread owner([&] {
            while (is_sending.load()) {
                setup.drainOnce();
            }
        });
        uint8_t packet[kPacketBytes] = {0x80};
        const int64_t step_ns = kAudioIntervalNs / kSockets;
        const int64_t start = clockNs(CLOCK_MONOTONIC);
        for (int64_t next = start; next - start < kLatencyRunNs; next += step_ns) {
            timespec at{static_cast<time_t>(next / 1000000000), static_cast<long>(next % 1000000000)};
            clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &at, nullptr);
            setup.send(static_cast<uint32_t>(sent % kSockets), packet);
            ++sent;
        }
        g_arrivals.is_recording.store(false);
        is_sending.store(false);
        rtp_md_signal_semaphore(g_arrivals.wake);
        owner.join();
    }
    state.counters["datagrams"] = static_cast<double>(sent);
    state.counters["drops"] = g_arrivals.drops.load();
    reportLatencies(state, g_arrivals.latencies_ns);
}
BENCHMARK(BM_ArrivalToCallbackLatencyAudioRate)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
