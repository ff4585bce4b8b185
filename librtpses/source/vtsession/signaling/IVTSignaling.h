#pragma once

#include "IVTSignalingNotification.h"
#include "VTSignalingRecords.h"

#include <memory>

namespace VELTRANO::Signaling {

/** A signalling transport: carries lists of signalling parameters between two room clients. */
class IVTSignaling {
public:
    virtual ~IVTSignaling() = default;

    /** Adds a listener (held weakly, called in registration order); true. There is no removal. */
    virtual bool setNotification(const std::shared_ptr<IVTSignalingNotification>& listener) = 0;

    /** Starts receiving; false when started already or when a room client cannot take the receiver. */
    virtual bool startSignaling(const VTStartSignalingParam& start) = 0;

    /** Sends the parameters as one message to `send.clientId`; true when at least one room client
     *  issued it. False when not started. */
    virtual bool sendSignalingParam(const VTSendSignalingParam& send) = 0;

    /** Stops receiving; true in either state. */
    virtual bool endSignaling() = 0;

protected:
    IVTSignaling() = default;
    IVTSignaling(const IVTSignaling&) = default;
    IVTSignaling& operator=(const IVTSignaling&) = default;
    IVTSignaling(IVTSignaling&&) = default;
    IVTSignaling& operator=(IVTSignaling&&) = default;
};

}  // namespace VELTRANO::Signaling
