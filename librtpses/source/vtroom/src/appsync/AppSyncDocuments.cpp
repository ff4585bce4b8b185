#include "AppSyncDocuments.h"

namespace VELTRANO::AppSync {

// clang-format off
const std::string getRoomQuery_GQ =
    "query GetRoom($roomId: ID!) {\n"
    "            getRoom(roomId: $roomId) {\n"
    "                about {\n"
    "                    roomId\n"
    "                    name\n"
    "                    ownerUserId\n"
    "                    roomStatus\n"
    "                    tags\n"
    "                    customTags\n"
    "                    description\n"
    "                    autoOffline\n"
    "                    canRecord\n"
    "                    roomPublishType\n"
    "                    roomPurpose\n"
    "                    onlineDurationSecs\n"
    "                }\n"
    "                joinedUser {\n"
    "                    roomId\n"
    "                    maxMemberCount\n"
    "                    joinedClients {\n"
    "                        clientId\n"
    "                        optionalText\n"
    "                        roomEnterType\n"
    "                        isRecording\n"
    "                        user {\n"
    "                            userId\n"
    "                            nickname\n"
    "                        }\n"
    "                    }\n"
    "                }\n"
    "            }\n"
    "        }\n"
    "    ";

const std::string createRoomQuery_GQ =
    "\n"
    "        mutation CreateRoom($input: CreateRoomInput!) {\n"
    "            createRoom(input: $input) {\n"
    "                about {\n"
    "                    roomId\n"
    "                    ownerUserId\n"
    "                    name\n"
    "                    roomStatus\n"
    "                    description\n"
    "                    tags\n"
    "                    customTags\n"
    "                    canRecord\n"
    "                    autoOffline\n"
    "                    roomPurpose\n"
    "                }\n"
    "                joinedUser {\n"
    "                    maxMemberCount\n"
    "                }\n"
    "            }\n"
    "        }\n"
    "    ";

const std::string createLinkRoomQuery_GQ =
    "mutation CreateLinkRoom($input: CreateLinkRoomInput!) {\n"
    "            createLinkRoom(input: $input) {\n"
    "                about {\n"
    "                    roomId\n"
    "                    name\n"
    "                    ownerUserId\n"
    "                    roomStatus\n"
    "                    tags\n"
    "                    customTags\n"
    "                    description\n"
    "                    autoOffline\n"
    "                    canRecord\n"
    "                    roomPurpose\n"
    "                }\n"
    "                joinedUser {\n"
    "                    maxMemberCount\n"
    "                }\n"
    "            }\n"
    "        }\n"
    "    ";

const std::string deleteRoomQuery_GQ =
    "\n"
    "        mutation DeleteRoom($input: DeleteRoomInput!) {\n"
    "            deleteRoom(input: $input) {\n"
    "                about {\n"
    "                    roomId\n"
    "                    ownerUserId\n"
    "                    name\n"
    "                    roomStatus\n"
    "                    description\n"
    "                    tags\n"
    "                    customTags\n"
    "                    canRecord\n"
    "                    autoOffline\n"
    "                    roomPurpose\n"
    "                }\n"
    "                joinedUser {\n"
    "                    maxMemberCount\n"
    "                }\n"
    "            }\n"
    "        }\n"
    "    ";

const std::string updateRoomQuery_GQ =
    "mutation UpdateRoom($input: UpdateRoomInput!) {\n"
    "            updateRoom(input: $input) {\n"
    "                about {\n"
    "                    roomId\n"
    "                    ownerUserId\n"
    "                    name\n"
    "                    roomPublishType\n"
    "                    roomStatus\n"
    "                    description\n"
    "                    tags\n"
    "                    customTags\n"
    "                    canRecord\n"
    "                    chatMode\n"
    "                    autoOffline\n"
    "                    roomPurpose\n"
    "                    onlineDurationSecs\n"
    "                }\n"
    "                joinedUser {\n"
    "                    maxMemberCount\n"
    "                }\n"
    "            }\n"
    "        }\n"
    "    ";

const std::string enterRoomQuery_GQ =
    "\n"
    "        mutation EnterRoom($input: EnterRoomInput!) {\n"
    "            enterRoom(input: $input) {\n"
    "                onlineRemainingSecs\n"
    "                about {\n"
    "                    roomId\n"
    "                    ownerUserId\n"
    "                    name\n"
    "                    roomStatus\n"
    "                    description\n"
    "                    tags\n"
    "                    customTags\n"
    "                    canRecord\n"
    "                    autoOffline\n"
    "                    roomPublishType\n"
    "                    roomPurpose\n"
    "                }\n"
    "                joinedUser {\n"
    "                    roomId\n"
    "                    maxMemberCount\n"
    "                    joinedClients {\n"
    "                        clientId\n"
    "                        optionalText\n"
    "                        roomEnterType\n"
    "                        isRecording\n"
    "                        user {\n"
    "                            userId\n"
    "                            nickname\n"
    "                        }\n"
    "                    }\n"
    "                }\n"
    "            }\n"
    "        }\n"
    "    ";

const std::string leaveRoomQuery_GQ =
    "\n"
    "        mutation LeaveRoom($input: LeaveRoomInput!) {\n"
    "            leaveRoom(input: $input) {\n"
    "                about {\n"
    "                    roomId\n"
    "                    ownerUserId\n"
    "                    name\n"
    "                    roomStatus\n"
    "                    description\n"
    "                    tags\n"
    "                    customTags\n"
    "                    canRecord\n"
    "                    autoOffline\n"
    "                    roomPurpose\n"
    "                }\n"
    "                joinedUser {\n"
    "                    maxMemberCount\n"
    "                }\n"
    "            }\n"
    "        }\n"
    "    ";

const std::string sendChatQuery_GQ =
    "\n"
    "        mutation SendChat($input: SendChatInput!) {\n"
    "            sendChat(input: $input) {\n"
    "                void\n"
    "            }\n"
    "        }\n"
    "    ";

const std::string keepAliveMemberQuery_GQ =
    "\n"
    "        mutation UpdateKeepAlive($input: UpdateKeepAliveInput!) {\n"
    "            updateKeepAlive(input: $input) {\n"
    "                void\n"
    "            }\n"
    "        }\n"
    "    ";

const std::string startRecordingQuery_GQ =
    "mutation StartRecording($input: RecordingInput!) {\n"
    "            startRecording(input: $input) {\n"
    "                void\n"
    "            }\n"
    "        }\n"
    "    ";

const std::string stopRecordingQuery_GQ =
    "mutation StopRecording($input: RecordingInput!) {\n"
    "            stopRecording(input: $input) {\n"
    "                void\n"
    "            }\n"
    "        }\n"
    "    ";

const std::string sendClientInfoQuery_GQ =
    "mutation SendClientInfo($input: SendClientInfoInput!) {\n"
    "            sendClientInfo(input: $input) {\n"
    "                void\n"
    "            }\n"
    "        }\n"
    "    ";

const std::string forceLeaveQuery_GQ =
    "mutation ForceLeaveRoom($input: ForceLeaveRoomInput!) {\n"
    "            forceLeaveRoom(input: $input) {\n"
    "                void\n"
    "            }\n"
    "        }\n"
    "    ";

const std::string createConnectionCompleteQuery_GQ =
    "\n"
    "        mutation CreateConnectionComplete($input: CreateConnectionCompleteInput!) {\n"
    "            createConnectionComplete(input: $input) {\n"
    "                void\n"
    "            }\n"
    "        }\n"
    "    ";

const std::string failedConnectionTicketQuery_GQ =
    "\n"
    "        mutation FailedConnectionTicket($input: FailedConnectionTicketInput!) {\n"
    "            failedConnectionTicket(input: $input) {\n"
    "                void\n"
    "            }\n"
    "        }\n"
    "    ";

const std::string cancelConnectionCompleteQuery_GQ =
    "\n"
    "        mutation CancelConnectionComplete($input: CancelConnectionCompleteInput!) {\n"
    "            cancelConnectionComplete(input: $input) {\n"
    "                void\n"
    "            }\n"
    "        }\n"
    "    ";

const std::string reconnectionTicketQuery_GQ =
    "\n"
    "        mutation ReconnectionTicket($input: ReconnectionTicketInput!) {\n"
    "            reconnectionTicket(input: $input) {\n"
    "                void\n"
    "            }\n"
    "        }\n"
    "    ";

const std::string clientNotificationQuery_GQ =
    "subscription ReceiveClientNotification($clientId: ID!) {\n"
    "          receiveClientNotification(clientId: $clientId) {\n"
    "            clientId\n"
    "            type\n"
    "\n"
    "            payload {\n"
    "                ... on ConnectionRequestPayload {\n"
    "                    roomId\n"
    "                    connectionTicketId\n"
    "                    connectionServerType\n"
    "                    connectionParam\n"
    "                    connectionServerURL\n"
    "                    connectionRequestType\n"
    "                    clientIds\n"
    "                }\n"
    "\n"
    "                ... on ClientPayload {\n"
    "                    fromClientId\n"
    "                }\n"
    "\n"
    "                ... on ForceLeaveRoomPayload {\n"
    "                    roomId\n"
    "                }\n"
    "\n"
    "                ... on LinkInvitationPayload {\n"
    "                    roomId\n"
    "                    targetRoomId\n"
    "                    linkRoomId\n"
    "                    inviterRoomId\n"
    "                }\n"
    "            }\n"
    "          }\n"
    "        }\n"
    "    ";

const std::string roomNotificationQuery_GQ =
    "subscription ReceiveRoomNotification($roomId: ID!, $clientId: ID!) {\n"
    "          receiveRoomNotification(roomId: $roomId, clientId: $clientId) {\n"
    "            roomId\n"
    "            clientId\n"
    "            type\n"
    "\n"
    "            payload {\n"
    "                ...on EnterUserPayload {\n"
    "                    userId\n"
    "                    clientId\n"
    "                    nickname\n"
    "                    optionalText\n"
    "                }\n"
    "                \n"
    "                ...on LeaveUserPayload {\n"
    "                    userId\n"
    "                    clientId\n"
    "                    nickname\n"
    "                }\n"
    "\n"
    "                ...on ChatPayload {\n"
    "                    userId\n"
    "                    clientId\n"
    "                    message\n"
    "                    timestamp\n"
    "                }\n"
    "\n"
    "                ...on RecordingPayload {\n"
    "                    userId\n"
    "                    clientId\n"
    "                    isRecording\n"
    "                }\n"
    "\n"
    "                ...on RoomClientPayload {\n"
    "                    fromClientId\n"
    "                    message\n"
    "                }\n"
    "\n"
    "                ...on UpdateRoomPayload {\n"
    "                    name\n"
    "                    maxMemberCount\n"
    "                    roomPublishType\n"
    "                    roomStatus\n"
    "                    description\n"
    "                    tags\n"
    "                    customTags\n"
    "                    canRecord\n"
    "                    chatMode\n"
    "                    autoOffline\n"
    "                }\n"
    "            }\n"
    "          }\n"
    "        }\n"
    "    ";

const std::string getRoomVariables_JSON =
    "\n"
    "        \"variables\": {\n"
    "            \"roomId\": \"\"\n"
    "        }\n"
    "    ";

const std::string createRoomVariales_JSON =
    "\n"
    "        \"variables\": {\n"
    "            \"input\": {\n"
    "                \"name\": \"\",\n"
    "                \"maxMemberCount\": 6,\n"
    "                \"roomPublishType\": \"public\",\n"
    "                \"password\": null,\n"
    "                \"description\": null,\n"
    "                \"isTest\": null,\n"
    "                \"tags\": [],\n"
    "                \"customTags\": [],\n"
    "                \"canRecord\": true,\n"
    "                \"chatMode\": \"anyone\",\n"
    "                \"autoOffline\": false,\n"
    "                \"onlineDurationSecs\": 21600\n"
    "            }\n"
    "        }\n"
    "    ";

const std::string createLinkRoomVariables_JSON =
    "\n"
    "        \"variables\": {\n"
    "            \"input\": {\n"
    "                \"destinationRoomIds\": null\n"
    "            }\n"
    "        }\n"
    "    ";

const std::string deleteRoomVariales_JSON =
    "\n"
    "        \"variables\": {\n"
    "            \"input\": {\n"
    "                \"roomId\": \"\"\n"
    "            }\n"
    "        }\n"
    "    ";

const std::string updateRoomStatusVariables_JSON =
    "\n"
    "        \"variables\": {\n"
    "            \"input\": {\n"
    "                \"roomId\": \"\",\n"
    "                \"roomStatus\": \"\"\n"
    "            }\n"
    "        }\n"
    "    ";

const std::string updateRoomNameVariables_JSON =
    "\n"
    "        \"variables\": {\n"
    "            \"input\": {\n"
    "                \"roomId\": \"\",\n"
    "                \"name\": \"\"\n"
    "            }\n"
    "        }\n"
    "    ";

const std::string updateRoomAttributeVariables_JSON =
    "\n"
    "        \"variables\": {\n"
    "            \"input\": {\n"
    "                \"roomId\": \"\",\n"
    "                \"name\": null,\n"
    "                \"roomPublishType\": null,\n"
    "                \"description\": null,\n"
    "                \"tags\": null,\n"
    "                \"customTags\": null,\n"
    "                \"maxMemberCount\": null,\n"
    "                \"onlineDurationSecs\": null\n"
    "            }\n"
    "        }\n"
    "    ";

const std::string updateRoomAttributeVariablesWPassword_JSON =
    "\n"
    "        \"variables\": {\n"
    "            \"input\": {\n"
    "                \"roomId\": \"\",\n"
    "                \"password\": null,\n"
    "                \"name\": null,\n"
    "                \"roomPublishType\": null,\n"
    "                \"description\": null,\n"
    "                \"tags\": null,\n"
    "                \"customTags\": null,\n"
    "                \"maxMemberCount\": null,\n"
    "                \"onlineDurationSecs\": null\n"
    "            }\n"
    "        }\n"
    "    ";

const std::string enterRoomVariales_JSON =
    "\n"
    "        \"variables\": {\n"
    "            \"input\": {\n"
    "                \"roomId\": \"\",\n"
    "                \"version\": 2,\n"
    "                \"roomEnterType\": \"normal\",\n"
    "                \"clientId\": \"\",\n"
    "                \"password\": \"\",\n"
    "                \"optionalText\": \"\"\n"
    "            }\n"
    "        }\n"
    "    ";

const std::string leaveRoomVariales_JSON =
    "\n"
    "        \"variables\": {\n"
    "            \"input\": {\n"
    "                \"roomId\": \"\",\n"
    "                \"clientId\": \"\"\n"
    "            }\n"
    "        }\n"
    "    ";

const std::string sendChatVariales_JSON =
    "\n"
    "        \"variables\": {\n"
    "            \"input\": {\n"
    "                \"roomId\": \"\",\n"
    "                \"clientId\": \"\",\n"
    "                \"message\": \"\",\n"
    "                \"destination\": \"inside\"\n"
    "            }\n"
    "        }\n"
    "    ";

const std::string sendClientInfoVariables_JSON =
    "\n"
    "        \"variables\": {\n"
    "            \"input\": {\n"
    "                \"roomId\": \"\",\n"
    "                \"message\": \"\",\n"
    "                \"destinationClientId\": \"\",\n"
    "                \"clientId\": \"\"\n"
    "            }\n"
    "        }\n"
    "    ";

const std::string createConnectionCompleteVariables_JSON =
    "\n"
    "        \"variables\": {\n"
    "            \"input\": {\n"
    "                \"roomId\": \"\",\n"
    "                \"connectionTicketId\": \"\",\n"
    "                \"clientId\": \"\"\n"
    "            }\n"
    "        }\n"
    "    ";

const std::string reconnectionTicketVariables_JSON =
    "\n"
    "        \"variables\": {\n"
    "            \"input\": {\n"
    "                \"roomId\": \"\",\n"
    "                \"version\": 2,\n"
    "                \"partnerClientId\": \"\",\n"
    "                \"connectionRequestType\": \"nsgm\",\n"
    "                \"clientId\": \"\"\n"
    "            }\n"
    "        }\n"
    "    ";

const std::string clientNotificationVariables_JSON =
    "\n"
    "        \"variables\": {\n"
    "            \"clientId\": \"\"\n"
    "        }\n"
    "    ";

const std::string roomNotificationVariables_JSON =
    "\n"
    "        \"variables\": {\n"
    "            \"roomId\": \"\",\n"
    "            \"clientId\": \"\"\n"
    "        }\n"
    "    ";

const std::string keepAliveMemberVariales_JSON = leaveRoomVariales_JSON;
const std::string updateRecordingVariables_JSON = leaveRoomVariales_JSON;
const std::string forceLeaveVariables_JSON = leaveRoomVariales_JSON;
const std::string failedConnectionTicketVariables_JSON = createConnectionCompleteVariables_JSON;
const std::string cancelConnectionCompleteVariables_JSON = createConnectionCompleteVariables_JSON;
// clang-format on

}  // namespace VELTRANO::AppSync
