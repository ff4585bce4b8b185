#pragma once

// A wake-up for one waiting thread: other threads, and signal handlers, ring it when there is something
// to look at, so the waiter sleeps until then instead of looking again and again.

#include <chrono>

namespace VELTRANO::MemberWiring {

class Doorbell {
public:
    using Clock = std::chrono::steady_clock;

    /** Check ok() before use: making the descriptor can fail when the process has no descriptors left. */
    Doorbell();
    ~Doorbell();
    Doorbell(const Doorbell&) = delete;
    Doorbell& operator=(const Doorbell&) = delete;
    Doorbell(Doorbell&&) = delete;
    Doorbell& operator=(Doorbell&&) = delete;

    bool ok() const { return m_fd >= 0; }

    /** The next wait, or the one under way, returns at once; rings before that wait are kept, and several
     *  count as one. Async-signal-safe; any thread. */
    void ring() const noexcept;

    /** Waits until the bell rang or `limit` passed (Clock::duration::max(): no limit), and takes the
     *  rings. True when it rang. For one waiting thread at a time. */
    bool wait(Clock::duration limit);

private:
    int m_fd;
};

}  // namespace VELTRANO::MemberWiring
