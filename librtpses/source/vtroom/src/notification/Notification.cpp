#include "Notification_internal.h"

#include <LogMask.h>
#include <vtinternallog.h>

#include <exception>

namespace VELTRANO::notification_detail {

namespace {

void debugLog(const std::string& message) {
    addILog(message, IVTInternalLog::ROOM, IVTInternalLog::DEBUG);
}

const picojson::object* objectMember(const picojson::object& object, const std::string& name) {
    const auto found = object.find(name);
    return found != object.end() && found->second.is<picojson::object>()
               ? &found->second.get<picojson::object>()
               : nullptr;
}

}  // namespace

Notification::Notification(const std::string& text) {
    try {
        picojson::value root;
        const std::string error = picojson::parse(root, text);
        if (!error.empty()) {
            addILog("Notification handle subscription error", {{"err", error}}, IVTInternalLog::ROOM,
                    IVTInternalLog::DEBUG);
            return;
        }
        if (!root.is<picojson::object>()) {
            throw std::runtime_error("the notification is not a JSON object");
        }
        const picojson::object* data = objectMember(root.get<picojson::object>(), "data");
        if (data == nullptr) {
            debugLog("Notification handle subscription error data is not found");
            return;
        }
        const picojson::object* notification = objectMember(*data, "receiveRoomNotification");
        if (notification != nullptr) {
            const auto room = notification->find("roomId");
            if (room == notification->end() || !room->second.is<std::string>()) {
                debugLog("Notification handle subscription recveiveRoomNotification error data not found");
                return;
            }
            target = "room";
            roomId = room->second.get<std::string>();
        } else {
            notification = objectMember(*data, "receiveClientNotification");
            if (notification == nullptr) {
                debugLog("Notification handle subscription error unknown target notification");
                return;
            }
            target = "client";
        }
        const auto typeMember = notification->find("type");
        const auto clientMember = notification->find("clientId");
        const auto payloadMember = notification->find("payload");
        if (typeMember == notification->end() || !typeMember->second.is<std::string>() ||
            clientMember == notification->end() || !clientMember->second.is<std::string>() ||
            payloadMember == notification->end() || !payloadMember->second.is<picojson::object>()) {
            addILog("Notification handle subscription lack data", {{"target", target}}, IVTInternalLog::ROOM,
                    IVTInternalLog::DEBUG);
            return;
        }
        type = typeMember->second.get<std::string>();
        clientId = clientMember->second.get<std::string>();
        payload = payloadMember->second.get<picojson::object>();
        payloadText = payloadMember->second.serialize();
        addILog(
            "Notification parsed",
            {{"type", type}, {"clientId", clientId}, {"payload", AppSync::maskSecretsInJson(payloadText)}},
            IVTInternalLog::ROOM, IVTInternalLog::VERBOSE);
    } catch (const std::exception& error) {
        addILog("Notification handle subscription exception", {{"err", error.what()}}, IVTInternalLog::ROOM,
                IVTInternalLog::DEBUG);
    }
}

}  // namespace VELTRANO::notification_detail
