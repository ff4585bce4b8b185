#pragma once

#include <Checkpoint.h>
#include <RoomProperty.h>
#include <RoomVisibility.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace VELTRANO {

/** What a new room's usage event needs beyond its parameter: visibility and password, each maybe unset. */
struct RoomAccessSettings {
    std::optional<RoomVisibility> visibility;
    /** Set and empty means no password. */
    std::optional<std::string> password;
};

/** Where a checkpoint was reached from and what it points at; either may be empty. */
struct CheckpointOption {
    std::string target;
    std::string source;
};

/**
 * The usage events of user operations. A manager that reports only some of them overrides those; the
 * others do nothing here. Any thread.
 */
class LogCreatorDelegate {
public:
    virtual ~LogCreatorDelegate() = default;

    virtual void sendSignUp() {}
    /** A user made a favourite (true) or removed from the favourites. */
    virtual void sendFavoringUser(bool on) { (void)on; }
    virtual void sendBlockingUser(bool on) { (void)on; }
    /** A room created; `confirmed` true once the room service confirmed it. */
    virtual void sendCreatingRoom(const std::string& room_id, const RoomParameter& parameter,
                                  const RoomAccessSettings& access, bool confirmed) {
        (void)room_id, (void)parameter, (void)access, (void)confirmed;
    }
    /** The reception flow's number of the page's reception request. */
    virtual void sendNominatingRoom(std::int32_t flow) { (void)flow; }
    virtual void sendSelectedRoomTags(const std::string& room_id, const std::string& room_name,
                                      const std::vector<std::string>& preset_tags,
                                      const std::vector<std::string>& custom_tags) {
        (void)room_id, (void)room_name, (void)preset_tags, (void)custom_tags;
    }
    virtual void sendInvitingRoomConnection(const std::string& room_id, const std::string& room_name) {
        (void)room_id, (void)room_name;
    }
    virtual void sendReactingRoomConnection(const std::string& room_id, const std::string& room_name,
                                            bool accepted) {
        (void)room_id, (void)room_name, (void)accepted;
    }

    /** A recording started: the take, the room's id and name (empty when it has none). */
    virtual void sendStartingRecording(int32_t take, const std::string& room_id,
                                       const std::string& room_name) = 0;
    /** A recording stopped. */
    virtual void sendStoppingRecording(int32_t take, const std::string& room_id,
                                       const std::string& room_name) = 0;
    virtual void sendSelectingSong(const std::string& song_name) { (void)song_name; }
    virtual void sendDeletingProfile() {}
    virtual void sendCopyingRoomLink(const std::string& room_id, const std::string& target) {
        (void)room_id, (void)target;
    }
    virtual void sendChatPost() {}
    virtual void sendQuittingApp() {}
    /** Nothing for a checkpoint without an action key. */
    virtual void sendCheckpoint(Checkpoint checkpoint, const CheckpointOption& option) {
        (void)checkpoint, (void)option;
    }

protected:
    LogCreatorDelegate() = default;
    LogCreatorDelegate(const LogCreatorDelegate&) = default;
    LogCreatorDelegate& operator=(const LogCreatorDelegate&) = default;
    LogCreatorDelegate(LogCreatorDelegate&&) = default;
    LogCreatorDelegate& operator=(LogCreatorDelegate&&) = default;
};

}  // namespace VELTRANO
