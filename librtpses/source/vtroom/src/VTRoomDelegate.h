#pragma once

#include "RoomEventObject.h"
#include "VTRoomRecords.h"

#include <cstdint>
#include <string>
#include <vector>

namespace VELTRANO {

/**
 * Command side of the room client. Every command runs on the caller's thread, blocks until the room
 * service answered and returns whether it succeeded. Entering, leaving, creating and destroying a room
 * and setting its state also report their outcome to every receiver as a room event before returning;
 * receivers therefore must not wait for a thread that is inside one of these commands.
 */
class VTRoomDelegate {
public:
    struct roomCreateParam {
        std::string name;
        std::string password;
        bool isLinkRoom = false;                      // ask for a link room
        std::vector<std::string> destinationRoomIds;  // a link room needs exactly one
        bool autoOffline = false;
        uint32_t maxMemberCount = 0;      // 0 means 6
        uint32_t onlineDurationSecs = 0;  // 0 means 21600
    };

    struct roomEnterParam {
        std::string roomId;
        std::string password;
        std::string optionalText;
        bool isRoomConnection = false;  // enter as the link room of a room connection (link-room slot)
        bool isTemporary = false;       // time-limited entry (entry type "temporary")
    };

    struct roomStateParam {
        std::string roomId;
        int32_t status = 0;  // 1 online, any other value offline
    };

    struct roomDestroyParam {
        std::string roomId;
    };

    struct ejectParam {
        std::string roomId;
        std::string clientId;  // the member to remove
    };

    virtual ~VTRoomDelegate() = default;

    /** Creates a room; event 0 (`roomCreated`). */
    virtual bool createRoom(const roomCreateParam& param) = 0;

    /** Sets the status of a room the user owns; event 1 (`roomStateSet`). */
    virtual bool setRoomState(const roomStateParam& param) = 0;

    /** Enters a room; event 2 (`roomEntered`) with 0 or a room result, then event 3 for every member
     *  already there. True when the room was entered. */
    virtual bool enterRoom(const roomEnterParam& param) = 0;

    /** Updates a room's attributes (and its password when `room.password` holds one). */
    virtual bool setRoomAttribute(const roomInfo& room) = 0;

    /** Leaves the room held in the own-room or link-room slot; event 9 (`leftRoom`, code 1003). An empty
     *  id returns true at once. A room no slot holds gives false, unless the own-room slot is empty and
     *  `forceRequest` is set: then the service is asked to remove the own client anyway. */
    virtual bool leaveRooom(const std::string& roomId, bool forceRequest) = 0;

    /** Destroys a room; event 12 (`roomDestroyed`). */
    virtual bool destroyRoom(const roomDestroyParam& param) = 0;

    /** Sends a chat line to the room. */
    virtual bool sendChatMessage(const roomChatMessage& message) = 0;

    /** Sets the own recording state in a room (states 1 and 2 only). */
    virtual bool setRecState(const roomRecStateInfo& state) = 0;

    /** Removes a member from the room (room owner only). */
    virtual bool ejectMember(const ejectParam& param) = 0;

    /** Sends the labelled text to the one client `message.clientId` of `message.roomId`; it arrives
     *  there as event 8 with the sender in `clientId`. True when the request was issued. */
    virtual bool sendUserMessage(const roomUserMessage& message) = 0;

    /** Asks for a new peer connection ticket with a member (empty `roomId`: the own room); the path
     *  arrives later as event 4. */
    virtual bool requestConnection(const std::string& partnerClientId, const std::string& roomId,
                                   const std::string& connectionRequestType) = 0;

    /** Appends (receiver, owner) to the receiver list. False, storing nothing, unless `receiver` holds a
     *  plain `RoomEventReceiverFunction`. The same pair may be registered twice. Any thread. */
    virtual bool addRoomEventReceiver(const RoomEventReceiver& receiver, void* owner) = 0;

    /** Removes the first registration of the same plain function (owner not compared). False unless
     *  `receiver` holds a plain function; true otherwise, also when nothing matched. Any thread. */
    virtual bool delRoomEventReceiver(const RoomEventReceiver& receiver) = 0;

    /** Reconnects the service connection, subscribes again and reports what changed meanwhile as room
     *  events. True when the connection was restored (or is being opened). */
    virtual bool restoreConnection() = 0;

protected:
    VTRoomDelegate() = default;
    VTRoomDelegate(const VTRoomDelegate&) = default;
    VTRoomDelegate& operator=(const VTRoomDelegate&) = default;
    VTRoomDelegate(VTRoomDelegate&&) = default;
    VTRoomDelegate& operator=(VTRoomDelegate&&) = default;
};

}  // namespace VELTRANO
