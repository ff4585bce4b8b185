#pragma once

#include "VTRoomRecords.h"

#include <cstdint>
#include <functional>
#include <string>

namespace VELTRANO {

/** What a room event reports; the values are fixed (receivers compare them as numbers too). */
enum class RoomEventKind : int32_t {
    roomCreated = 0,           // createRoom; payload `room`
    roomStateSet = 1,          // setRoomState; no payload
    roomEntered = 2,           // enterRoom; payload `room` (on success)
    memberEntered = 3,         // payload `memberInfo`
    peerConnectionResult = 4,  // payload `connectionInfo` (`endpoints` only on success)
    memberLeft = 5,            // payload `memberInfo`
    chatReceived = 6,          // payload `chatMessage`
    recStateChanged = 7,       // payload `recState`
    userMessageReceived = 8,   // payload `userMessage`, its `clientId` is the sender
    leftRoom = 9,              // the own client is out of a room; payload `leave`
    roomInfoChanged = 10,      // payload `room`: the attributes the notification carries
    linkInvitation = 11,       // payload `room`: the link room, `description` = inviting room id
    roomDestroyed = 12,        // payload `destroyedRoomId`
    serviceConnected = 13,     // no payload
    serviceDisconnected = 14,  // the service connection ended unasked; no payload
    serviceError = 15,         // no payload
};

/** Room results carried in `RoomEventObject::result`. */
namespace RoomResult {
constexpr int32_t kSuccess = 0;
constexpr int32_t kPeerConnectionFailed = -1;
constexpr int32_t kRoomFull = -2992;
constexpr int32_t kOwnRoomLimit = -2993;
constexpr int32_t kNoSuchRoom = -2994;
constexpr int32_t kResult2995 = -2995;  // a room operation's outcome the service gives no name
constexpr int32_t kAlreadyEntered = -2996;
constexpr int32_t kBlocked = -2997;
constexpr int32_t kWrongPassword = -2998;
constexpr int32_t kResult2999 = -2999;  // a room operation's outcome the service gives no name
constexpr int32_t kFailed = -3000;
}  // namespace RoomResult

/**
 * The record every room-event receiver gets. An emitter fills `kind`, `result` and only the payload
 * slot its kind names; every other slot keeps its fresh value. Copies are deep.
 */
struct RoomEventObject {
    void* owner = nullptr;  // set by delivery to the owner the receiver was registered with
    RoomEventKind kind = RoomEventKind::roomCreated;
    int32_t result = RoomResult::kSuccess;
    roomMemberInfo memberInfo;
    remoteConnectionInfo connectionInfo;
    roomChatMessage chatMessage;
    roomRecStateInfo recState;
    roomUserMessage userMessage;
    leaveReason leave;
    roomInfo room;
    std::string destroyedRoomId;
};

/**
 * A room-event receiver. The room client only accepts one that holds a plain function of exactly
 * `RoomEventReceiverFunction` type, since it removes receivers by comparing function addresses; the
 * receiver finds its own object through `RoomEventObject::owner`. Receivers run on the room client's
 * threads and must return quickly; their result is not used.
 */
using RoomEventReceiverFunction = bool (*)(RoomEventObject& event);
using RoomEventReceiver = std::function<bool(RoomEventObject&)>;

}  // namespace VELTRANO
