#pragma once

#include <ActivityType.h>
#include <RoomVisibility.h>
#include <SessionHistory.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace cereal {
class JSONInputArchive;
}  // namespace cereal

namespace VELTRANO {

/** One entry of the member's activity history as the web service sends it. */
struct Activity {
    struct Key {
        static constexpr const char* cloudType = "actionType";
        static constexpr const char* cloudTimestamp = "time";
        static constexpr const char* cloudRoomId = "roomId";
        static constexpr const char* cloudRoomName = "roomName";
        static constexpr const char* cloudRoomVisibility = "roomPublishType";
        static constexpr const char* cloudConnectedUserId = "connectedUserId";
    };
    ActivityType type = ActivityType::createRoom;
    /** Seconds since 1970-01-01 UTC. */
    std::int64_t timestamp = 0;
    std::optional<std::string> roomId;
    std::optional<std::string> roomName;
    std::optional<RoomVisibility> roomVisibility;
    /** The user met. */
    std::optional<std::string> connectedUserId;

    /** "actionType" (must name a type) and "time" are needed, false and stop without them; the rest are
     *  each absent when missing. */
    bool load(cereal::JSONInputArchive& archive);
};

/**
 * The activities of an answer {"activities": [...]}: none when the text is no JSON, "activities" is
 * missing or not an array, or an element is not an object. Elements are read whatever their reader says.
 */
std::optional<std::vector<Activity>> readActivities(const std::string& body);

/**
 * The users met, one record per run of activities in the same room on the same local calendar day of
 * the system's time zone, in the order of the list. Activities without a room name or user, or whose
 * time has no local calendar date, are passed over.
 */
std::shared_ptr<SessionHistory> groupSessions(const std::vector<Activity>& activities);

}  // namespace VELTRANO
