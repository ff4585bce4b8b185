#include "AppSyncReaders.h"

#include "AppSyncJson.h"

#include <cmath>

namespace VELTRANO::AppSync {

namespace {

// A count the service sends as a JSON number: kept (fraction cut off) only strictly between 0 and
// 4294967295, else 0 ("unknown").
uint32_t countOrZero(const std::string& body, const std::string& path) {
    double value = 0;
    if (getValueFromJson(body, path, value) && value > 0 && value < 4294967295.0) {
        return static_cast<uint32_t>(value);
    }
    return 0;
}

}  // namespace

bool getRoomInfoFromJson(const std::string& prefix, const std::string& body, roomInfo& room) {
    bool complete = getValueFromJson(body, prefix + ".about.roomId", room.roomId);
    complete = getValueFromJson(body, prefix + ".about.name", room.name) && complete;
    complete = getValueFromJson(body, prefix + ".about.ownerUserId", room.ownerUserId) && complete;
    std::string status;
    const bool has_status = getValueFromJson(body, prefix + ".about.roomStatus", status);
    room.roomStatus = status == "online" ? 1 : 0;
    complete = has_status && complete;
    std::vector<std::string> preset_tags;
    std::vector<std::string> custom_tags;
    complete = getValueFromJson(body, prefix + ".about.tags", preset_tags) && complete;
    complete = getValueFromJson(body, prefix + ".about.customTags", custom_tags) && complete;
    for (const std::string& tag : preset_tags) {
        room.tags.push_back(roomTag{tag, std::string()});
    }
    for (const std::string& tag : custom_tags) {
        room.tags.push_back(roomTag{std::string(), tag});
    }
    if (!complete) {
        return false;
    }

    const bool has_description = getValueFromJson(body, prefix + ".about.description", room.description);
    const bool has_publish_type =
        getValueFromJson(body, prefix + ".about.roomPublishType", room.roomPublishType);
    std::string purpose;
    const bool has_purpose = getValueFromJson(body, prefix + ".about.roomPurpose", purpose);
    room.isLinkRoom = purpose == "link";

    double remaining = -1;
    getValueFromJson(body, prefix + ".onlineRemainingSecs", remaining);
    if (remaining > 2147483647.0) {
        remaining = 2147483647.0;
    } else if (!(remaining >= 0)) {
        remaining = -1;
    }
    room.onlineRemainingSecs = static_cast<int32_t>(remaining);

    room.maxMemberCount = countOrZero(body, prefix + ".joinedUser.maxMemberCount");
    room.onlineDurationSecs = countOrZero(body, prefix + ".about.onlineDurationSecs");
    room.hasAttributes = has_description && has_publish_type && has_purpose;
    return true;
}

bool getAllMembersInfoFromJson(const std::string& prefix, const std::string& body,
                               std::vector<roomMemberInfo>& members) {
    std::string room_id;
    std::vector<std::string> clients;
    const bool has_room_id = getValueFromJson(body, prefix + ".joinedUser.roomId", room_id);
    const bool has_clients = getValueFromJson(body, prefix + ".joinedUser.joinedClients", clients);
    members.clear();
    bool complete = has_room_id && has_clients;
    for (const std::string& client : clients) {
        roomMemberInfo member;
        member.roomId = room_id;
        const bool has_client_id = getValueFromJson(client, "clientId", member.clientId);
        bool recording = false;
        if (getValueFromJson(client, "isRecording", recording)) {
            member.recordingState = recording ? REC_STATE::recording : REC_STATE::notRecording;
        }
        std::string enter_type;
        const bool has_enter_type = getValueFromJson(client, "roomEnterType", enter_type);
        member.isTemporary = enter_type == "temporary";
        if (!has_enter_type || (enter_type != "normal" && enter_type != "temporary")) {
            complete = false;
        }
        if (!has_client_id) {
            complete = false;
        }
        getValueFromJson(client, "user.nickname", member.nickname);
        getValueFromJson(client, "user.userId", member.userId);
        getValueFromJson(client, "optionalText", member.optionalText);
        members.push_back(std::move(member));
    }
    return complete;
}

bool checkVoidResponse(const std::string& path, const std::string& body) {
    std::string value;
    if (getValueSerializedFromJson(body, path, value) && value == "null") {
        return true;
    }
    value.clear();
    return getValueSerializedFromJson(body, path + ".void", value) && value == "null";
}

}  // namespace VELTRANO::AppSync
