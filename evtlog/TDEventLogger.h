#pragma once

#include "EventLoggerCore.h"

#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <vector>

namespace evtlog {

/** Where events go: the full postback address and the collector's write key. */
struct TDEventLoggerConfig {
    std::string address;
    std::string write_key;
};

/** One HTTPS POST over the platform transport; holds nothing between calls. */
class HttpClient {
public:
    /** POSTs `body` with `headers` (5 s time-out): 0 for HTTP 200, the negated status, -1 in transport. */
    std::int32_t post(const std::string& url, const std::vector<std::string>& headers,
                      const std::string& body, std::string& response);
    /** The same as a form body ("Content-Type: application/x-www-form-urlencoded"). */
    std::int32_t post(const std::string& url, const std::string& body, std::string& response);
};

/**
 * The analytics uploader: on the logger's worker, every event and every flush tries to send the pending
 * list (at most the newest 100 events), oldest first, one POST of a flat JSON object each. An event the
 * collector answers with an error status keeps its place and the walk goes on; a transport failure (after
 * three attempts) ends the walk, and so does the stopping logger before any POST, so the end waits for one
 * exchange at most. The write key goes only into its header line, never into a log.
 */
class TDEventLogger : public EventLoggerCore {
public:
    TDEventLogger() = default;
    ~TDEventLogger() override;
    TDEventLogger(const TDEventLogger&) = delete;
    TDEventLogger& operator=(const TDEventLogger&) = delete;
    TDEventLogger(TDEventLogger&&) = delete;
    TDEventLogger& operator=(TDEventLogger&&) = delete;

    /** Replaces the address and the write key. Any thread. */
    void configure(const TDEventLoggerConfig& config);

    /**
     * Appends `event` (if any) and uploads the pending list: 0 when it is empty afterwards, -1 when the
     * address or key is unset or an event stayed. The worker's operation; tests call it while the worker
     * is idle.
     */
    std::int32_t sendEventLog(const EVENT_LOG* event);

    /** A copy of the pending list, oldest first. Any thread. */
    std::vector<EVENT_LOG> pendingEvents() const;

    /** {"event_name":…,"account_system":…,"value":…,texts by key,integers by key,"category":…}. */
    static std::string make_td_event_log_body(const EVENT_LOG& event);
    /** JSON string escaping, byte by byte; bytes from 0x20 up pass unchanged. */
    static std::string EscapeForJson(const std::string& text);

protected:
    void processEvent(EVENT_LOG& event) override;
    void flushEvents() override;

private:
    mutable std::mutex m_pending_mutex;  // the worker's list, readable by pendingEvents
    std::deque<EVENT_LOG> m_pending;
    mutable std::mutex m_config_mutex;
    std::string m_address;
    std::string m_write_key;
};

}  // namespace evtlog
