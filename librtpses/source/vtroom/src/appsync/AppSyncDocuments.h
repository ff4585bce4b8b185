#pragma once

// The GraphQL documents of the room service and their variables templates. They are part of the
// service protocol: sent byte for byte as stored here, framing (leading and trailing line feeds and
// blanks) included. A template names every variable of its operation with its default value.

#include <string>

namespace VELTRANO::AppSync {

extern const std::string getRoomQuery_GQ;
extern const std::string createRoomQuery_GQ;
extern const std::string createLinkRoomQuery_GQ;
extern const std::string deleteRoomQuery_GQ;
extern const std::string updateRoomQuery_GQ;
extern const std::string enterRoomQuery_GQ;
extern const std::string leaveRoomQuery_GQ;
extern const std::string sendChatQuery_GQ;
extern const std::string keepAliveMemberQuery_GQ;
extern const std::string startRecordingQuery_GQ;
extern const std::string stopRecordingQuery_GQ;
extern const std::string sendClientInfoQuery_GQ;
extern const std::string forceLeaveQuery_GQ;
extern const std::string createConnectionCompleteQuery_GQ;
extern const std::string failedConnectionTicketQuery_GQ;
extern const std::string cancelConnectionCompleteQuery_GQ;
extern const std::string reconnectionTicketQuery_GQ;
extern const std::string clientNotificationQuery_GQ;
extern const std::string roomNotificationQuery_GQ;
extern const std::string getRoomVariables_JSON;
extern const std::string createRoomVariales_JSON;
extern const std::string createLinkRoomVariables_JSON;
extern const std::string deleteRoomVariales_JSON;
extern const std::string updateRoomStatusVariables_JSON;
extern const std::string updateRoomNameVariables_JSON;
extern const std::string updateRoomAttributeVariables_JSON;
extern const std::string updateRoomAttributeVariablesWPassword_JSON;
extern const std::string enterRoomVariales_JSON;
extern const std::string leaveRoomVariales_JSON;
extern const std::string keepAliveMemberVariales_JSON;   // the same text as leaveRoomVariales_JSON
extern const std::string updateRecordingVariables_JSON;  // the same text as leaveRoomVariales_JSON
extern const std::string forceLeaveVariables_JSON;       // the same text as leaveRoomVariales_JSON
extern const std::string sendChatVariales_JSON;
extern const std::string sendClientInfoVariables_JSON;
extern const std::string createConnectionCompleteVariables_JSON;
extern const std::string
    failedConnectionTicketVariables_JSON;  // the same text as createConnectionCompleteVariables_JSON
extern const std::string
    cancelConnectionCompleteVariables_JSON;  // the same text as createConnectionCompleteVariables_JSON
extern const std::string reconnectionTicketVariables_JSON;
extern const std::string clientNotificationVariables_JSON;
extern const std::string roomNotificationVariables_JSON;

}  // namespace VELTRANO::AppSync
