#pragma once

#include "MainQueue.h"

#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <thread>

namespace VELTRANO {

/**
 * A main queue that tests drive by hand: tasks wait until the test runs them, and a manual clock, moved
 * only by `advance`, fires the timers. The main thread is the thread that constructs it. Posting is
 * safe from any thread; everything else is for the main thread.
 */
class ManualMainQueue final : public MainQueue {
public:
    ManualMainQueue();
    ~ManualMainQueue() override;

    bool post(MainTask task) override;
    bool isMainThread() const override;
    TimerId startRepeatingTimer(std::chrono::milliseconds interval, std::function<void()> tick) override;
    bool stopTimer(TimerId timer) override;

    /**
     * Runs queued tasks in order, also those they post, until none is left or `limit` tasks ran.
     * Returns how many ran.
     */
    std::size_t runPending(std::size_t limit = 1000000);

    /** Runs the first queued task, if any; true when one ran. */
    bool runOne();

    /**
     * Moves the manual clock on by `duration`. Every timer due on the way fires at its own due time, in
     * time order (timers due together in the order they were started), and the tasks queued by then run
     * after each tick, as a main loop would do.
     */
    void advance(std::chrono::milliseconds duration);

    /** The manual clock: time since construction. */
    std::chrono::milliseconds now() const { return m_now; }

    /** The number of queued tasks. Any thread. */
    std::size_t pendingCount() const;

    /** Refuses later posts and destroys every queued task and timer. Calling it again does nothing. */
    void shutdown();

private:
    struct Timer {
        std::chrono::milliseconds interval;
        std::chrono::milliseconds due;
        std::shared_ptr<std::function<void()>> tick;
    };

    std::thread::id m_main_thread;
    mutable std::mutex m_mutex;
    std::deque<MainTask> m_tasks;
    bool m_closed = false;

    std::chrono::milliseconds m_now{0};
    std::map<TimerId, Timer> m_timers;
    TimerId m_next_timer = 1;
};

}  // namespace VELTRANO
