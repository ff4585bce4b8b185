#pragma once

#include "RoomLifecycle.h"
#include "RoomParameter.h"

#include <User.h>

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace cereal {
class JSONOutputArchive;
}  // namespace cereal

namespace VELTRANO {

/** Who created a room and who is in it (the creator not among the members). */
struct RoomMonitor {
    User creator;
    std::vector<User> members;
};

/** One room as the system knows it. */
struct RoomProperty {
    std::string id{};
    RoomParameter parameter{};
    /** Unix seconds; 0 when the source carries none. */
    std::int64_t lastAccessDate = 0;
    std::int64_t creationDate = 0;
    std::int64_t lastOnlinedDate = 0;
    /** The stored lock flag: entering needs a password. */
    bool isLocked = false;
    bool isTestRoom = false;
    std::optional<RoomLifecycle> lifecycle{};
    std::optional<RoomMonitor> monitor{};
    /** Only the bare room made for a nomination no catalog knows; never written. */
    bool isNominationOnly = false;

    /** A copy without the password. */
    RoomProperty maskedClone() const;
    /** A member (not the creator) is one of the user's favourites. */
    bool existsFavoriteUser() const;
    std::chrono::system_clock::time_point getLastAccessDate() const;
    /** Keeps the whole seconds, cut toward zero. */
    void setLastAccessDate(std::chrono::system_clock::time_point date);

    /** The pages' form; "isLocked" follows a present password (locked when not empty). */
    void save(cereal::JSONOutputArchive& archive) const;
};

}  // namespace VELTRANO
