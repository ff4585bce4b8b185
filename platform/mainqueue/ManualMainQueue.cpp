/*
 * A main queue without a loop: tasks wait in a locked FIFO and timers in a map against a clock
 * that moves only in advance(). Posting touches just the mutex-guarded deque and closed flag,
 * while the timers and the clock have no lock and belong to the constructing thread.
 */
#include "ManualMainQueue.h"

#include <cassert>
#include <utility>

namespace VELTRANO {

ManualMainQueue::ManualMainQueue() : m_main_thread(std::this_thread::get_id()) {}

ManualMainQueue::~ManualMainQueue() {
    shutdown();
}

bool ManualMainQueue::post(MainTask task) {
    if (!task) {
        return false;
    }
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (!m_closed) {
            m_tasks.push_back(std::move(task));
            return true;
        }
    }
    return false;
}

bool ManualMainQueue::isMainThread() const {
    return std::this_thread::get_id() == m_main_thread;
}

MainQueue::TimerId ManualMainQueue::startRepeatingTimer(std::chrono::milliseconds interval,
                                                        std::function<void()> tick) {
    assert(isMainThread());
    if (interval.count() <= 0 || !tick) {
        return 0;
    }
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_closed) {
            return 0;
        }
    }
    const TimerId id = m_next_timer++;
    // The first tick comes one full interval from the manual now: started at 20 with interval 30,
    // it is due at 50.
    m_timers.emplace(
        id, Timer{interval, m_now + interval, std::make_shared<std::function<void()>>(std::move(tick))});
    return id;
}

bool ManualMainQueue::stopTimer(TimerId timer) {
    assert(isMainThread());
    return m_timers.erase(timer) > 0;
}

bool ManualMainQueue::runOne() {
    assert(isMainThread());
    MainTask task;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_closed || m_tasks.empty()) {
            return false;
        }
        task = std::move(m_tasks.front());
        m_tasks.pop_front();
    }
    // Runs with the mutex released, because the task may itself post.
    task();
    return true;
}

std::size_t ManualMainQueue::runPending(std::size_t limit) {
    std::size_t ran = 0;
    while (ran < limit && runOne()) {
        ++ran;
    }
    return ran;
}

void ManualMainQueue::advance(std::chrono::milliseconds duration) {
    assert(isMainThread());
    // Timers of 30 and 50 ms started at 0, then advance(100): ticks come at 30, 50, 60, 90 and
    // 100, and the next ones are due at 120 and 150.
    const std::chrono::milliseconds target = m_now + duration;
    for (;;) {
        // The earliest due timer; ids grow with start order, so the map order breaks ties.
        auto next = m_timers.end();
        for (auto it = m_timers.begin(); it != m_timers.end(); ++it) {
            // The strict comparison keeps the earlier id when two timers are due together.
            if (it->second.due <= target && (next == m_timers.end() || it->second.due < next->second.due)) {
                next = it;
            }
        }
        if (next == m_timers.end()) {
            break;
        }
        m_now = next->second.due;
        // Rescheduled before the tick runs, since `next` may be invalid once the tick has stopped
        // its timer or shut the queue down.
        next->second.due += next->second.interval;
        // A copy: the tick may stop its own timer, which erases the entry.
        const std::shared_ptr<std::function<void()>> tick = next->second.tick;
        (*tick)();
        runPending();
    }
    m_now = target;
    runPending();
}

std::size_t ManualMainQueue::pendingCount() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_tasks.size();
}

void ManualMainQueue::shutdown() {
    // Declared outside the locked block so that payloads are destroyed after the mutex is
    // released; a destructor that posts is then refused instead of deadlocking.
    std::deque<MainTask> dropped;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_closed) {
            return;
        }
        m_closed = true;
        dropped.swap(m_tasks);
    }
    m_timers.clear();
}

}  // namespace VELTRANO
