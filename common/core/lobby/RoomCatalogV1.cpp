/*
 * Turns the web service's JSON room list into the RoomCatalog records used elsewhere. Reading runs
 * top down: the catalog loads its rooms, a room loads its owner and members, and array elements
 * pass through one shared helper. Required fields are read in a fixed order that ends at the first
 * failure, while optional ones may be absent. The conversion then copies the loaded records, so it
 * must run after load and works with defaults wherever reading stopped early.
 */
#include "RoomCatalogV1.h"

#include <RecordJson.h>

namespace VELTRANO {

namespace {

using lenient::read;

/** Reads the array member `name` of objects with `Item::load`; false when it is missing, no array or
 *  holds a non-object (the items read before it stay). */
template <typename Item>
bool readItems(cereal::JSONInputArchive& archive, const char* name, std::vector<Item>& items) {
    std::size_t size = 0;
    if (!lenient::enter(archive, name, true, &size)) {
        return false;
    }
    bool whole = true;
    for (std::size_t i = 0; i < size && whole; ++i) {
        whole = lenient::enterCurrent(archive);
        if (whole) {
            // The result of load is not examined: an element that stopped partway stays in the
            // list with defaults for the rest, and the loop goes on. For [object, 5, object] the
            // list ends with one item and the answer is false.
            items.emplace_back().load(archive);
            archive.finishNode();
        }
    }
    // Leaves the array on the failure path too; otherwise the caller's next read, such as
    // "nextToken" after "rooms", would search inside the array.
    archive.finishNode();
    return whole;
}

// The service sends neither an update time nor a version, so these get the fixed values 0 and -1.
User userOf(const RoomUserV1& cloud) {
    User user;
    user.isLoading = false;
    user.exists = true;
    UserProperty& property = user.property;
    property.userId = cloud.userId;
    property.idProvider = cloud.idProvider;
    property.updatedAt = 0;
    property.version = -1;
    property.lastPlayedPart = cloud.lastPlayedPart;
    property.isFavoredByMe = cloud.favorite;
    property.parameter.nickname = cloud.nickname;
    property.parameter.isBeginner = cloud.isBeginner;
    property.parameter.avatar = cloud.avatar;
    return user;
}

}  // namespace

bool RoomUserV1::load(cereal::JSONInputArchive& archive) {
    const bool whole = read(archive, "userId", userId) && read(archive, "nickname", nickname) &&
                       record_json::readObject(archive, "avatar", avatar) &&
                       record_json::readObject(archive, "lastPlayedPart", lastPlayedPart) &&
                       read(archive, "isBeginner", isBeginner);
    if (!whole) {
        return false;
    }
    // These answers are dropped on purpose: an absent member leaves the default and the user still
    // counts as read.
    read(archive, "idProvider", idProvider);
    read(archive, "favorite", favorite);
    return true;
}

bool RoomPropertyV1::load(cereal::JSONInputArchive& archive) {
    // The order matters because && stops at the first failure. If "members" holds a number,
    // maxMemberCount stays 0 and the optional members below are not read either.
    const bool whole =
        read(archive, "roomId", roomId) && read(archive, "name", name) &&
        read(archive, "description", description) && read(archive, "roomPurpose", roomPurpose) &&
        read(archive, "roomPublishType", roomPublishType) && read(archive, "needPasswd", needPasswd) &&
        read(archive, "roomStatus", roomStatus) && read(archive, "isTestRoom", isTestRoom) &&
        record_json::readTexts(archive, "tags", tags) &&
        record_json::readTexts(archive, "customTags", customTags) &&
        record_json::readObject(archive, "ownerUser", ownerUser) && readItems(archive, "members", members) &&
        read(archive, "maxMemberCount", maxMemberCount);
    if (!whole) {
        return false;
    }
    read(archive, "onlinedAt", onlinedAt);
    read(archive, "onlineDurationSecs", onlineDurationSecs);
    read(archive, "roomLifecycle", roomLifecycle);
    return true;
}

bool RoomCatalogV1::load(cereal::JSONInputArchive& archive) {
    const bool whole = readItems(archive, "rooms", rooms);
    // Read even when the rooms failed, without influence on the answer.
    read(archive, "nextToken", nextToken);
    return whole;
}

std::unique_ptr<RoomCatalog> RoomCatalogV1::roomCatalogV2() const {
    auto catalog = std::make_unique<RoomCatalog>();
    catalog->properties.reserve(rooms.size());
    for (const RoomPropertyV1& cloud : rooms) {
        RoomProperty& room = catalog->properties.emplace_back();
        room.id = cloud.roomId;
        RoomParameter& parameter = room.parameter;
        parameter.name = cloud.name;
        parameter.description = cloud.description;
        parameter.presetTags = cloud.tags;
        parameter.customTags = cloud.customTags;
        parameter.capacity = cloud.maxMemberCount;
        parameter.onlineDuration = cloud.onlineDurationSecs;
        parameter.visibility = RoomVisibilityUtility::value(cloud.roomPublishType);
        parameter.status = RoomStatusUtility::value(cloud.roomStatus);
        room.lastOnlinedDate = cloud.onlinedAt;
        room.isLocked = cloud.needPasswd;
        room.isTestRoom = cloud.isTestRoom;
        room.lifecycle = RoomLifecycleUtility::value(cloud.roomLifecycle);
        // The monitor is optional in the record and must be created before it is filled; it exists
        // even for a room without members.
        RoomMonitor& monitor = room.monitor.emplace();
        monitor.creator = userOf(cloud.ownerUser);
        monitor.members.reserve(cloud.members.size());
        for (const RoomUserV1& member : cloud.members) {
            monitor.members.push_back(userOf(member));
        }
    }
    catalog->timestamp = std::chrono::system_clock::now();
    return catalog;
}

}  // namespace VELTRANO
