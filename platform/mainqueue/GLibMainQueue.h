#pragma once

#include "MainQueue.h"

#include <glib.h>

#include <deque>
#include <map>
#include <mutex>
#include <thread>

namespace VELTRANO {

/**
 * The main queue of the program: one FIFO drained by a GLib source attached to a main context (the
 * default one unless told otherwise), which the program's main loop or the GTK shell iterates. A post
 * from another thread wakes the loop out of its poll. The main thread is the thread that constructs the
 * queue; it must be the thread that iterates the context.
 *
 * Destroy the queue (or call `shutdown`) on the main thread; tasks still queued are destroyed then, with
 * their payloads, and later posts are refused.
 */
class GLibMainQueue final : public MainQueue {
public:
    /** Attaches to `context`, or to the default main context when it is null. */
    explicit GLibMainQueue(GMainContext* context = nullptr);
    ~GLibMainQueue() override;

    bool post(MainTask task) override;
    bool isMainThread() const override;
    TimerId startRepeatingTimer(std::chrono::milliseconds interval, std::function<void()> tick) override;
    bool stopTimer(TimerId timer) override;

    /**
     * Detaches from the context, stops every timer and destroys every queued task. Main thread only;
     * may be called from a running task (the tasks after it do not run). Calling it again does nothing.
     */
    void shutdown();

    /** The number of tasks waiting. Any thread. */
    std::size_t pendingCount() const;

private:
    struct QueueSource;
    static gboolean dispatchSource(GSource* source, GSourceFunc callback, gpointer user_data);
    static gboolean fireTimer(gpointer user_data);
    void drain();

    GMainContext* m_context;
    std::thread::id m_main_thread;
    GSource* m_source = nullptr;

    mutable std::mutex m_mutex;
    std::deque<MainTask> m_tasks;
    bool m_closed = false;

    // Main thread only.
    std::map<TimerId, GSource*> m_timers;
    TimerId m_next_timer = 1;
};

}  // namespace VELTRANO
