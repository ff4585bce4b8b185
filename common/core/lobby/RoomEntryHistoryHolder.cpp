/*
 * Keeps a list of entered rooms, oldest first and with an optional size limit, and converts it
 * from and to JSON. Loading replaces the whole list, while recording moves or adds one room at the
 * end; both then trim from the front. The list is shared under one mutex, which the public methods
 * and the trimming step take separately, and lookups return copies.
 */
#include "RoomEntryHistoryHolder.h"

#include <GuardedJson.h>
#include <RecordJson.h>

#include <stdexcept>

namespace VELTRANO {

namespace {

/** One element of "entries": an object gives what it holds as texts, anything else an empty entry. */
RoomEntry readEntry(const rapidjson::Value& element) {
    RoomEntry entry;
    if (!element.IsObject()) {
        return entry;
    }
    // Each member is read on its own: a missing or mistyped one stays empty and the others still count.
    readJsonText(element, "roomId", entry.roomId);
    readJsonText(element, "roomName", entry.roomName);
    readJsonText(element, "password", entry.password);
    return entry;
}

bool isPlainValue(const rapidjson::Value& element) {
    return !element.IsObject() && !element.IsArray();
}

}  // namespace

void RoomEntryHistory::save(cereal::JSONOutputArchive& archive) const {
    record_json::writeObjects(archive, "entries", entries);
}

RoomEntryHistoryHolder::RoomEntryHistoryHolder(std::optional<Config> config)
    : m_history(std::make_unique<RoomEntryHistory>()), m_config(config) {
    // A capacity of 0 would make shrink drop each entry right after it was recorded.
    if (m_config && m_config->capacity == 0) {
        throw std::invalid_argument("'capacity' must be greater than zero.");
    }
}

void RoomEntryHistoryHolder::load(const std::string& json) {
    rapidjson::Document document;
    // Unparsable text keeps the current history. Text that parses but has no "entries" array
    // replaces it with an empty one.
    if (!parseGuardedJson(json, document)) {
        return;
    }
    auto history = std::make_unique<RoomEntryHistory>();
    if (document.IsObject()) {
        const auto found = document.FindMember("entries");
        if (found != document.MemberEnd() && found->value.IsArray()) {
            const auto& elements = found->value.GetArray();
            history->entries.resize(elements.Size());
            for (rapidjson::SizeType i = 0; i < elements.Size(); ++i) {
                // For [{room A}, 5, {room B}] the result is room A and two empty entries. A nested
                // array does not stop the loop; it becomes one empty entry.
                if (isPlainValue(elements[i])) {
                    break;  // the rest stay as the empty entries the list was sized with
                }
                history->entries[i] = readEntry(elements[i]);
            }
        }
    }
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_history = std::move(history);
    }
    // Called after the block above has released the mutex, because shrink locks it again and
    // std::mutex is not recursive.
    shrink();
}

void RoomEntryHistoryHolder::clear() {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_history = std::make_unique<RoomEntryHistory>();
}

std::optional<RoomEntry> RoomEntryHistoryHolder::getEntry(const std::string& room_id) const {
    // Loading can leave entries with an empty id, and an empty search would match the first of
    // them.
    if (room_id.empty()) {
        return std::nullopt;
    }
    std::lock_guard<std::mutex> lock(m_mutex);
    for (const RoomEntry& entry : m_history->entries) {
        if (entry.roomId == room_id) {
            return entry;
        }
    }
    return std::nullopt;
}

std::optional<RoomEntry> RoomEntryHistoryHolder::getLastEntry() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_history->entries.empty()) {
        return std::nullopt;
    }
    return m_history->entries.back();
}

std::string RoomEntryHistoryHolder::getHistoryJson(bool latest_only) const {
    std::lock_guard<std::mutex> lock(m_mutex);
    // With an empty history the flag has no effect and the empty list is serialized, which also
    // avoids calling back() on an empty vector.
    if (latest_only && !m_history->entries.empty()) {
        RoomEntryHistory latest;
        latest.entries.push_back(m_history->entries.back());
        return JsonSerializer::serialize(latest);
    }
    return JsonSerializer::serialize(*m_history);
}

bool RoomEntryHistoryHolder::recordEntry(const RoomEntry& entry) {
    if (!entry.isValid()) {
        return false;
    }
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        auto& entries = m_history->entries;
        // Removing the old entry before appending keeps one entry per recorded room and refreshes
        // its name and password. With capacity 3, recording A on A, B, C gives B, C, A; recording
        // D then gives C, A, D.
        for (auto it = entries.begin(); it != entries.end(); ++it) {
            if (it->roomId == entry.roomId) {
                // Erasing invalidates the iterator, so the loop must end here.
                entries.erase(it);
                break;
            }
        }
        entries.push_back(entry);
    }
    shrink();
    return true;
}

std::optional<std::size_t> RoomEntryHistoryHolder::size() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_history->entries.size();
}

void RoomEntryHistoryHolder::shrink() {
    if (!m_config) {
        return;
    }
    std::lock_guard<std::mutex> lock(m_mutex);
    auto& entries = m_history->entries;
    // The check also guards the unsigned subtraction below, which would wrap for a shorter list.
    // Five entries with capacity 3 lose the first two.
    if (entries.size() > m_config->capacity) {
        entries.erase(entries.begin(),
                      entries.begin() + static_cast<std::ptrdiff_t>(entries.size() - m_config->capacity));
    }
}

}  // namespace VELTRANO
