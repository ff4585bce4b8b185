/*
 * Implements the bounded list of chat lines and the JSON form of both the list and its lines.
 */
#include "ChatMessageList.h"

#include <JsonSerializer.h>
#include <RecordJson.h>

namespace VELTRANO {

void ChatMessage::save(cereal::JSONOutputArchive& archive) const {
    // Integer division cuts toward zero, also for a time before 1970.
    const std::int64_t seconds =
        std::chrono::duration_cast<std::chrono::microseconds>(timestamp.time_since_epoch()).count() / 1000000;
    // These five fields are written for each line; the sender's fields below are left out when
    // they hold no value.
    archive(cereal::make_nvp("id", id), cereal::make_nvp("isRoomConnection", isRoomConnection),
            cereal::make_nvp("isMyMessage", isMyMessage), cereal::make_nvp("message", message),
            cereal::make_nvp(Key::timestamp, seconds));
    record_json::writeIf(archive, Key::userId, userId);
    record_json::writeIf(archive, Key::userName, userName);
    record_json::writeObjectIf(archive, Key::avatar, avatar);
}

void ChatMessageList::push(const ChatMessage& message) {
    // Makes room before appending, so the list never grows past 100: the 101st line pushes out the
    // first.
    while (m_messages.size() >= kCapacity) {
        m_messages.pop_front();
    }
    m_messages.push_back(message);
}

// Gives -1 again after clear(), so numbering that continues from it restarts at 0.
std::int64_t ChatMessageList::getLatestId() const {
    return m_messages.empty() ? -1 : m_messages.back().id;
}

std::string ChatMessageList::jsonString() const {
    return JsonSerializer::serialize(*this);
}

void ChatMessageList::save(cereal::JSONOutputArchive& archive) const {
    record_json::writeObjects(archive, "messages", m_messages);
}

}  // namespace VELTRANO
