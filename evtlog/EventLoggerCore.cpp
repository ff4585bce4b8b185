/*
 * Queues usage events for one worker task, which hands them to processEvent and flushEvents. Each
 * put copies its event into a heap message and sends the pointer through the mailbox; the worker
 * releases the message after handling it. The channel is held by shared pointers because
 * event_logger_putEvent, also reached through the log_if sink, may still be using it while the
 * logger goes away. An end message and the stopping flag finish the worker, which then closes the
 * channel itself, so later puts are refused.
 */
#include "EventLoggerCore.h"

#include <cerrno>
#include <new>
#include <random>
#include <shared_mutex>
#include <sys/random.h>

namespace evtlog {

namespace {

enum : std::uint32_t { kKindEvent = 0, kKindFlush = 1, kKindEnd = 2 };

/** One mailbox message; its first word is the mailbox's link field. */
struct Message {
    void* link = nullptr;
    std::uint32_t kind = kKindEvent;
    EVENT_LOG* event = nullptr;

    static void release(Message* message) {
        if (message != nullptr) {
            delete message->event;
            delete message;
        }
    }
};

}  // namespace

/** The mailbox, its lock and the pending count, shared by the logger, its worker and the plain entry. */
struct EventChannel {
    // Shared by every put while it uses the handles; exclusive while the worker frees them.
    std::shared_mutex life;
    // Null handles mean that the channel never opened or is already closed; users outside the
    // worker test them while holding `life`.
    RTP_MD_MAILBOX mailbox = nullptr;
    RTP_MD_LOCK lock = nullptr;
    std::uint32_t pending = 0;  // guarded by `lock`

    std::uint32_t put(const EVENT_LOG& event, std::uint32_t kind) {
        std::shared_lock<std::shared_mutex> alive(life);
        if (mailbox == nullptr || lock == nullptr) {
            return kPutRefused;
        }
        Message* message = nullptr;
        try {
            message = new Message;
            message->kind = kind;
            message->event = new EVENT_LOG(event);
        } catch (const std::bad_alloc&) {
            // If the first allocation failed, `message` is null; if the second did, its event is
            // null. release accepts both.
            Message::release(message);
            return kPutRefused;
        }
        rtp_md_lock(lock);
        // The end always enters: refused on a full queue, it could leave the worker asleep on a
        // mailbox that empties before the stopping flag is set, and the join would never return.
        if (pending >= kMaxPendingMessages && kind != kKindEnd) {
            rtp_md_unlock(lock);
            Message::release(message);
            return kPutRefused;
        }
        // Counted before the send, because the worker may receive the message and decrement at
        // once; an unsigned count of 0 would then wrap to 4294967295. A failed send takes the
        // increment back.
        ++pending;
        rtp_md_unlock(lock);
        const std::uint32_t sent = rtp_md_send_mailbox(mailbox, message);
        // After a successful send the message belongs to the worker, which may already have
        // deleted it, so it is touched again only on failure.
        if (sent != RTP_MD_OK) {
            rtp_md_lock(lock);
            --pending;
            rtp_md_unlock(lock);
            Message::release(message);
        }
        return sent;
    }

    /** Frees the handles once no put runs; messages still queued are released unread. */
    void close() {
        std::unique_lock<std::shared_mutex> alone(life);
        if (mailbox != nullptr) {
            void* left = nullptr;
            // The zero timeout drains what is queued without waiting. The mailbox holds bare
            // pointers, so deleting it first would leak the messages.
            while (rtp_md_recv_mailbox_timed(mailbox, &left, 0) == RTP_MD_OK) {
                Message::release(static_cast<Message*>(left));
            }
            rtp_md_delete_mailbox(mailbox);
            mailbox = nullptr;
        }
        if (lock != nullptr) {
            rtp_md_delete_lock(lock);
            lock = nullptr;
        }
        pending = 0;
    }
};

namespace {

std::mutex g_published_mutex;
std::shared_ptr<EventChannel> g_published;

// Returns a reference of the caller's own, so the channel outlives a put even if the logger is
// destroyed meanwhile.
std::shared_ptr<EventChannel> publishedChannel() {
    std::lock_guard<std::mutex> guard(g_published_mutex);
    return g_published;
}

std::int32_t networkErrorSink(const log_if_event_record* record, void*) {
    return event_logger_putEvent(record);
}

}  // namespace

// On any failed step the handles end up null and the channel is not published: the object still
// exists, but its puts are refused and there is no task to join.
EventLoggerCore::EventLoggerCore() : m_channel(std::make_shared<EventChannel>()) {
    EventChannel& channel = *m_channel;
    if (rtp_md_create_mailbox(&channel.mailbox) != RTP_MD_OK) {
        channel.mailbox = nullptr;
        return;
    }
    if (rtp_md_create_lock(&channel.lock) != RTP_MD_OK) {
        channel.lock = nullptr;
        channel.close();
        return;
    }
    if (rtp_md_create_task_ex(&m_task, &EventLoggerCore::taskEntry, 0, 0, this) != RTP_MD_OK) {
        m_task = nullptr;
        channel.close();
        return;
    }
    {
        std::lock_guard<std::mutex> guard(g_published_mutex);
        g_published = m_channel;
    }
    log_if_init();
    log_if_set_event_sink(&networkErrorSink, nullptr);
}

EventLoggerCore::~EventLoggerCore() {
    // The worker runs mainLoop on this object, so it must have ended before the members are
    // destroyed.
    stopWorker();
    std::lock_guard<std::mutex> guard(g_published_mutex);
    // A logger constructed later may have published its own channel; that one must stay.
    if (g_published == m_channel) {
        g_published.reset();
    }
}

void EventLoggerCore::stopWorker() {
    // Set before the end message goes out, so the worker stops after whichever message it takes
    // next, and events still queued are released unprocessed.
    m_stopping.store(true, std::memory_order_release);
    putEventBody(EVENT_LOG(), kKindEnd);
    {
        std::lock_guard<std::mutex> guard(m_task_mutex);
        if (m_task != nullptr) {
            rtp_md_delete_task(m_task);
            m_task = nullptr;
        }
    }
}

void EventLoggerCore::setEnable(bool enabled) {
    m_enabled.store(enabled, std::memory_order_release);
}

void EventLoggerCore::setClientID(const std::string&) {}

void EventLoggerCore::setVersion(const std::string&) {}

// Runs on the worker task with no lock held. The event is deleted with its message right after the
// return, so keep a copy, not a reference.
void EventLoggerCore::processEvent(EVENT_LOG&) {}

void EventLoggerCore::flushEvents() {}

std::uint32_t EventLoggerCore::putEvent(const EVENT_LOG& event) {
    return putEventBody(event, kKindEvent);
}

std::uint32_t EventLoggerCore::putFlushEvent() {
    return putEventBody(EVENT_LOG(), kKindFlush);
}

std::uint32_t EventLoggerCore::putEventBody(const EVENT_LOG& event, std::uint32_t kind) {
    return m_channel->put(event, kind);
}

// Takes `life` before `lock`, the same order as put; `life` keeps the worker from deleting the
// lock during the read.
std::uint32_t EventLoggerCore::pendingCount() const {
    std::shared_lock<std::shared_mutex> alive(m_channel->life);
    if (m_channel->lock == nullptr) {
        return 0;
    }
    rtp_md_lock(m_channel->lock);
    const std::uint32_t pending = m_channel->pending;
    rtp_md_unlock(m_channel->lock);
    return pending;
}

// Ends the worker but leaves the object alive. A second call finds no task and returns RTP_MD_OK.
std::uint32_t EventLoggerCore::endCoreSystem() {
    std::lock_guard<std::mutex> guard(m_task_mutex);
    if (m_task == nullptr) {
        return RTP_MD_OK;
    }
    putEventBody(EVENT_LOG(), kKindEnd);
    // Here the flag follows the end message by 50 ms, unlike in stopWorker, so the worker can
    // still process queued events during that time.
    rtp_md_sleep(50);
    m_stopping.store(true, std::memory_order_release);
    const std::uint32_t joined = rtp_md_delete_task(m_task);
    m_task = nullptr;
    return joined;
}

void EventLoggerCore::taskEntry(void* self) {
    static_cast<EventLoggerCore*>(self)->mainLoop();
}

// Whether a message passes is decided when it is taken, not when it is put: an event queued while
// logging was enabled is dropped if it is disabled by then.
void EventLoggerCore::mainLoop() {
    EventChannel& channel = *m_channel;
    bool end = false;
    while (!end) {
        void* received = nullptr;
        // The handles are used without `life` because, once the task runs, only this function
        // closes the channel, after the loop.
        if (rtp_md_recv_mailbox(channel.mailbox, &received) != RTP_MD_OK) {
            break;
        }
        // The flags are read before the count drops, so a message no longer counted has been judged.
        const bool pass = isEnabled() && !isStopping();
        rtp_md_lock(channel.lock);
        --channel.pending;
        rtp_md_unlock(channel.lock);
        Message* message = static_cast<Message*>(received);
        if (message->event != nullptr) {
            if (message->kind == kKindEvent && pass) {
                processEvent(*message->event);
            } else if (message->kind == kKindFlush && pass) {
                flushEvents();
            } else if (message->kind == kKindEnd) {
                end = true;
            }
        }
        Message::release(message);
        end = end || isStopping();
    }
    channel.close();
}

// Copies the record into an EVENT_LOG, so the caller's strings need to live only until the return.
// Gives -1 without a record or a published channel, otherwise the result of put.
std::int32_t event_logger_putEvent(const EVENT_LOG_PARAM* param) {
    if (param == nullptr) {
        return -1;
    }
    const std::shared_ptr<EventChannel> channel = publishedChannel();
    if (channel == nullptr) {
        return -1;
    }
    EVENT_LOG event;
    for (const log_if_string_field& pair : param->strings) {
        // A null name or a null value ends the list, so pairs after it are not read. For integers
        // only the name can end it, and a value of 0 is kept.
        if (pair.name == nullptr || pair.value == nullptr) {
            break;
        }
        event.text_params.emplace(pair.name, pair.value);  // a repeated key keeps its first value
    }
    for (const log_if_integer_field& pair : param->integers) {
        if (pair.name == nullptr) {
            break;
        }
        event.int_params.emplace(pair.name, pair.value);
    }
    event.value = param->value;
    if (param->account_system != nullptr) {
        event.account_system = param->account_system;
    }
    if (param->event_name != nullptr) {
        event.event_name = param->event_name;
    }
    if (param->category != nullptr) {
        event.category = param->category;
    }
    return static_cast<std::int32_t>(channel->put(event, kKindEvent));
}

std::string createSimpleUUID4() {
    unsigned char bytes[16];
    std::size_t filled = 0;
    while (filled < sizeof bytes) {
        // getrandom may deliver fewer bytes than asked or be interrupted; the loop then asks for
        // the remainder.
        const ssize_t got = getrandom(bytes + filled, sizeof bytes - filled, 0);
        if (got > 0) {
            filled += static_cast<std::size_t>(got);
        } else if (got < 0 && errno != EINTR) {
            // No getrandom: the standard device reads the same kernel source.
            std::random_device device;
            for (; filled < sizeof bytes; ++filled) {
                bytes[filled] = static_cast<unsigned char>(device() & 0xFFu);
            }
        }
    }
    // Sets the version 4 and variant bits of a UUID and leaves the other bits random: 0xAB becomes
    // 0x4B in byte 6, 0xFF becomes 0xBF in byte 8.
    bytes[6] = static_cast<unsigned char>((bytes[6] & 0x0Fu) | 0x40u);
    bytes[8] = static_cast<unsigned char>((bytes[8] & 0x3Fu) | 0x80u);
    static constexpr char kHex[] = "0123456789abcdef";
    std::string text;
    text.reserve(36);
    for (std::size_t i = 0; i < sizeof bytes; ++i) {
        // Hyphens before bytes 4, 6, 8 and 10 give groups of 8-4-4-4-12 digits: 32 digits and 4
        // hyphens fill the 36 reserved characters.
        if (i == 4 || i == 6 || i == 8 || i == 10) {
            text.push_back('-');
        }
        text.push_back(kHex[bytes[i] >> 4]);
        text.push_back(kHex[bytes[i] & 0x0Fu]);
    }
    return text;
}

}  // namespace evtlog
