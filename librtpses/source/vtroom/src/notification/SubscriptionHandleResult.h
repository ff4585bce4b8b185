#pragma once

#include "P2PConnectionParam.h"

#include <RoomEventObject.h>

#include <cstdint>

namespace VELTRANO {

/** One outcome of a subscription handler, acted on by the dispatcher in list order. */
struct SubscriptionHandleResult {
    enum Type : int32_t {
        ROOM_EVENT = 0,   // deliver `event` to the room-event receivers
        P2P_REQUEST = 1,  // open a peer-to-peer connection with `p2pParam`
        P2P_CANCEL = 2,   // cancel the pending connection to `p2pParam.remoteClientId` in `p2pParam.roomId`
    };

    int32_t type = ROOM_EVENT;
    RoomEventObject event;        // for ROOM_EVENT
    P2PConnectionParam p2pParam;  // for P2P_REQUEST and P2P_CANCEL
};

}  // namespace VELTRANO
