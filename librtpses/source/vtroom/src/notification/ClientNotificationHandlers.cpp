#include "SubscriptionHandlers.h"

#include "Notification_internal.h"

#include <vtinternallog.h>

#include <cctype>
#include <cstdint>
#include <exception>
#include <map>
#include <optional>

namespace VELTRANO {

using notification_detail::Notification;
using notification_detail::requireString;

namespace {

// The characters that end the host part of a URL.
constexpr const char* HOST_PART_DELIMITERS = "/?#";

void roomLog(const std::string& message, IVTInternalLog::LEVEL level) {
    addILog(message, IVTInternalLog::ROOM, level);
}

void roomLog(const std::string& message, const std::map<std::string, std::string>& fields,
             IVTInternalLog::LEVEL level) {
    addILog(message, fields, IVTInternalLog::ROOM, level);
}

bool isClientNotification(const Notification& notification, const char* type) {
    return notification.target == "client" && notification.type == type;
}

struct ServerAddress {
    std::string host;
    uint16_t port = 0;  // 0: the URL names none
};

/*
 * TYPE "://" HOST [":" PORT] [("/" | "?" | "#") ...]
 * The type is compared without regard to ASCII case; the three characters after it are not checked.
 */
std::optional<ServerAddress> parseURL(const std::string& url, const std::string& serverType) {
    const size_t prefixLength = serverType.size() + 3;
    if (url.size() <= prefixLength) {
        return std::nullopt;
    }
    for (size_t i = 0; i < serverType.size(); ++i) {
        if (std::tolower(static_cast<unsigned char>(url[i])) !=
            std::tolower(static_cast<unsigned char>(serverType[i]))) {
            return std::nullopt;
        }
    }
    const std::string rest = url.substr(prefixLength);
    const std::string hostPart = rest.substr(0, rest.find_first_of(HOST_PART_DELIMITERS));
    const size_t colon = hostPart.find(':');
    ServerAddress address;
    address.host = hostPart.substr(0, colon);
    if (address.host.empty()) {
        roomLog("parseURL empty host", {{"url", url}}, IVTInternalLog::ERR);
        return std::nullopt;
    }
    if (colon == std::string::npos) {
        return address;
    }
    const std::string portText = hostPart.substr(colon + 1);
    uint32_t port = 0;
    bool isValid = !portText.empty();
    for (const char c : portText) {
        if (c < '0' || c > '9' || port > (UINT32_MAX - static_cast<uint32_t>(c - '0')) / 10) {
            isValid = false;
            break;
        }
        port = port * 10 + static_cast<uint32_t>(c - '0');
    }
    if (!isValid || port < 1 || port > 65535) {
        roomLog("parseURL invalid port", {{"url", url}}, IVTInternalLog::ERR);
        return std::nullopt;
    }
    address.port = static_cast<uint16_t>(port);
    return address;
}

// The string member, or nullopt with `missingLog` written.
std::optional<std::string> ticketString(const picojson::object& payload, const char* name,
                                        const char* missingLog) {
    const auto found = payload.find(name);
    if (found == payload.end() || !found->second.is<std::string>()) {
        roomLog(missingLog, IVTInternalLog::DEBUG);
        return std::nullopt;
    }
    return found->second.get<std::string>();
}

}  // namespace

bool connectionTicketHandler(const std::string& notificationText,
                             std::shared_ptr<VTRoomDataSource> /*dataSource*/, const std::string& ownClientId,
                             const std::vector<std::string>& /*roomIds*/,
                             std::vector<SubscriptionHandleResult>& results) {
    const Notification notification(notificationText);
    if (!isClientNotification(notification, "connectionRequest")) {
        return false;
    }
    try {
        const picojson::object& payload = notification.payload;
        SubscriptionHandleResult result;
        result.type = SubscriptionHandleResult::P2P_REQUEST;
        P2PConnectionParam& param = result.p2pParam;
        param.clientId = ownClientId;

        const auto url =
            ticketString(payload, "connectionServerURL", "connectionTicketHandler ServerURL is not found");
        if (!url) {
            return false;
        }
        const auto serverType =
            ticketString(payload, "connectionServerType", "connectionTicketHandler SeverType is not found");
        if (!serverType) {
            return false;
        }
        param.connectionServerType = *serverType;
        const auto address = parseURL(*url, *serverType);
        if (!address) {
            roomLog("connectionTicketHandler parse", {{"url", *url}}, IVTInternalLog::DEBUG);
            return false;
        }
        param.serverHost = address->host;
        param.serverPort = address->port;
        const auto requestType = ticketString(payload, "connectionRequestType",
                                              "connectionTicketHandler RequestType is not found");
        if (!requestType) {
            return false;
        }
        param.connectionRequestType = *requestType;
        const auto ticketId =
            ticketString(payload, "connectionTicketId", "connectionTicketHandler TicketId is not found");
        if (!ticketId) {
            return false;
        }
        param.pairingTicket = *ticketId;
        const auto roomId = ticketString(payload, "roomId", "connectionTicketHandler RoomId is not found");
        if (!roomId) {
            return false;
        }
        param.roomId = *roomId;

        const auto clientIds = payload.find("clientIds");
        if (clientIds == payload.end() || !clientIds->second.is<picojson::array>()) {
            return false;
        }
        const picojson::array& pair = clientIds->second.get<picojson::array>();
        if (pair.size() != 2 || !pair[0].is<std::string>() || !pair[1].is<std::string>()) {
            return false;
        }
        param.remoteClientId = pair[0].get<std::string>() == ownClientId ? pair[1].get<std::string>()
                                                                         : pair[0].get<std::string>();

        roomLog("connectionTicketHandler",
                {{"server", param.serverHost},
                 {"port", std::to_string(param.serverPort)},
                 {"clientId", ownClientId},
                 {"remoteClientId", param.remoteClientId},
                 {"pairingTicket", param.pairingTicket}},
                IVTInternalLog::INFO);
        results.push_back(result);
        return true;
    } catch (const std::exception&) {
        roomLog("connectionTicketHandler exception", IVTInternalLog::DEBUG);
        return false;
    }
}

bool forceLeavedHandler(const std::string& notificationText, std::shared_ptr<VTRoomDataSource> /*dataSource*/,
                        const std::string& /*ownClientId*/, const std::vector<std::string>& /*roomIds*/,
                        std::vector<SubscriptionHandleResult>& results) {
    const Notification notification(notificationText);
    if (!isClientNotification(notification, "forceLeaveRoom")) {
        return false;
    }
    try {
        SubscriptionHandleResult result;
        result.type = SubscriptionHandleResult::ROOM_EVENT;
        result.event.kind = RoomEventKind::leftRoom;
        result.event.leave.roomId = requireString(notification.payload, "roomId");
        result.event.leave.code = leaveReason::kRemovedByService;
        result.event.leave.message = "kickout of room by server";
        results.push_back(result);
        return true;
    } catch (const std::exception&) {
        roomLog("forceLeavedHanlder parse exception", IVTInternalLog::DEBUG);
        return false;
    }
}

bool linkInvitationHandler(const std::string& notificationText,
                           std::shared_ptr<VTRoomDataSource> /*dataSource*/,
                           const std::string& /*ownClientId*/, const std::vector<std::string>& /*roomIds*/,
                           std::vector<SubscriptionHandleResult>& results) {
    const Notification notification(notificationText);
    if (!isClientNotification(notification, "linkInvitation")) {
        return false;
    }
    try {
        const std::string& roomId = requireString(notification.payload, "roomId");
        const std::string& targetRoomId = requireString(notification.payload, "targetRoomId");
        const std::string& linkRoomId = requireString(notification.payload, "linkRoomId");
        const std::string& inviterRoomId = requireString(notification.payload, "inviterRoomId");
        const bool isToMe = roomId == targetRoomId;

        SubscriptionHandleResult result;
        result.type = SubscriptionHandleResult::ROOM_EVENT;
        result.event.kind = RoomEventKind::linkInvitation;
        result.event.room.roomId = linkRoomId;
        result.event.room.isLinkRoom = true;
        result.event.room.description = inviterRoomId;  // the room record has no field for the inviting room
        roomLog("linkInvitationHandler",
                {{"linkRoomId", linkRoomId}, {"inviterRoomId", inviterRoomId}, {"toMe", isToMe ? "1" : "0"}},
                IVTInternalLog::INFO);
        if (isToMe) {
            results.push_back(result);
        }
        return true;
    } catch (const std::exception&) {
        roomLog("linkInvitationHandler parse exception", IVTInternalLog::DEBUG);
        return false;
    }
}

}  // namespace VELTRANO
