#pragma once

#include <atomic>
#include <cstdint>

namespace VTAudio {

/**
 * A recursive lock for what the audio cycle shares with the threads that set the graph up. Taken and
 * released by a thread no other holds it costs one atomic operation each way (a pthread recursive
 * mutex costs several times that, and a member's cycle takes such locks about twenty times); a thread that
 * finds it held sleeps on the lock word until it is released. Meets BasicLockable, for std::lock_guard.
 */
class GraphLock {
public:
    GraphLock() = default;
    GraphLock(const GraphLock&) = delete;
    GraphLock& operator=(const GraphLock&) = delete;

    void lock() {
        const void* self = thread_tag();
        // Only this thread ever stores its own tag, so it cannot see it here unless it holds the lock.
        if (m_owner.load(std::memory_order_relaxed) == self) {
            ++m_depth;
            return;
        }
        int seen = kFree;
        if (!m_state.compare_exchange_strong(seen, kHeld, std::memory_order_acquire,
                                             std::memory_order_relaxed)) {
            wait_until_taken(seen);
        }
        m_owner.store(self, std::memory_order_relaxed);
        m_depth = 1;
    }

    void unlock() {
        if (--m_depth != 0) {
            return;
        }
        m_owner.store(nullptr, std::memory_order_relaxed);
        if (m_state.exchange(kFree, std::memory_order_release) == kContended) {
            m_state.notify_one();
        }
    }

private:
    static constexpr int kFree = 0;
    static constexpr int kHeld = 1;
    static constexpr int kContended = 2;  // held, and a thread may be asleep on it

    static const void* thread_tag() {
        static thread_local const char tag = 0;
        return &tag;
    }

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
    std::atomic<const void*> m_owner{nullptr};
    uint32_t m_depth = 0;  // only the holder reads or writes it
};

}  // namespace VTAudio
