#pragma once

#include <string>

namespace VELTRANO {

struct RoomProperty;

/** A room's shareable web link. Stateless: any thread. */
class RoomLinkBuilder final {
public:
    RoomLinkBuilder() = delete;

    /**
     * `baseUri` without trailing "/", then "/launch_app?roomName=<name>&roomId=<id>&requirePassword=<0|1>",
     * name and id percent-encoded byte by byte (unreserved bytes kept, hex in capitals); "" for an empty
     * base.
     */
    static std::string buildRoomLink(const std::string& baseUri, const std::string& roomName,
                                     const std::string& roomId, bool requirePassword);

    /** The link of `room` under `baseUri`: its name ("" without one), id and stored lock flag. */
    static std::string buildRoomLink(const std::string& baseUri, const RoomProperty& room);
};

}  // namespace VELTRANO
