/*
 * Keeps log events in memory and optionally appends them to a file, with one mutex guarding the
 * switch, the records and the flush count.
 */
#include "StandinLogContext.h"

#include <picojson.h>

#include <fstream>
#include <utility>

namespace VELTRANO::CoreStandin {
namespace {

// The compact serialization escapes line breaks inside strings, so one event stays on one line.
// picojson objects are sorted maps, so keys come out alphabetically, not in the order assigned
// here.
std::string jsonLine(const evtlog::EVENT_LOG& event) {
    picojson::object texts;
    for (const auto& [key, value] : event.text_params) {
        texts[key] = picojson::value(value);
    }
    picojson::object integers;
    for (const auto& [key, value] : event.int_params) {
        integers[key] = picojson::value(value);
    }
    picojson::object line;
    line["account_system"] = picojson::value(event.account_system);
    line["value"] = picojson::value(static_cast<std::int64_t>(event.value));
    line["category"] = picojson::value(event.category);
    line["event_name"] = picojson::value(event.event_name);
    line["text_params"] = picojson::value(texts);
    line["int_params"] = picojson::value(integers);
    return picojson::value(line).serialize();
}

}  // namespace

StandinLogContext::StandinLogContext(std::string jsonl_path) : m_jsonl_path(std::move(jsonl_path)) {}

bool StandinLogContext::isEnabledLog() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_is_enabled;
}

std::string StandinLogContext::getAccountLogId() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_account_log_id;
}

// The id is only stored and given back; `sendLog` does not add it to events.
void StandinLogContext::setAccountLogId(const std::string& log_id) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_account_log_id = log_id;
}

void StandinLogContext::activateLogger() {}

// The lock is held through the file write, so lines from several threads do not mix and the file
// order matches `m_records`.
void StandinLogContext::sendLog(evtlog::EVENT_LOG& event) const {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (!m_is_enabled) {
        return;
    }
    m_records.push_back(event);
    if (!m_jsonl_path.empty()) {
        // Opened and closed for each event, so a line is handed to the system before the call
        // returns. If opening fails, the output does nothing and the event remains in memory.
        std::ofstream out(m_jsonl_path, std::ios::app | std::ios::binary);
        out << jsonLine(event) << '\n';
    }
}

// Counts only flushes requested while logging is enabled.
void StandinLogContext::flushLogs() {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_is_enabled) {
        ++m_flushes;
    }
}

void StandinLogContext::setEnabledLog(bool enabled) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_is_enabled = enabled;
}

std::vector<evtlog::EVENT_LOG> StandinLogContext::records() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_records;
}

int StandinLogContext::flushCount() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_flushes;
}

}  // namespace VELTRANO::CoreStandin
