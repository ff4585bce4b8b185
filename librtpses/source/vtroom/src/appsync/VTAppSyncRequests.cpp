#include "VTAppSyncRequests.h"

#include "AppSyncDocuments.h"
#include "AppSyncReaders.h"
#include "AppSyncResultCodes.h"
#include "LogMask.h"

#include <vtinternallog.h>

#include <picojson.h>

#include <map>

namespace VELTRANO::AppSync {

namespace {

int32_t readOrUnreadable(bool read) {
    return read ? kResultOk : kResultUnreadable;
}

}  // namespace

int32_t RoomInfoQuery::request(const RequestArg& arg, roomInfo& room) {
    RequestPayload payload(getRoomQuery_GQ, getRoomVariables_JSON);
    payload.insertVariable("roomId", arg.roomId);
    ResponseParam response;
    const int32_t code = do_request(payload, response);
    if (code != kResultOk) {
        return code;
    }
    return readOrUnreadable(getRoomInfoFromJson("data.getRoom", response.body, room));
}

int32_t RoomMemberInfoQuery::makeQueryAndRequest(const RequestArg& arg, ResponseParam& response) {
    RequestPayload payload(getRoomQuery_GQ, getRoomVariables_JSON);
    payload.insertVariable("roomId", arg.roomId);
    return do_request(payload, response);
}

int32_t RoomMemberInfoQuery::request(const RequestArg& arg, roomMemberInfo& member) {
    ResponseParam response;
    const int32_t code = makeQueryAndRequest(arg, response);
    if (code != kResultOk) {
        return code;
    }
    std::vector<roomMemberInfo> members;
    if (!getAllMembersInfoFromJson("data.getRoom", response.body, members)) {
        return kResultUnreadable;
    }
    const roomMemberInfo* match = nullptr;
    for (const roomMemberInfo& candidate : members) {
        if (candidate.clientId == arg.clientId) {
            match = &candidate;
        }
    }
    if (match == nullptr) {
        return kResultUnreadable;
    }
    member = *match;
    return kResultOk;
}

int32_t RoomMemberInfoQuery::requestAllMembers(const RequestArg& arg, std::vector<roomMemberInfo>& members) {
    ResponseParam response;
    const int32_t code = makeQueryAndRequest(arg, response);
    if (code != kResultOk) {
        return code;
    }
    return readOrUnreadable(getAllMembersInfoFromJson("data.getRoom", response.body, members));
}

int32_t CreateRoomRequest::request(const RequestArg& arg, roomInfo& room) {
    RequestPayload payload(createRoomQuery_GQ, createRoomVariales_JSON);
    payload.insertVariable("name", arg.name);
    payload.insertVariable("password", arg.password);
    payload.insertVariable("autoOffline", arg.autoOffline);
    payload.insertVariable("maxMemberCount", arg.maxMemberCount);
    payload.insertVariable("onlineDurationSecs", arg.onlineDurationSecs);
    payload.insertVariable("roomPublishType", "public");
    payload.insertVariable("tags", std::vector<std::string>());
    payload.insertVariable("customTags", std::vector<std::string>());
    payload.insertVariable("canRecord", true);
    payload.insertVariable("chatMode", "anyone");
    // "description" keeps the template's null: the schema types it as a String, so a boolean there would
    // make the service refuse every new room.
    ResponseParam response;
    const int32_t code = do_request(payload, response);
    if (code != kResultOk) {
        return code;
    }
    const bool read = getRoomInfoFromJson("data.createRoom", response.body, room);
    room.isLinkRoom = false;
    return readOrUnreadable(read);
}

int32_t CreateLinkRoomMutation::request(const RequestArg& arg, roomInfo& room) {
    RequestPayload payload(createLinkRoomQuery_GQ, createLinkRoomVariables_JSON);
    payload.insertVariable("destinationRoomIds", std::vector<std::string>{arg.ownRoomId, arg.invitedRoomId});
    ResponseParam response;
    const int32_t code = do_request(payload, response);
    if (code != kResultOk) {
        return code;
    }
    const bool read = getRoomInfoFromJson("data.createLinkRoom", response.body, room);
    room.isLinkRoom = true;
    return readOrUnreadable(read);
}

int32_t DeleteRoomMutation::request(const RequestArg& arg, Response&) {
    RequestPayload payload(deleteRoomQuery_GQ, deleteRoomVariales_JSON);
    payload.insertVariable("roomId", arg.roomId);
    ResponseParam response;
    return do_request(payload, response);
}

int32_t UpdateRoomStateMutation::request(const RequestArg& arg, Response&) {
    RequestPayload payload(updateRoomQuery_GQ, updateRoomStatusVariables_JSON);
    payload.insertVariable("roomId", arg.roomId);
    payload.insertVariable("roomStatus", arg.online ? "online" : "offline");
    ResponseParam response;
    const int32_t code = do_request(payload, response);
    if (code != kResultOk) {
        return code;
    }
    roomInfo scratch;
    return readOrUnreadable(getRoomInfoFromJson("data.updateRoom", response.body, scratch));
}

int32_t UpdateRoomAttrMutation::request(const RequestArg& arg, roomInfo& room) {
    RequestPayload payload(updateRoomQuery_GQ, arg.password.has_value()
                                                   ? updateRoomAttributeVariablesWPassword_JSON
                                                   : updateRoomAttributeVariables_JSON);
    payload.insertVariable("roomId", arg.roomId);
    payload.insertVariable("name", arg.name);
    payload.insertVariable("roomPublishType", arg.roomPublishType);
    payload.insertVariable("description", arg.description);
    std::vector<std::string> preset_tags;
    std::vector<std::string> custom_tags;
    for (const roomTag& tag : arg.tags) {
        if (!tag.presetTag.empty()) {
            preset_tags.push_back(tag.presetTag);
        } else {
            custom_tags.push_back(tag.customTag);
        }
    }
    payload.insertVariable("tags", preset_tags);
    payload.insertVariable("customTags", custom_tags);
    payload.insertVariable("maxMemberCount", arg.maxMemberCount);
    payload.insertVariable("onlineDurationSecs", arg.onlineDurationSecs);
    if (arg.password.has_value()) {
        payload.insertVariable("password", *arg.password);
    }
    ResponseParam response;
    const int32_t code = do_request(payload, response);
    if (code != kResultOk) {
        return code;
    }
    return readOrUnreadable(getRoomInfoFromJson("data.updateRoom", response.body, room));
}

int32_t EnterRoomMutation::request(const RequestArg& arg, Response& result) {
    RequestPayload payload(enterRoomQuery_GQ, enterRoomVariales_JSON);
    payload.insertVariable("clientId", arg.clientId);
    payload.insertVariable("optionalText", arg.optionalText);
    payload.insertVariable("roomId", arg.roomId);
    payload.insertVariable("password", arg.password);
    payload.insertVariable("roomEnterType", arg.isTemporary ? "temporary" : "normal");
    ResponseParam response;
    const int32_t code = do_request(payload, response);
    if (code != kResultOk) {
        return code;
    }
    const bool room_read = getRoomInfoFromJson("data.enterRoom", response.body, result.room);
    const bool members_read = getAllMembersInfoFromJson("data.enterRoom", response.body, result.members);
    if (room_read && members_read) {
        return kResultOk;
    }
    addILog("enterRoom Mutation not reilable",
            std::map<std::string, std::string>{{"response", maskSecretsInJson(response.body)}},
            IVTInternalLog::HTTP, IVTInternalLog::DEBUG);
    return kResultUnreadable;
}

int32_t LeaveRoomMutation::request(const RequestArg& arg, roomInfo& room) {
    RequestPayload payload(leaveRoomQuery_GQ, leaveRoomVariales_JSON);
    payload.insertVariable("clientId", arg.clientId);
    payload.insertVariable("roomId", arg.roomId);
    ResponseParam response;
    const int32_t code = do_request(payload, response);
    if (code != kResultOk) {
        return code;
    }
    return readOrUnreadable(getRoomInfoFromJson("data.leaveRoom", response.body, room));
}

namespace {

// Sends a payload whose answer carries nothing, and checks that marker at data.<field>.
int32_t requestVoid(VTAppSyncRequest& request, const RequestPayload& payload, const std::string& field) {
    ResponseParam response;
    const int32_t code = request.do_request(payload, response);
    if (code != kResultOk) {
        return code;
    }
    return readOrUnreadable(checkVoidResponse("data." + field, response.body));
}

RequestPayload ticketPayload(const std::string& document, const std::string& variables,
                             const ConnectionTicketArg& arg) {
    RequestPayload payload(document, variables);
    payload.insertVariable("clientId", arg.clientId);
    payload.insertVariable("roomId", arg.roomId);
    payload.insertVariable("connectionTicketId", arg.connectionTicketId);
    return payload;
}

}  // namespace

int32_t ChatMessageMutation::request(const RequestArg& arg, Response&) {
    RequestPayload payload(sendChatQuery_GQ, sendChatVariales_JSON);
    payload.insertVariable("roomId", arg.roomId);
    payload.insertVariable("message", arg.message);
    payload.insertVariable("clientId", arg.clientId);
    payload.insertVariable("destination", "inside");
    return requestVoid(*this, payload, "sendChat");
}

int32_t KeepAliveMutation::request(const RequestArg& arg, Response&) {
    RequestPayload payload(keepAliveMemberQuery_GQ, keepAliveMemberVariales_JSON);
    payload.insertVariable("roomId", arg.roomId);
    payload.insertVariable("clientId", arg.clientId);
    return requestVoid(*this, payload, "updateKeepAlive");
}

int32_t RecStateMutation::request(const RequestArg& arg, Response&) {
    const bool start = arg.recState == REC_STATE::recording;
    if (!start && arg.recState != REC_STATE::notRecording) {
        return kResultBodyNotMade;
    }
    RequestPayload payload(start ? startRecordingQuery_GQ : stopRecordingQuery_GQ,
                           updateRecordingVariables_JSON);
    payload.insertVariable("roomId", arg.roomId);
    payload.insertVariable("clientId", arg.clientId);
    return requestVoid(*this, payload, start ? "startRecording" : "stopRecording");
}

int32_t UserMessageMutation::request(const RequestArg& arg, Response&) {
    picojson::object message;
    message["label"] = picojson::value(arg.label);
    message["message"] = picojson::value(arg.message);
    RequestPayload payload(sendClientInfoQuery_GQ, sendClientInfoVariables_JSON);
    payload.insertVariable("roomId", arg.roomId);
    payload.insertVariable("clientId", arg.clientId);
    payload.insertVariable("destinationClientId", arg.destinationClientId);
    payload.insertVariable("message", picojson::value(message).serialize());
    return requestVoid(*this, payload, "sendClientInfo");
}

int32_t EjectMemberMutation::request(const RequestArg& arg, Response&) {
    RequestPayload payload(forceLeaveQuery_GQ, forceLeaveVariables_JSON);
    payload.insertVariable("roomId", arg.roomId);
    payload.insertVariable("clientId", arg.clientId);
    return requestVoid(*this, payload, "forceLeaveRoom");
}

int32_t ConnectionCompletedMutation::request(const RequestArg& arg, Response&) {
    return requestVoid(
        *this, ticketPayload(createConnectionCompleteQuery_GQ, createConnectionCompleteVariables_JSON, arg),
        "createConnectionComplete");
}

int32_t ConnectionFailedMutation::request(const RequestArg& arg, Response&) {
    return requestVoid(
        *this, ticketPayload(failedConnectionTicketQuery_GQ, failedConnectionTicketVariables_JSON, arg),
        "failedConnectionTicket");
}

int32_t CancelConnectionMutation::request(const RequestArg& arg, Response&) {
    return requestVoid(
        *this, ticketPayload(cancelConnectionCompleteQuery_GQ, cancelConnectionCompleteVariables_JSON, arg),
        "cancelConnectionComplete");
}

int32_t RequestConnectionMutation::request(const RequestArg& arg, roomInfo&) {
    RequestPayload payload(reconnectionTicketQuery_GQ, reconnectionTicketVariables_JSON);
    payload.insertVariable("partnerClientId", arg.partnerClientId);
    payload.insertVariable("clientId", arg.clientId);
    payload.insertVariable("roomId", arg.roomId);
    payload.insertVariable("connectionRequestType", arg.connectionRequestType);
    return requestVoid(*this, payload, "reconnectionTicket");
}

}  // namespace VELTRANO::AppSync
