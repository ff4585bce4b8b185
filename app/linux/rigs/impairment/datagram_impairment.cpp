/*
 * Draws each datagram's loss and delay from one generator, so `schedule` needs serialized callers,
 * while the settings and counters are relaxed atomics that other threads may access.
 */
#include "datagram_impairment.h"

#include <pthread.h>
#include <sched.h>

namespace VELTRANO::Impairment {

// The stores are separate: a concurrent `schedule` may pair one new setting with one old.
void DatagramImpairment::set(uint32_t jitter_ms, uint32_t drop_percent) {
    m_jitter_ms.store(jitter_ms, std::memory_order_relaxed);
    m_drop_percent.store(drop_percent, std::memory_order_relaxed);
}

std::optional<DatagramImpairment::Clock::time_point> DatagramImpairment::schedule(Clock::time_point now) {
    const uint32_t drop = m_drop_percent.load(std::memory_order_relaxed);
    // The remainder is 0 to 99, so 100 loses everything.
    if (drop > 0 && m_random() % 100 < drop) {
        m_dropped.fetch_add(1, std::memory_order_relaxed);
        return std::nullopt;
    }
    const uint32_t jitter = m_jitter_ms.load(std::memory_order_relaxed);
    // Jitter 5 gives 0 to 5000 µs inclusive; separate draws can make a later arrival due first.
    return now + std::chrono::microseconds(jitter == 0 ? 0 : m_random() % (jitter * 1000 + 1));
}

void DatagramImpairment::noteSent(Clock::time_point due, Clock::time_point now) {
    const auto late_us = std::chrono::duration_cast<std::chrono::microseconds>(now - due).count();
    if (late_us > 1000) {
        m_late_forwards.fetch_add(1, std::memory_order_relaxed);
    }
    // The sign test comes first because a negative lateness would cast to a huge value.
    if (late_us > 0 && static_cast<uint64_t>(late_us) > m_max_lateness_us.load(std::memory_order_relaxed)) {
        m_max_lateness_us.store(static_cast<uint64_t>(late_us), std::memory_order_relaxed);
    }
    m_forwarded.fetch_add(1, std::memory_order_relaxed);
}

// A refusal is ignored, and the thread keeps its previous scheduling.
void raiseToNetworkPriority() {
    sched_param param{};
    param.sched_priority = 40;
    (void)pthread_setschedparam(pthread_self(), SCHED_FIFO, &param);
}

}  // namespace VELTRANO::Impairment
