#pragma once

#include "ChatMessage.h"

#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>

namespace cereal {
class JSONOutputArchive;
}  // namespace cereal

namespace VELTRANO {

/**
 * The newest chat lines of the room, oldest first. No lock of its own: the studio manager's chat lock
 * guards every use.
 */
class ChatMessageList final {
public:
    static constexpr std::size_t kCapacity = 100;

    /** Appends a copy, first dropping the oldest line when the list is full. */
    void push(const ChatMessage& message);
    void clear() { m_messages.clear(); }
    /** The newest line's id; -1 for an empty list, so that numbering starts at 0. */
    std::int64_t getLatestId() const;
    const std::deque<ChatMessage>& messages() const { return m_messages; }

    /** {"messages": [...]} in the pages' no-indent layout; "" when writing fails. */
    std::string jsonString() const;
    void save(cereal::JSONOutputArchive& archive) const;

private:
    std::deque<ChatMessage> m_messages;
};

}  // namespace VELTRANO
