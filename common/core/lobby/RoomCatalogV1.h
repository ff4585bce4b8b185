#pragma once

#include "RoomCatalog.h"

#include <Avatar.h>
#include <PartParameter.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace cereal {
class JSONInputArchive;
}  // namespace cereal

namespace VELTRANO {

// The web service's room list as it arrives. A new record has every text empty, every number 0 and
// every flag false; the readers fill what they find and stop where the service's shape breaks.

struct RoomUserV1 {
    std::string userId;
    std::string idProvider;
    std::string nickname;
    Avatar avatar;
    PartParameter lastPlayedPart;
    bool isBeginner = false;
    bool favorite = false;

    /** Required, in order: "userId", "nickname", "avatar", "lastPlayedPart", "isBeginner"; the first
     *  missing one ends the reading. Then optional "idProvider", "favorite". */
    bool load(cereal::JSONInputArchive& archive);
};

struct RoomPropertyV1 {
    std::string roomId;
    std::string name;
    std::string description;
    /** Read, not used. */
    std::string roomPurpose;
    std::string roomPublishType;
    std::string roomStatus;
    bool needPasswd = false;
    bool isTestRoom = false;
    std::vector<std::string> tags;
    std::vector<std::string> customTags;
    RoomUserV1 ownerUser;
    std::vector<RoomUserV1> members;
    std::int64_t maxMemberCount = 0;
    std::int64_t onlineDurationSecs = 0;
    std::int64_t onlinedAt = 0;
    std::string roomLifecycle;

    /** The required members in order up to the first missing or mistyped one (the rest keep their
     *  defaults), then the optional "onlinedAt", "onlineDurationSecs", "roomLifecycle". */
    bool load(cereal::JSONInputArchive& archive);
};

struct RoomCatalogV1 {
    std::vector<RoomPropertyV1> rooms;
    /** Read, not used further. */
    std::string nextToken;

    /** False when "rooms" is missing or no array, or an element is no object; the rooms read so far
     *  stay. */
    bool load(cereal::JSONInputArchive& archive);
    /** The rooms as the system's records, in list order, stamped with the time of the conversion. */
    std::unique_ptr<RoomCatalog> roomCatalogV2() const;
};

}  // namespace VELTRANO
