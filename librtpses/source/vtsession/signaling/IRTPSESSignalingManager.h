#pragma once

#include "RTPSESSignalingParam.h"

#include <memory>

namespace VELTRANO::Session {

/**
 * The engine's side of the signalling over room messages: start, send, end, and forwarding of the
 * parameter lists that members send. Called on the engine thread only.
 */
class IRTPSESSignalingManager {
public:
    virtual ~IRTPSESSignalingManager() = default;

    /** Starts the transport with the room client, room and own client id of `param`; received lists go
     *  to `param.notification` from then on. False when started already or when the room client is
     *  missing or refuses the receiver. Does not block on the network. */
    virtual bool startSignaling(const RTPSESSignalingStartParam& param) = 0;

    /** Sends `param.params` as one message to `param.destination` in `param.roomId` (empty: the room of
     *  the start); true when the room client issued it, false when not started or refused. Blocks while
     *  the room client issues the request. */
    virtual bool sendSignalingParam(const RTPSESSignalingSendParam& param) = 0;

    /** Ends the transport; returns whether it was started (a second call returns false). */
    virtual bool endSignaling() = 0;

    /** A new manager, not started, on every call. */
    static std::shared_ptr<IRTPSESSignalingManager> createInstance();

protected:
    IRTPSESSignalingManager() = default;
    IRTPSESSignalingManager(const IRTPSESSignalingManager&) = default;
    IRTPSESSignalingManager& operator=(const IRTPSESSignalingManager&) = default;
    IRTPSESSignalingManager(IRTPSESSignalingManager&&) = default;
    IRTPSESSignalingManager& operator=(IRTPSESSignalingManager&&) = default;
};

}  // namespace VELTRANO::Session
