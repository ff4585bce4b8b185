#pragma once

#include <cstdint>
#include <string>

namespace VELTRANO {

/** An invitation to link two rooms: who invited, whom, and the link room made for it. */
struct RoomInvitation {
    /** Seconds since 1970 at which it was received. */
    std::int64_t timestamp = 0;
    std::string inviterRoomId{};
    /** Empty in a received invitation. */
    std::string targetRoomId{};
    std::string linkRoomId{};

    bool isValid() const { return !inviterRoomId.empty() && !linkRoomId.empty(); }
};

}  // namespace VELTRANO
