#include "RoomLinkBuilder.h"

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

}  // namespace VELTRANO
