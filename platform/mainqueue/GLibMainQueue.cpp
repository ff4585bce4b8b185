#include "GLibMainQueue.h"

#include <cassert>
#include <utility>

namespace VELTRANO {

// GSource with a back pointer to its queue. The source becomes ready through its ready time, which GLib
// lets any thread set and which wakes the context's poll; it has no prepare or check of its own.
struct GLibMainQueue::QueueSource {
    GSource base;
    GLibMainQueue* queue;
};

namespace {

struct TimerData {
    std::function<void()> tick;
};

void destroyTimerData(gpointer data) {
    delete static_cast<TimerData*>(data);
}

}  // namespace

GLibMainQueue::GLibMainQueue(GMainContext* context)
    : m_context(context != nullptr ? context : g_main_context_default()),
      m_main_thread(std::this_thread::get_id()) {
    // GLib keeps a pointer to the table for the source's life: one constant table for every queue.
    static GSourceFuncs funcs = {nullptr, nullptr, &GLibMainQueue::dispatchSource, nullptr, nullptr, nullptr};
    g_main_context_ref(m_context);
    m_source = g_source_new(&funcs, sizeof(QueueSource));
    reinterpret_cast<QueueSource*>(m_source)->queue = this;
    g_source_set_name(m_source, "veltrano-main-queue");
    g_source_set_priority(m_source, G_PRIORITY_DEFAULT);
    g_source_set_ready_time(m_source, -1);
    g_source_attach(m_source, m_context);
}

GLibMainQueue::~GLibMainQueue() {
    shutdown();
    g_main_context_unref(m_context);
}

bool GLibMainQueue::post(MainTask task) {
    if (!task) {
        return false;
    }
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (!m_closed) {
            m_tasks.push_back(std::move(task));
            // Under the lock, so that shutdown cannot destroy the source in between.
            g_source_set_ready_time(m_source, 0);
            return true;
        }
    }
    // Refused: `task` and its payload are destroyed here, on the posting thread.
    return false;
}

bool GLibMainQueue::isMainThread() const {
    return std::this_thread::get_id() == m_main_thread;
}

MainQueue::TimerId GLibMainQueue::startRepeatingTimer(std::chrono::milliseconds interval,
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
    GSource* timer = g_timeout_source_new(static_cast<guint>(interval.count()));
    g_source_set_callback(timer, &GLibMainQueue::fireTimer, new TimerData{std::move(tick)},
                          &destroyTimerData);
    g_source_attach(timer, m_context);
    m_timers.emplace(id, timer);
    return id;
}

bool GLibMainQueue::stopTimer(TimerId timer) {
    assert(isMainThread());
    const auto found = m_timers.find(timer);
    if (found == m_timers.end()) {
        return false;
    }
    GSource* source = found->second;
    m_timers.erase(found);
    // GLib keeps the callback data alive until a tick under way has returned.
    g_source_destroy(source);
    g_source_unref(source);
    return true;
}

gboolean GLibMainQueue::fireTimer(gpointer user_data) {
    // A tick that throws would unwind through GLib's C frames; it is dropped instead and the timer stays.
    try {
        static_cast<TimerData*>(user_data)->tick();
    } catch (...) {
    }
    return G_SOURCE_CONTINUE;
}

void GLibMainQueue::shutdown() {
    assert(isMainThread());
    std::deque<MainTask> dropped;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_closed) {
            return;
        }
        m_closed = true;
        dropped.swap(m_tasks);
    }
    g_source_destroy(m_source);
    g_source_unref(m_source);
    m_source = nullptr;
    std::map<TimerId, GSource*> timers;
    timers.swap(m_timers);
    for (auto& entry : timers) {
        g_source_destroy(entry.second);
        g_source_unref(entry.second);
    }
    // `dropped` is destroyed here, outside the lock: a payload's destructor may post.
}

std::size_t GLibMainQueue::pendingCount() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_tasks.size();
}

gboolean GLibMainQueue::dispatchSource(GSource* source, GSourceFunc, gpointer) {
    GLibMainQueue* queue = reinterpret_cast<QueueSource*>(source)->queue;
    queue->drain();
    return G_SOURCE_CONTINUE;
}

void GLibMainQueue::drain() {
    std::size_t budget = 0;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_closed) {
            return;
        }
        // Cleared before the tasks are taken: a post after this point sets it again, so none is missed.
        g_source_set_ready_time(m_source, -1);
        // Only the tasks present now; those posted while they run wait for the next turn of the loop, so
        // a task that keeps posting cannot starve the loop's other sources.
        budget = m_tasks.size();
    }
    for (; budget > 0; --budget) {
        MainTask task;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            if (m_closed || m_tasks.empty()) {
                return;
            }
            task = std::move(m_tasks.front());
            m_tasks.pop_front();
        }
        // No exception may unwind through GLib's C frames; a failing task is dropped and the rest run.
        try {
            task();
        } catch (...) {
        }
    }
    std::lock_guard<std::mutex> lock(m_mutex);
    if (!m_closed && !m_tasks.empty()) {
        g_source_set_ready_time(m_source, 0);
    }
}

}  // namespace VELTRANO
