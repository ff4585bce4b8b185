#pragma once

// The typed requests of the room service: one class per operation the room client uses. Each takes a
// plain argument record, fills its operation's variables template, sends the body through do_request
// and reads the answer into the room records, or only checks it. Made per call; `request` blocks the
// calling thread for the exchange (and a token refresh) and returns 0 or a code of AppSyncResultCodes.h.
// Nothing is read from an answer whose code is not 0; a failed reading gives -1983 and leaves what was
// read in the caller's record.

#include "VTAppSyncRequest.h"

#include <VTRoomRecords.h>

#include <optional>
#include <string>
#include <vector>

namespace VELTRANO::AppSync {

/** Mutations that fill no room record answer into this. */
struct VoidResponse {};

class RoomInfoQuery final : public VTAppSyncRequest {
public:
    using VTAppSyncRequest::VTAppSyncRequest;
    struct RequestArg {
        std::string roomId;
    };
    int32_t request(const RequestArg& arg, roomInfo& room);
};

class RoomMemberInfoQuery final : public VTAppSyncRequest {
public:
    using VTAppSyncRequest::VTAppSyncRequest;
    struct RequestArg {
        std::string roomId;
        std::string clientId;
    };
    /** The member whose client id is arg.clientId (the last one when several match); -1983 and `member`
     *  untouched when none does. */
    int32_t request(const RequestArg& arg, roomMemberInfo& member);
    int32_t requestAllMembers(const RequestArg& arg, std::vector<roomMemberInfo>& members);

private:
    int32_t makeQueryAndRequest(const RequestArg& arg, ResponseParam& response);
};

class CreateRoomRequest final : public VTAppSyncRequest {
public:
    using VTAppSyncRequest::VTAppSyncRequest;
    struct RequestArg {
        std::string name;
        std::string password;
        bool autoOffline = false;
        int32_t maxMemberCount = 0;
        int32_t onlineDurationSecs = 0;
    };
    using Response = VoidResponse;
    int32_t request(const RequestArg& arg, roomInfo& room);
};

class CreateLinkRoomMutation final : public VTAppSyncRequest {
public:
    using VTAppSyncRequest::VTAppSyncRequest;
    struct RequestArg {
        std::string ownRoomId;
        std::string invitedRoomId;
    };
    using Response = VoidResponse;
    int32_t request(const RequestArg& arg, roomInfo& room);
};

class DeleteRoomMutation final : public VTAppSyncRequest {
public:
    using VTAppSyncRequest::VTAppSyncRequest;
    struct RequestArg {
        std::string roomId;
    };
    using Response = VoidResponse;
    /** Any HTTP 200 answer without errors succeeds, whatever its data. */
    int32_t request(const RequestArg& arg, Response& response);
};

class UpdateRoomStateMutation final : public VTAppSyncRequest {
public:
    using VTAppSyncRequest::VTAppSyncRequest;
    struct RequestArg {
        std::string roomId;
        bool online = false;
    };
    using Response = VoidResponse;
    int32_t request(const RequestArg& arg, Response& response);
};

class UpdateRoomAttrMutation final : public VTAppSyncRequest {
public:
    using VTAppSyncRequest::VTAppSyncRequest;
    struct RequestArg {
        std::string roomId;
        std::optional<std::string> password;  // sent only when present
        std::string name;
        std::string roomPublishType;
        std::string description;
        std::vector<roomTag> tags;  // a tag with a preset tag goes to "tags", any other to "customTags"
        int32_t maxMemberCount = 0;
        int32_t onlineDurationSecs = 0;
    };
    using Response = VoidResponse;
    int32_t request(const RequestArg& arg, roomInfo& room);
};

class EnterRoomMutation final : public VTAppSyncRequest {
public:
    using VTAppSyncRequest::VTAppSyncRequest;
    struct RequestArg {
        std::string clientId;
        std::string roomId;
        std::string password;
        std::string optionalText;
        bool isTemporary = false;
    };
    struct Response {
        roomInfo room;
        std::vector<roomMemberInfo> members;
    };
    int32_t request(const RequestArg& arg, Response& response);
};

class LeaveRoomMutation final : public VTAppSyncRequest {
public:
    using VTAppSyncRequest::VTAppSyncRequest;
    struct RequestArg {
        std::string clientId;
        std::string roomId;
    };
    using Response = VoidResponse;
    int32_t request(const RequestArg& arg, roomInfo& room);
};

class ChatMessageMutation final : public VTAppSyncRequest {
public:
    using VTAppSyncRequest::VTAppSyncRequest;
    struct RequestArg {
        std::string clientId;
        std::string roomId;
        std::string message;
    };
    using Response = VoidResponse;
    int32_t request(const RequestArg& arg, Response& response);
};

class KeepAliveMutation final : public VTAppSyncRequest {
public:
    using VTAppSyncRequest::VTAppSyncRequest;
    struct RequestArg {
        std::string clientId;
        std::string roomId;
    };
    using Response = VoidResponse;
    int32_t request(const RequestArg& arg, Response& response);
};

class RecStateMutation final : public VTAppSyncRequest {
public:
    using VTAppSyncRequest::VTAppSyncRequest;
    struct RequestArg {
        std::string clientId;
        std::string roomId;
        REC_STATE recState = REC_STATE::unknown;
    };
    using Response = VoidResponse;
    /** -1997 without sending for a state other than recording and notRecording. */
    int32_t request(const RequestArg& arg, Response& response);
};

class UserMessageMutation final : public VTAppSyncRequest {
public:
    using VTAppSyncRequest::VTAppSyncRequest;
    struct RequestArg {
        std::string clientId;
        std::string roomId;
        std::string destinationClientId;
        std::string label;
        std::string message;
    };
    using Response = VoidResponse;
    /** Sends as "message" the compact JSON {"label":...,"message":...}. */
    int32_t request(const RequestArg& arg, Response& response);
};

class EjectMemberMutation final : public VTAppSyncRequest {
public:
    using VTAppSyncRequest::VTAppSyncRequest;
    struct RequestArg {
        std::string roomId;
        std::string clientId;  // the member to remove
    };
    using Response = VoidResponse;
    int32_t request(const RequestArg& arg, Response& response);
};

/** Argument of the three connection-ticket outcomes. */
struct ConnectionTicketArg {
    std::string clientId;
    std::string roomId;
    std::string connectionTicketId;
};

class ConnectionCompletedMutation final : public VTAppSyncRequest {
public:
    using VTAppSyncRequest::VTAppSyncRequest;
    using RequestArg = ConnectionTicketArg;
    using Response = VoidResponse;
    int32_t request(const RequestArg& arg, Response& response);
};

class ConnectionFailedMutation final : public VTAppSyncRequest {
public:
    using VTAppSyncRequest::VTAppSyncRequest;
    using RequestArg = ConnectionTicketArg;
    using Response = VoidResponse;
    int32_t request(const RequestArg& arg, Response& response);
};

class CancelConnectionMutation final : public VTAppSyncRequest {
public:
    using VTAppSyncRequest::VTAppSyncRequest;
    using RequestArg = ConnectionTicketArg;
    using Response = VoidResponse;
    int32_t request(const RequestArg& arg, Response& response);
};

class RequestConnectionMutation final : public VTAppSyncRequest {
public:
    using VTAppSyncRequest::VTAppSyncRequest;
    struct RequestArg {
        std::string clientId;
        std::string roomId;
        std::string partnerClientId;
        std::string connectionRequestType;
    };
    using Response = VoidResponse;
    /** `room` is not touched. */
    int32_t request(const RequestArg& arg, roomInfo& room);
};

}  // namespace VELTRANO::AppSync
