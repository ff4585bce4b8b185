#pragma once

// Plain records of the room client: rooms, members, peer connection outcomes and messages. They are the
// payloads of room events and the arguments of the room client's commands. Every record is a value type
// that owns its members; nothing in them points into the room client.

#include <netc.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace VELTRANO {

/** Recording state of a member. */
enum class REC_STATE : int32_t {
    unknown = 0,  // the service did not say
    recording = 1,
    notRecording = 2,
};

/** One tag of a room; a tag read from the service fills exactly one of the two. */
struct roomTag {
    std::string presetTag;  // from the service's tag vocabulary ("tags")
    std::string customTag;  // a free tag ("customTags")

    bool operator==(const roomTag&) const = default;
};

/** One room. */
struct roomInfo {
    std::string roomId;
    std::optional<std::string> password;  // never read from the service; set by setRoomAttribute callers
    std::string name;
    std::string roomPublishType;  // as the service spells it, e.g. "public"
    std::string description;
    std::vector<roomTag> tags;
    std::string ownerUserId;
    bool isLinkRoom = false;            // the service's room purpose is "link"
    std::optional<int32_t> roomStatus;  // 1 online, 0 any other status; absent until set
    bool hasAttributes = false;         // the record carries the room's full attribute set
    int32_t onlineRemainingSecs = -1;   // -1: unknown
    uint32_t maxMemberCount = 0;        // 0: unknown
    uint32_t onlineDurationSecs = 0;    // 0: unknown
};

/** One member of a room. */
struct roomMemberInfo {
    std::string roomId;
    std::string clientId;  // one running client of an account
    std::string userId;    // the account
    std::string nickname;
    std::string optionalText;  // the free text the member gave at entry
    bool isTemporary = false;  // entered with the entry type "temporary" (time-limited)
    REC_STATE recordingState = REC_STATE::unknown;

    /** Equal when everything but `optionalText` is equal: the restore comparison ignores that text. */
    bool operator==(const roomMemberInfo& other) const {
        return roomId == other.roomId && clientId == other.clientId && userId == other.userId &&
               nickname == other.nickname && isTemporary == other.isTemporary &&
               recordingState == other.recordingState;
    }
};

/** One established network path to a partner: the local end to bind and the partner's end. */
struct endpointPair {
    netc_endpoint src;
    netc_endpoint dst;
};

/** Outcome of a peer connection set-up with one member. */
struct remoteConnectionInfo {
    std::vector<endpointPair> endpoints;  // empty unless the set-up succeeded
    std::string remoteClientId;
    std::string ticketId;     // the connection ticket the service issued for this pair
    std::string roomId;       // the room of the ticket
    std::string requestType;  // the ticket's connection request type ("sound" for audio)
};

/** A chat line of a room; also the argument of sendChatMessage. */
struct roomChatMessage {
    std::string roomId;
    std::string clientId;  // the sender
    std::string message;
};

/** A member's recording state; also the argument of setRecState. */
struct roomRecStateInfo {
    std::string roomId;
    REC_STATE state = REC_STATE::unknown;
    std::string clientId;
};

/** A message between two clients of one room. */
struct roomUserMessage {
    std::string roomId;
    std::string clientId;  // the destination when sending, the sender when received
    std::string label;     // what the message is; the engine's signalling uses "signaling"
    std::string message;
};

/** Why the own client is out of a room. */
struct leaveReason {
    /** Codes of `code`. */
    static constexpr int32_t kRemovedByService = 1000;
    static constexpr int32_t kConnectionLost = 1001;
    static constexpr int32_t kOwnRequest = 1003;

    std::string roomId;
    int32_t code = 0;
    std::string message;
};

}  // namespace VELTRANO
