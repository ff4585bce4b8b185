/*
 * Holds member and room records in hash sets and converts the chat reading position to and from
 * JSON. Each store hashes one text field alone, so a probe carrying just that field can find the
 * full record. Lookups return a copy, which later inserts do not change.
 */
#include "StudioContext.h"

#include <JsonSerializer.h>
#include <RecordJson.h>

#include <functional>

namespace VELTRANO {

namespace {

// Insert alone would keep an equal element already there, so the old record is erased first and
// the new values take its place.
template <typename Set, typename Record>
void replace(Set& set, const Record& record) {
    set.erase(record);
    set.insert(record);
}

}  // namespace

std::size_t MemberContextStore::Hash::operator()(const MemberContext& context) const {
    return std::hash<std::string>{}(context.key);
}

std::optional<MemberContext> MemberContextStore::getContext(const std::string& key) const {
    // The zeros are only padding: the lookup works as long as equality, like the hash, depends on
    // the key alone.
    const auto found = m_contexts.find(MemberContext{key, 0, 0});
    return found != m_contexts.end() ? std::optional<MemberContext>(*found) : std::nullopt;
}

void MemberContextStore::insert(const MemberContext& context) {
    replace(m_contexts, context);
}

std::size_t StudioContextStore::Hash::operator()(const StudioContext& context) const {
    return std::hash<std::string>{}(context.roomId);
}

std::optional<StudioContext> StudioContextStore::getContext(const std::string& room_id) const {
    StudioContext probe;
    probe.roomId = room_id;
    const auto found = m_contexts.find(probe);
    return found != m_contexts.end() ? std::optional<StudioContext>(*found) : std::nullopt;
}

void StudioContextStore::insert(const StudioContext& context) {
    replace(m_contexts, context);
}

// The three names must stay the same here and in load, or saved values are not found again.
void ChatReadContext::save(cereal::JSONOutputArchive& archive) const {
    record_json::writeIf(archive, "readItemId", readItemId);
    record_json::writeIf(archive, "firstVisibleItemId", firstVisibleItemId);
    record_json::writeIf(archive, "visibleItemTopOffset", visibleItemTopOffset);
}

void ChatReadContext::load(cereal::JSONInputArchive& archive) {
    record_json::readOptional(archive, "readItemId", readItemId);
    record_json::readOptional(archive, "firstVisibleItemId", firstVisibleItemId);
    record_json::readOptional(archive, "visibleItemTopOffset", visibleItemTopOffset);
}

std::string ChatReadContext::jsonString() const {
    return JsonSerializer::serialize(*this);
}

std::optional<ChatReadContext> ChatReadContext::read(const std::string& text) {
    // A null result becomes an empty optional; otherwise the value is copied out before the
    // unique_ptr frees it.
    const std::unique_ptr<ChatReadContext> context = JsonSerializer::deserialize<ChatReadContext>(text);
    return context ? std::optional<ChatReadContext>(*context) : std::nullopt;
}

}  // namespace VELTRANO
