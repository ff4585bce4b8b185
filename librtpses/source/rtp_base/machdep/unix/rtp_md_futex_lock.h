#pragma once

#include <atomic>

/**
 * A plain (non-recursive) mutex on one lock word: taken and released by a thread no other holds it
 * costs one atomic operation each way, a few instructions against a pthread mutex's few dozen; a
 * thread that finds it held sleeps on the word (a futex) until it is released. Meets BasicLockable.
 */
class RtpMdFutexLock {
public:
    RtpMdFutexLock() = default;
    RtpMdFutexLock(const RtpMdFutexLock&) = delete;
    RtpMdFutexLock& operator=(const RtpMdFutexLock&) = delete;

    void lock() {
        int seen = kFree;
        if (!m_state.compare_exchange_strong(seen, kHeld, std::memory_order_acquire,
                                             std::memory_order_relaxed)) {
            wait_until_taken(seen);
        }
    }

    /** Takes the lock only when no thread holds it; never waits. */
    bool try_lock() {
        int seen = kFree;
        return m_state.compare_exchange_strong(seen, kHeld, std::memory_order_acquire,
                                               std::memory_order_relaxed);
    }

    void unlock() {
        if (m_state.exchange(kFree, std::memory_order_release) == kContended) {
            m_state.notify_one();
        }
    }

    /** Whether some thread holds it now: a snapshot, for checks that the holder itself makes. */
    bool held() const { return m_state.load(std::memory_order_relaxed) != kFree; }

private:
    static constexpr int kFree = 0;
    static constexpr int kHeld = 1;
    static constexpr int kContended = 2;  // held, and a thread may be asleep on it

    // Marks the lock contended and sleeps until it is free; whoever takes it from there keeps it
    // marked, so its release wakes the next sleeper.
    void wait_until_taken(int seen) {
        if (seen != kContended) {
            seen = m_state.exchange(kContended, std::memory_order_acquire);
        }
        while (seen != kFree) {
            m_state.wait(kContended, std::memory_order_relaxed);
            seen = m_state.exchange(kContended, std::memory_order_acquire);
        }
    }

    std::atomic<int> m_state{kFree};
};
