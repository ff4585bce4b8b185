#pragma once

// The parsed form of one notification text, shared by the nine handlers. Each handler call parses its text
// afresh into one of these on its stack.

#include <picojson.h>

#include <stdexcept>
#include <string>

namespace VELTRANO::notification_detail {

/**
 * Reads {"data":{"receiveRoomNotification":{roomId,type,clientId,payload}}} (target "room") or
 * {"data":{"receiveClientNotification":{type,clientId,payload}}} (target "client"). Never throws: for a
 * text that is not a notification, the fields from the failing step on stay empty (and the reason is
 * logged at DEBUG), so no handler takes it.
 */
class Notification {
public:
    explicit Notification(const std::string& text);

    picojson::object payload;
    std::string payloadText;  // payload as compact JSON, members sorted
    std::string clientId;
    std::string roomId;  // room notifications only
    std::string type;
    std::string target;  // "room", "client", or empty
};

/** The string member `name` of `object`; throws std::runtime_error when it is missing or not a string. */
inline const std::string& requireString(const picojson::object& object, const std::string& name) {
    const auto found = object.find(name);
    if (found == object.end() || !found->second.is<std::string>()) {
        throw std::runtime_error("\"" + name + "\" is not a string");
    }
    return found->second.get<std::string>();
}

/** The boolean member `name` of `object`; throws std::runtime_error when it is missing or not a boolean. */
inline bool requireBool(const picojson::object& object, const std::string& name) {
    const auto found = object.find(name);
    if (found == object.end() || !found->second.is<bool>()) {
        throw std::runtime_error("\"" + name + "\" is not a boolean");
    }
    return found->second.get<bool>();
}

}  // namespace VELTRANO::notification_detail
