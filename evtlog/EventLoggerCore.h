#pragma once

#include <EventLog.h>
#include <log_if.h>
#include <rtp_md.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

namespace evtlog {

/** The body keys of the four fixed members of an event. */
inline constexpr const char* QL_EVENTLOG_KEY_LABEL = "account_system";
inline constexpr const char* QL_EVENTLOG_KEY_VALUE = "value";
inline constexpr const char* QL_EVENTLOG_KEY_CATEGORY = "category";
inline constexpr const char* QL_EVENTLOG_KEY_ACTION = "event_name";

/** The fixed record of the plain-function entry: the network-error bridge's record. */
using EVENT_LOG_PARAM = log_if_event_record;

/** Messages that may wait for the worker at once; a put beyond them is refused. */
inline constexpr std::uint32_t kMaxPendingMessages = 100;
/** The result of a refused put: all bits set. */
inline constexpr std::uint32_t kPutRefused = 0xFFFFFFFFu;

struct EventChannel;

/**
 * The usage-event queue and its worker. Any thread queues a copy of an event and returns at once; the
 * worker takes the messages in order and, while the log is enabled, hands each event to processEvent
 * (and each flush to flushEvents), which an uploader overrides. At most 100 messages wait; further puts
 * are refused. After endCoreSystem every put is refused.
 *
 * The mailbox, its lock and the pending count live in a channel that a put holds for its whole run and
 * the worker frees only once no put runs, so a put racing the end is refused and never touches a freed
 * handle. The newest logger publishes its channel for event_logger_putEvent and installs the
 * network-error bridge's sink there.
 */
class EventLoggerCore {
public:
    EventLoggerCore();
    /** Ends the worker if it still runs (without waiting for queued events). */
    virtual ~EventLoggerCore();
    EventLoggerCore(const EventLoggerCore&) = delete;
    EventLoggerCore& operator=(const EventLoggerCore&) = delete;
    EventLoggerCore(EventLoggerCore&&) = delete;
    EventLoggerCore& operator=(EventLoggerCore&&) = delete;

    /** Whether events and flushes reach the uploader; takes effect at the next message. Any thread. */
    virtual void setEnable(bool enabled);
    virtual void setClientID(const std::string& client_id);
    virtual void setVersion(const std::string& version);

    /** Queues a copy of `event`: 0, kPutRefused, or the mailbox's code. Any thread. */
    std::uint32_t putEvent(const EVENT_LOG& event);
    /** Queues a flush of the uploader's pending events. Any thread. */
    std::uint32_t putFlushEvent();
    /** Queues a copy of `event` as a message of `kind` (0 event, 1 flush, 2 end; an end is never refused
     *  for a full queue). Any thread. */
    std::uint32_t putEventBody(const EVENT_LOG& event, std::uint32_t kind);

    /**
     * Queues the end, gives the worker 50 ms for what is queued before it, then marks the logger
     * stopping (events still queued are dropped, an upload walk stops before its next POST) and joins
     * the worker. Returns the join's result; later calls return RTP_MD_OK at once. Any thread but the
     * worker's.
     */
    std::uint32_t endCoreSystem();

    bool isEnabled() const { return m_enabled.load(std::memory_order_acquire); }
    bool isStopping() const { return m_stopping.load(std::memory_order_acquire); }
    /** Messages put and not yet taken by the worker. Any thread. */
    std::uint32_t pendingCount() const;

protected:
    /** One event on the worker while enabled and not stopping. */
    virtual void processEvent(EVENT_LOG& event);
    /** One flush on the worker while enabled and not stopping. */
    virtual void flushEvents();
    /**
     * Marks the logger stopping, queues the end and joins the worker without the grace time. A derived
     * logger calls it first in its destructor, so the worker never runs into a half-destroyed object.
     */
    void stopWorker();

private:
    static void taskEntry(void* self);
    void mainLoop();

    std::shared_ptr<EventChannel> m_channel;
    std::mutex m_task_mutex;  // guards m_task against two enders
    RTP_MD_TASK m_task = nullptr;
    std::atomic<bool> m_enabled{false};
    std::atomic<bool> m_stopping{false};
};

/**
 * Queues the event a plain record describes on the published logger: 0, -1 when refused (no record, no
 * logger, full or ended queue), otherwise the mailbox's code. Each field list stops at its first entry
 * without a key (or, for texts, a value); a repeated key keeps its first value; null texts stay empty.
 * Any thread.
 */
std::int32_t event_logger_putEvent(const EVENT_LOG_PARAM* param);

/** The one logger of type T in the process, made on first use (thread-safe) and kept until exit. */
template <class T>
class EventLoggerTemplate {
public:
    static T* getInstance() {
        static const std::unique_ptr<T> holder(createInstance());
        return holder.get();
    }
    static T* createInstance() { return new T(); }
};

/** A random version-4 UUID text (8-4-4-4-12 lower-case hexadecimal), its bytes from the OS. */
std::string createSimpleUUID4();

}  // namespace evtlog
