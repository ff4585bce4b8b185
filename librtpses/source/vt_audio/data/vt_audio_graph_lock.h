#pragma once

#include <atomic>
#include <cstdint>

#include <rtp_md_futex_lock.h>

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
        m_word.lock();
        m_owner.store(self, std::memory_order_relaxed);
        m_depth = 1;
    }

    void unlock() {
        if (--m_depth != 0) {
            return;
        }
        m_owner.store(nullptr, std::memory_order_relaxed);
        m_word.unlock();
    }

private:
    static const void* thread_tag() {
        static thread_local const char tag = 0;
        return &tag;
    }

    RtpMdFutexLock m_word;
    std::atomic<const void*> m_owner{nullptr};
    uint32_t m_depth = 0;  // only the holder reads or writes it
};

}  // namespace VTAudio
