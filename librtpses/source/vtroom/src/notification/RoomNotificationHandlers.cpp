#include "SubscriptionHandlers.h"

#include "Notification_internal.h"

#include <AppSyncJson.h>
#include <vtinternallog.h>

#include <exception>

namespace VELTRANO {

using notification_detail::Notification;
using notification_detail::requireBool;
using notification_detail::requireString;

namespace {

void debugLog(const char* message) {
    addILog(message, IVTInternalLog::ROOM, IVTInternalLog::DEBUG);
}

bool isRoomNotification(const Notification& notification, const char* type) {
    return notification.target == "room" && notification.type == type;
}

SubscriptionHandleResult roomEvent(RoomEventKind kind) {
    SubscriptionHandleResult result;
    result.type = SubscriptionHandleResult::ROOM_EVENT;
    result.event.kind = kind;
    return result;
}

// The three required member texts that "enterUser" and "leaveUser" share.
void readMember(const Notification& notification, roomMemberInfo& member) {
    member.roomId = notification.roomId;
    member.clientId = requireString(notification.payload, "clientId");
    member.userId = requireString(notification.payload, "userId");
    member.nickname = requireString(notification.payload, "nickname");
}

}  // namespace

bool enterUserHandler(const std::string& notificationText, std::shared_ptr<VTRoomDataSource> /*dataSource*/,
                      const std::string& /*ownClientId*/, const std::vector<std::string>& /*roomIds*/,
                      std::vector<SubscriptionHandleResult>& results) {
    const Notification notification(notificationText);
    if (!isRoomNotification(notification, "enterUser")) {
        return false;
    }
    try {
        SubscriptionHandleResult result = roomEvent(RoomEventKind::memberEntered);
        roomMemberInfo& member = result.event.memberInfo;
        readMember(notification, member);
        if (member.clientId == notification.clientId) {
            return true;  // this client's own entry
        }
        const auto optionalText = notification.payload.find("optionalText");
        if (optionalText != notification.payload.end() && optionalText->second.is<std::string>()) {
            member.optionalText = optionalText->second.get<std::string>();
        }
        member.isTemporary = member.userId.empty();
        member.recordingState = REC_STATE::unknown;
        results.push_back(result);
        return true;
    } catch (const std::exception&) {
        debugLog("enterUserHandler exception");
        return false;
    }
}

bool leaveUserHandler(const std::string& notificationText, std::shared_ptr<VTRoomDataSource> /*dataSource*/,
                      const std::string& /*ownClientId*/, const std::vector<std::string>& /*roomIds*/,
                      std::vector<SubscriptionHandleResult>& results) {
    const Notification notification(notificationText);
    if (!isRoomNotification(notification, "leaveUser")) {
        return false;
    }
    try {
        SubscriptionHandleResult left = roomEvent(RoomEventKind::memberLeft);
        readMember(notification, left.event.memberInfo);
        left.event.memberInfo.isTemporary = left.event.memberInfo.userId.empty();
        results.push_back(left);

        SubscriptionHandleResult cancel;
        cancel.type = SubscriptionHandleResult::P2P_CANCEL;
        cancel.p2pParam.remoteClientId = left.event.memberInfo.clientId;
        cancel.p2pParam.roomId = notification.roomId;
        results.push_back(cancel);
        return true;
    } catch (const std::exception&) {
        debugLog("leaveUserHanlder parse exception");
        return false;
    }
}

bool chatMessageHandler(const std::string& notificationText, std::shared_ptr<VTRoomDataSource> /*dataSource*/,
                        const std::string& /*ownClientId*/, const std::vector<std::string>& /*roomIds*/,
                        std::vector<SubscriptionHandleResult>& results) {
    const Notification notification(notificationText);
    if (!isRoomNotification(notification, "chat")) {
        return false;
    }
    try {
        SubscriptionHandleResult result = roomEvent(RoomEventKind::chatReceived);
        result.event.chatMessage.clientId = requireString(notification.payload, "clientId");
        result.event.chatMessage.message = requireString(notification.payload, "message");
        result.event.chatMessage.roomId = notification.roomId;
        results.push_back(result);
        return true;
    } catch (const std::exception&) {
        debugLog("chatMessageHanlder parse exception");
        return false;
    }
}

bool clientMessageHandler(const std::string& notificationText,
                          std::shared_ptr<VTRoomDataSource> /*dataSource*/,
                          const std::string& /*ownClientId*/, const std::vector<std::string>& /*roomIds*/,
                          std::vector<SubscriptionHandleResult>& results) {
    const Notification notification(notificationText);
    if (!isRoomNotification(notification, "client")) {
        return false;
    }
    try {
        SubscriptionHandleResult result = roomEvent(RoomEventKind::userMessageReceived);
        result.event.userMessage.clientId = requireString(notification.payload, "fromClientId");
        // The message is itself a JSON text: {"label":L,"message":M}.
        const std::string& inner = requireString(notification.payload, "message");
        picojson::value parsed;
        if (!picojson::parse(parsed, inner).empty() || !parsed.is<picojson::object>()) {
            debugLog("clientMessageHanlder parse exception");
            return false;
        }
        result.event.userMessage.label = requireString(parsed.get<picojson::object>(), "label");
        result.event.userMessage.message = requireString(parsed.get<picojson::object>(), "message");
        result.event.userMessage.roomId = notification.roomId;
        results.push_back(result);
        return true;
    } catch (const std::exception&) {
        debugLog("clientMessageHanlder parse exception");
        return false;
    }
}

bool recordingHandler(const std::string& notificationText, std::shared_ptr<VTRoomDataSource> /*dataSource*/,
                      const std::string& /*ownClientId*/, const std::vector<std::string>& /*roomIds*/,
                      std::vector<SubscriptionHandleResult>& results) {
    const Notification notification(notificationText);
    if (!isRoomNotification(notification, "recording")) {
        return false;
    }
    try {
        SubscriptionHandleResult result = roomEvent(RoomEventKind::recStateChanged);
        result.event.recState.clientId = requireString(notification.payload, "clientId");
        result.event.recState.roomId = notification.roomId;
        result.event.recState.state =
            requireBool(notification.payload, "isRecording") ? REC_STATE::recording : REC_STATE::notRecording;
        results.push_back(result);
        return true;
    } catch (const std::exception&) {
        debugLog("recordingHandler parse exception");
        return false;
    }
}

bool updateRoomInfoHandler(const std::string& notificationText,
                           std::shared_ptr<VTRoomDataSource> /*dataSource*/,
                           const std::string& /*ownClientId*/, const std::vector<std::string>& roomIds,
                           std::vector<SubscriptionHandleResult>& results) {
    const Notification notification(notificationText);
    if (!isRoomNotification(notification, "updateRoom")) {
        return false;
    }
    // Every member is optional: a read that fails leaves its field as a fresh record has it.
    const std::string& json = notification.payloadText;
    SubscriptionHandleResult result = roomEvent(RoomEventKind::roomInfoChanged);
    roomInfo& room = result.event.room;
    room.roomId = notification.roomId;
    (void)AppSync::getValueFromJson(json, "name", room.name);
    std::string status;
    if (AppSync::getValueFromJson(json, "roomStatus", status)) {
        room.roomStatus = status == "online" ? 1 : 0;
    }
    double maxMembers = 0;
    if (AppSync::getValueFromJson(json, "maxMemberCount", maxMembers) && maxMembers > 0 &&
        maxMembers < 4294967295.0) {
        room.maxMemberCount = static_cast<uint32_t>(maxMembers);
    }
    (void)AppSync::getValueFromJson(json, "roomPublishType", room.roomPublishType);

    bool isMatched = false;
    if (!notification.roomId.empty() && roomIds.size() == 2) {
        if (notification.roomId == roomIds[0]) {
            isMatched = true;
        } else if (notification.roomId == roomIds[1]) {
            isMatched = true;
            room.isLinkRoom = true;
        }
    }
    const bool hasDescription = AppSync::getValueFromJson(json, "description", room.description);
    std::vector<std::string> customTags;
    std::vector<std::string> tags;
    const bool hasCustomTags = AppSync::getValueFromJson(json, "customTags", customTags);
    const bool hasTags = AppSync::getValueFromJson(json, "tags", tags);
    for (const std::string& tag : customTags) {
        room.tags.push_back(roomTag{std::string(), tag});
    }
    for (const std::string& tag : tags) {
        room.tags.push_back(roomTag{tag, std::string()});
    }
    room.hasAttributes = isMatched && hasDescription && hasCustomTags && hasTags;
    results.push_back(result);
    return true;
}

}  // namespace VELTRANO
