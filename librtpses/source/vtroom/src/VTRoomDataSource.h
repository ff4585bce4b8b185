#pragma once

#include "IVTMemberJournal.h"
#include "VTRoomRecords.h"

#include <memory>
#include <string>
#include <vector>

namespace VELTRANO {

/**
 * Read side of the room client. The reads ask the room service synchronously on the caller's thread
 * and block until it answered; a caller that waits on them (the engine thread) waits that long.
 */
class VTRoomDataSource {
public:
    virtual ~VTRoomDataSource() = default;

    /** Fills `out` with the room; true when the service answered with it. */
    virtual bool getCurrentRoomInfo(const std::string& roomId, roomInfo& out) = 0;

    /** Fills `out` with one member's record; true when `clientId` is a member of the room. */
    virtual bool getCurrentRoomMemberInfo(const std::string& roomId, const std::string& clientId,
                                          roomMemberInfo& out) = 0;

    /** Fills `out` with every member of the room; true when the service answered. */
    virtual bool getCurrentRoomAllMembersInfo(const std::string& roomId,
                                              std::vector<roomMemberInfo>& out) = 0;

    /** The client's member journal; empty when none is set. */
    virtual std::shared_ptr<IVTMemberJournal> getRoomMemberJournal() = 0;

protected:
    VTRoomDataSource() = default;
    VTRoomDataSource(const VTRoomDataSource&) = default;
    VTRoomDataSource& operator=(const VTRoomDataSource&) = default;
    VTRoomDataSource(VTRoomDataSource&&) = default;
    VTRoomDataSource& operator=(VTRoomDataSource&&) = default;
};

}  // namespace VELTRANO
