/*
 * Decides when the next periodic event is due: activate sets the first due time and zeroes the
 * count, and takeDue, polled with the current clock, hands out one number per due send.
 */
#include "QLPeriodicSendState.h"

#include "QLMsecTime.h"

// Constructed spent (count at the limit) so that nothing is sent before the first activation.
QLPeriodicSendState::QLPeriodicSendState(std::uint32_t interval_msec, std::int32_t limit)
    : m_interval_msec(interval_msec),
      m_limit(limit),
      m_sent_count(limit > 0 ? static_cast<std::uint32_t>(limit) : 0) {}

void QLPeriodicSendState::activate(std::uint32_t now_msec) {
    m_active = true;
    m_next_send_msec = now_msec + m_interval_msec;
    m_sent_count = 0;
}

std::optional<std::uint32_t> QLPeriodicSendState::takeDue(std::uint32_t now_msec) {
    if (!m_active) {
        return std::nullopt;
    }
    if (m_limit >= 0 && m_sent_count >= static_cast<std::uint32_t>(m_limit)) {
        return std::nullopt;
    }
    if (!QLMsecTime::reached(m_next_send_msec, now_msec)) {
        return std::nullopt;
    }
    // A late poll catches up one event per call: with interval 1000 and 1500 due, polling at 2600
    // gives one event, and polling again gives the one for 2500.
    m_next_send_msec += m_interval_msec;
    return m_sent_count++;
}
