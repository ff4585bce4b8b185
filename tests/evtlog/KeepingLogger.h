#pragma once
// A usage-event logger whose worker keeps what it is handed, for tests of the log context and the core.

#include <EventLoggerCore.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <set>
#include <string>
#include <vector>

namespace veltrano_test {

/** Keeps the events its worker takes, and notes which of them a flush came after. */
class KeepingLogger final : public evtlog::EventLoggerCore {
public:
    KeepingLogger() = default;
    ~KeepingLogger() override { stopWorker(); }
    KeepingLogger(const KeepingLogger&) = delete;
    KeepingLogger& operator=(const KeepingLogger&) = delete;
    KeepingLogger(KeepingLogger&&) = delete;
    KeepingLogger& operator=(KeepingLogger&&) = delete;

    std::vector<evtlog::EVENT_LOG> kept() const {
        std::lock_guard<std::mutex> guard(m_mutex);
        return m_kept;
    }
    /** Waits (at most 30 s) until an event named `name` came and a flush after it. */
    bool waitForEventThenFlush(const std::string& name) const {
        std::unique_lock<std::mutex> guard(m_mutex);
        return m_changed.wait_for(guard, std::chrono::seconds(30),
                                  [&] { return m_flushed_after.count(name) != 0; });
    }

protected:
    void processEvent(evtlog::EVENT_LOG& event) override {
        std::lock_guard<std::mutex> guard(m_mutex);
        m_kept.push_back(event);
        m_changed.notify_all();
    }
    void flushEvents() override {
        std::lock_guard<std::mutex> guard(m_mutex);
        for (const evtlog::EVENT_LOG& event : m_kept) {
            m_flushed_after.insert(event.event_name);
        }
        m_changed.notify_all();
    }

private:
    mutable std::mutex m_mutex;
    mutable std::condition_variable m_changed;
    std::vector<evtlog::EVENT_LOG> m_kept;
    std::set<std::string> m_flushed_after;
};

}  // namespace veltrano_test
