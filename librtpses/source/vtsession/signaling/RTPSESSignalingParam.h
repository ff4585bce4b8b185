#pragma once

#include "IVTSignalingNotification.h"
#include "IVTSignalingParam.h"

#include <VTRoomDelegate.h>

#include <memory>
#include <string>

namespace VELTRANO::Session {

/** Argument of IRTPSESSignalingManager::startSignaling. */
struct RTPSESSignalingStartParam {
    std::shared_ptr<VTRoomDelegate> roomDelegate;  // the room client; the manager keeps it only weakly
    std::shared_ptr<Signaling::IVTSignalingNotification> notification;  // the engine's receiver
    std::string roomId;                                                 // the room every message is sent in
    std::string clientId;                                               // the own client id
};

/** Argument of IRTPSESSignalingManager::sendSignalingParam. */
struct RTPSESSignalingSendParam {
    std::string destination;               // the member's client id
    Signaling::SignalingParamList params;  // in sending order
    // The room of the exchange when it is not the room of the start (a linked room); empty: that room.
    std::string roomId{};
};

}  // namespace VELTRANO::Session
