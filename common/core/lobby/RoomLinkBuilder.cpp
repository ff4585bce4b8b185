#include "RoomLinkBuilder.h"

#include "RoomProperty.h"

#include <PathUtility.h>
#include <web_encoding.h>

namespace VELTRANO {

std::string RoomLinkBuilder::buildRoomLink(const std::string& baseUri, const std::string& roomName,
                                           const std::string& roomId, bool requirePassword) {
    if (baseUri.empty()) {
        return std::string();
    }
    std::string link = PathUtility::combine(baseUri, "launch_app", '/');
    link += "?roomName=";
    put_encoded_string(link, roomName.c_str());
    link += "&roomId=";
    put_encoded_string(link, roomId.c_str());
    link += "&requirePassword=";
    link += requirePassword ? "1" : "0";
    return link;
}

std::string RoomLinkBuilder::buildRoomLink(const std::string& baseUri, const RoomProperty& room) {
    return buildRoomLink(baseUri, room.parameter.name.value_or(std::string()), room.id, room.isLocked);
}

}  // namespace VELTRANO
