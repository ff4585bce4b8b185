#pragma once

#include "ChatMessage.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

namespace cereal {
class JSONInputArchive;
class JSONOutputArchive;
}  // namespace cereal

namespace VELTRANO {

/** The volume and pan fader values of one member console, keyed by the member's client id. */
struct MemberContext {
    std::string key;
    std::int32_t volume = 0;
    std::int32_t pan = 0;
};

/** At most one context per key; kept for the room the user is in. */
class MemberContextStore final {
public:
    std::optional<MemberContext> getContext(const std::string& key) const;
    /** Replaces a context with the same key. */
    void insert(const MemberContext& context);
    void clear() { m_contexts.clear(); }
    bool empty() const { return m_contexts.empty(); }

private:
    struct Hash {
        std::size_t operator()(const MemberContext& context) const;
    };
    struct SameKey {
        bool operator()(const MemberContext& a, const MemberContext& b) const { return a.key == b.key; }
    };
    std::unordered_set<MemberContext, Hash, SameKey> m_contexts;
};

/** Where the chat view stands: the chat page's own line ids and offset, stored uninterpreted. */
struct ChatReadContext {
    std::optional<std::int64_t> readItemId{};
    std::optional<std::int64_t> firstVisibleItemId{};
    std::optional<double> visibleItemTopOffset{};

    /** The present fields, in member order. */
    void save(cereal::JSONOutputArchive& archive) const;
    /** Each member by itself: a missing or mistyped one stays absent. */
    void load(cereal::JSONInputArchive& archive);
    /** The present fields in the pages' no-indent layout; "" when none is present. */
    std::string jsonString() const;
    /** None when `text` is no JSON object. */
    static std::optional<ChatReadContext> read(const std::string& text);
};

/** The unsent chat line and the read position. */
struct ChatContext {
    std::string draft{};
    ChatReadContext readContext{};
};

/** What is put back when the user returns to a room. */
struct StudioContext {
    std::string roomId{};
    /** The recorder's take counter. */
    std::int64_t take = 0;
    ChatContext chatContext{};
    std::vector<ChatMessage> chatMessages{};
    MemberContextStore memberContexts{};
};

/** The saved contexts by room id; the studio manager keeps only the last room left in it. */
class StudioContextStore final {
public:
    std::optional<StudioContext> getContext(const std::string& room_id) const;
    /** Replaces a context of the same room. */
    void insert(const StudioContext& context);
    void clear() { m_contexts.clear(); }

private:
    struct Hash {
        std::size_t operator()(const StudioContext& context) const;
    };
    struct SameRoom {
        bool operator()(const StudioContext& a, const StudioContext& b) const { return a.roomId == b.roomId; }
    };
    std::unordered_set<StudioContext, Hash, SameRoom> m_contexts;
};

}  // namespace VELTRANO
