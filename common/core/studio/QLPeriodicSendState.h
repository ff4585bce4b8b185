#pragma once

#include <cstdint>
#include <optional>

/**
 * When a periodic usage event is due: every `interval` ms of the wrapping millisecond clock after it was
 * activated, at most `limit` times (a negative limit: no limit). Main thread.
 */
class QLPeriodicSendState {
public:
    QLPeriodicSendState(std::uint32_t interval_msec, std::int32_t limit);
    QLPeriodicSendState(const QLPeriodicSendState&) = default;
    QLPeriodicSendState& operator=(const QLPeriodicSendState&) = default;
    QLPeriodicSendState(QLPeriodicSendState&&) = default;
    QLPeriodicSendState& operator=(QLPeriodicSendState&&) = default;
    virtual ~QLPeriodicSendState() = default;

    /** Starts counting at `now_msec`: the first event is due one interval later. */
    void activate(std::uint32_t now_msec);
    void deactivate() { m_active = false; }

    /**
     * When an event is due at `now_msec`: moves the next send time on by one interval (from its own
     * previous value), counts the send and gives the count before it. None otherwise.
     */
    std::optional<std::uint32_t> takeDue(std::uint32_t now_msec);

    void setInterval(std::uint32_t interval_msec) { m_interval_msec = interval_msec; }
    void setLimit(std::int32_t limit) { m_limit = limit; }

    bool active() const { return m_active; }
    std::uint32_t sentCount() const { return m_sent_count; }

private:
    std::uint32_t m_interval_msec;
    std::int32_t m_limit;
    bool m_active = false;
    std::uint32_t m_next_send_msec = 0;
    std::uint32_t m_sent_count;
};
