#include "TDEventLogger.h"

#include <qlt_http.h>

#include <cstdio>

namespace evtlog {

namespace {

constexpr std::uint32_t kPostTimeoutMs = 5000;
constexpr int kPostAttempts = 3;
constexpr std::size_t kMaxPendingEvents = 100;

void appendString(std::string& out, const std::string& text) {
    out.push_back('"');
    out += TDEventLogger::EscapeForJson(text);
    out.push_back('"');
}

void appendMember(std::string& out, const std::string& key) {
    if (out.size() > 1) {
        out.push_back(',');
    }
    appendString(out, key);
    out.push_back(':');
}

}  // namespace

std::int32_t HttpClient::post(const std::string& url, const std::vector<std::string>& headers,
                              const std::string& body, std::string& response) {
    return qlt_http_post(url, headers, body, response, nullptr, kPostTimeoutMs);
}

std::int32_t HttpClient::post(const std::string& url, const std::string& body, std::string& response) {
    return post(url, {"Content-Type: application/x-www-form-urlencoded"}, body, response);
}

TDEventLogger::~TDEventLogger() {
    stopWorker();
}

void TDEventLogger::configure(const TDEventLoggerConfig& config) {
    std::lock_guard<std::mutex> guard(m_config_mutex);
    m_address = config.address;
    m_write_key = config.write_key;
}

void TDEventLogger::processEvent(EVENT_LOG& event) {
    sendEventLog(&event);
}

void TDEventLogger::flushEvents() {
    sendEventLog(nullptr);
}

std::vector<EVENT_LOG> TDEventLogger::pendingEvents() const {
    std::lock_guard<std::mutex> guard(m_pending_mutex);
    return {m_pending.begin(), m_pending.end()};
}

std::int32_t TDEventLogger::sendEventLog(const EVENT_LOG* event) {
    std::unique_lock<std::mutex> pending_guard(m_pending_mutex);
    if (event != nullptr) {
        m_pending.push_back(*event);
        while (m_pending.size() > kMaxPendingEvents) {
            m_pending.pop_front();
        }
    }
    std::string address;
    std::string write_key;
    {
        std::lock_guard<std::mutex> guard(m_config_mutex);
        address = m_address;
        write_key = m_write_key;
    }
    if (address.empty() || write_key.empty()) {
        return -1;
    }
    const std::vector<std::string> headers = {"Content-Type: application/json",
                                              "X-TD-Write-Key: " + write_key};
    bool failed = false;
    auto it = m_pending.begin();
    while (it != m_pending.end()) {
        const std::string body = make_td_event_log_body(*it);
        std::int32_t result = -1;
        bool stopped = false;
        for (int attempt = 0; attempt < kPostAttempts && result == -1; ++attempt) {
            if (isStopping()) {
                stopped = true;
                break;
            }
            std::string response;
            // The list is the worker's alone: only readers wait while the exchange runs.
            pending_guard.unlock();
            result = HttpClient().post(address, headers, body, response);
            pending_guard.lock();
        }
        if (result == 0) {
            it = m_pending.erase(it);
            continue;
        }
        failed = true;
        if (stopped || result == -1) {
            break;  // the rest stays pending for a later walk
        }
        ++it;
    }
    return failed ? -1 : 0;
}

std::string TDEventLogger::EscapeForJson(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        switch (byte) {
            case 0x08:
                out += "\\b";
                break;
            case 0x09:
                out += "\\t";
                break;
            case 0x0A:
                out += "\\n";
                break;
            case 0x0C:
                out += "\\f";
                break;
            case 0x0D:
                out += "\\r";
                break;
            case 0x22:
                out += "\\\"";
                break;
            case 0x5C:
                out += "\\\\";
                break;
            default:
                if (byte < 0x20) {
                    char escaped[8];
                    std::snprintf(escaped, sizeof escaped, "\\u%04x", byte);
                    out += escaped;
                } else {
                    out.push_back(c);
                }
        }
    }
    return out;
}

std::string TDEventLogger::make_td_event_log_body(const EVENT_LOG& event) {
    std::string out = "{";
    appendMember(out, QL_EVENTLOG_KEY_ACTION);
    appendString(out, event.event_name);
    appendMember(out, QL_EVENTLOG_KEY_LABEL);
    appendString(out, event.account_system);
    appendMember(out, QL_EVENTLOG_KEY_VALUE);
    out += std::to_string(event.value);
    for (const auto& [key, value] : event.text_params) {
        appendMember(out, key);
        appendString(out, value);
    }
    for (const auto& [key, value] : event.int_params) {
        appendMember(out, key);
        out += std::to_string(value);
    }
    appendMember(out, QL_EVENTLOG_KEY_CATEGORY);
    appendString(out, event.category);
    out.push_back('}');
    return out;
}

}  // namespace evtlog
