#pragma once

#include <Avatar.h>

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

namespace cereal {
class JSONOutputArchive;
}  // namespace cereal

namespace VELTRANO {

/** One line of the room's chat as the chat page shows it. A plain value. */
struct ChatMessage {
    struct Key {
        static constexpr const char* timestamp = "timestamp";
        static constexpr const char* userId = "userId";
        static constexpr const char* userName = "userName";
        static constexpr const char* avatar = "avatar";
    };

    /** The line's number in its list; the list's owner assigns it. */
    std::int64_t id = 0;
    std::optional<std::string> userId{};
    std::optional<std::string> userName{};
    std::optional<Avatar> avatar{};
    /** From, or relayed between, linked rooms. */
    bool isRoomConnection = false;
    bool isMyMessage = false;
    std::string message{};
    /** When the line was added to the list. */
    std::chrono::system_clock::time_point timestamp{};

    /**
     * "id", "isRoomConnection", "isMyMessage", "message", "timestamp" (whole Unix seconds, cut toward
     * zero), then the sender's "userId", "userName" and "avatar" when present.
     */
    void save(cereal::JSONOutputArchive& archive) const;
};

}  // namespace VELTRANO
