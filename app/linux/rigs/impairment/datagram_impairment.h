#pragma once

// Loss and jitter as a network adds them: each datagram is lost with a set share or waits a uniform
// random time up to a set span. Keeps the figures of what it did, including how late the owner sent
// what was due (a sender not scheduled in time adds jitter of its own).

#include <atomic>
#include <chrono>
#include <cstdint>
#include <optional>
#include <random>

namespace VELTRANO::Impairment {

class DatagramImpairment final {
public:
    using Clock = std::chrono::steady_clock;

    explicit DatagramImpairment(uint32_t seed) : m_random(seed) {}

    /** From now on each datagram waits a uniform 0..jitter_ms and `drop_percent` of them are lost.
     *  Any thread. */
    void set(uint32_t jitter_ms, uint32_t drop_percent);
    /** Whether it delays or loses anything at all. Any thread. */
    bool isActive() const {
        return m_jitter_ms.load(std::memory_order_relaxed) != 0 ||
               m_drop_percent.load(std::memory_order_relaxed) != 0;
    }

    /** When a datagram that arrived at `now` is due, or nothing when it is lost. One thread at a time
     *  (the owner's lock or its only thread). */
    std::optional<Clock::time_point> schedule(Clock::time_point now);

    /** Notes a datagram due at `due` that leaves at `now`; called just before it is sent, so that whoever
     *  receives it sees it counted. */
    void noteSent(Clock::time_point due, Clock::time_point now);

    uint64_t forwarded() const { return m_forwarded.load(std::memory_order_relaxed); }
    uint64_t dropped() const { return m_dropped.load(std::memory_order_relaxed); }
    /** Datagrams sent more than 1 ms after they were due, and the largest lateness. */
    uint64_t lateForwards() const { return m_late_forwards.load(std::memory_order_relaxed); }
    uint64_t maxLatenessUs() const { return m_max_lateness_us.load(std::memory_order_relaxed); }

private:
    std::mt19937 m_random;
    std::atomic<uint32_t> m_jitter_ms{0};
    std::atomic<uint32_t> m_drop_percent{0};
    std::atomic<uint64_t> m_forwarded{0};
    std::atomic<uint64_t> m_dropped{0};
    std::atomic<uint64_t> m_late_forwards{0};
    std::atomic<uint64_t> m_max_lateness_us{0};
};

/** Raises the calling thread above ordinary threads (below the audio threads) where the system allows
 *  it: a network does not stall when the machine is busy. */
void raiseToNetworkPriority();

}  // namespace VELTRANO::Impairment
