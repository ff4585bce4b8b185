#pragma once

#include "IVTSignalingParam.h"

#include <string>

namespace VELTRANO::Signaling {

/** Argument of IVTSignaling::startSignaling. */
struct VTStartSignalingParam {
    std::string clientId;  // the own client id; kept by the transport, not used by it
};

/** Argument of IVTSignaling::sendSignalingParam. */
struct VTSendSignalingParam {
    std::string clientId;       // the room client the message is addressed to
    SignalingParamList params;  // in sending order
    // The room the message goes in, for a client that is in two rooms; empty: the transport's room.
    std::string roomId{};
};

/** What a listener gets for one received signalling message. */
struct VTSignalingRecvParams {
    std::string clientId;       // the room client the message came from
    SignalingParamList params;  // in the order they stood in the message; only those that were read
};

}  // namespace VELTRANO::Signaling
