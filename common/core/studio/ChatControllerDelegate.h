#pragma once

#include <string>

namespace VELTRANO {

/** What the studio asks of the room chat. Main thread. */
class ChatControllerDelegate {
public:
    virtual ~ChatControllerDelegate() = default;

    /**
     * Queues one line for the room `room_id` and returns at once; lines go out one at a time, in the
     * order of these calls. `forwarding` marks a line relayed from a linked room.
     */
    virtual void sendChatMessage(const std::string& room_id, const std::string& user_id,
                                 const std::string& nickname, const std::string& text, bool forwarding) = 0;
    /** Drops the lines still waiting (leaving a room); a line already on its way still goes out. */
    virtual void discardQueuedChatMessages() = 0;

protected:
    ChatControllerDelegate() = default;
    ChatControllerDelegate(const ChatControllerDelegate&) = default;
    ChatControllerDelegate& operator=(const ChatControllerDelegate&) = default;
    ChatControllerDelegate(ChatControllerDelegate&&) = default;
    ChatControllerDelegate& operator=(ChatControllerDelegate&&) = default;
};

}  // namespace VELTRANO
