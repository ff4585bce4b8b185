#pragma once

// Unbounded first-in-first-out queue between threads, on one mutex and one condition variable.

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <mutex>
#include <utility>

namespace mqueue {

/** Any thread may call every member. Failures of the mutex or the condition variable surface as the
 *  standard exceptions (std::system_error). */
template <typename T>
class MessageQueue {
public:
    MessageQueue() = default;
    virtual ~MessageQueue() = default;
    MessageQueue(const MessageQueue&) = delete;
    MessageQueue& operator=(const MessageQueue&) = delete;
    MessageQueue(MessageQueue&&) = delete;
    MessageQueue& operator=(MessageQueue&&) = delete;

    /** Appends a copy of the item and wakes one waiting taker. Never blocks beyond the mutex. */
    void post(const T& item) {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_items.push_back(item);
        m_condition.notify_one();
    }

    /** Blocks without limit until an item is queued, then moves the oldest into `item`. */
    void get(T& item) {
        std::unique_lock<std::mutex> lock(m_mutex);
        m_condition.wait(lock, [this] { return !m_items.empty(); });
        takeFront(item);
    }

    /** Blocks without limit until an item is queued and returns the oldest. */
    T get() {
        T item{};
        get(item);
        return item;
    }

    /** Waits at most `timeout_ms` milliseconds (steady clock; 0 or less does not wait) for an item.
     *  Returns true with the oldest item moved into `item`, or false with `item` untouched. */
    bool get(T& item, const int64_t& timeout_ms) {
        std::unique_lock<std::mutex> lock(m_mutex);
        const auto wait_ms = std::chrono::milliseconds(timeout_ms > 0 ? timeout_ms : 0);
        if (!m_condition.wait_for(lock, wait_ms, [this] { return !m_items.empty(); })) {
            return false;
        }
        takeFront(item);
        return true;
    }

    /** Drops every pending item. Wakes nobody: waiters stay blocked until the next post. */
    void clear() {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_items.clear();
    }

    /** Number of pending items, read under the mutex (it may change as soon as the call returns). */
    size_t size() const {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_items.size();
    }

private:
    void takeFront(T& item) {
        item = std::move(m_items.front());
        m_items.pop_front();
    }

    mutable std::mutex m_mutex;
    std::condition_variable m_condition;
    std::deque<T> m_items;
};

}  // namespace mqueue
