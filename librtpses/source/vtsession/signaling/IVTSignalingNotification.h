#pragma once

#include "VTSignalingRecords.h"

namespace VELTRANO::Signaling {

/** Listener of a signalling transport. A class that listens derives from it next to its other bases. */
class IVTSignalingNotification {
public:
    virtual ~IVTSignalingNotification() = default;

    /** One received message with at least one parameter. Runs on the room client's delivery thread with
     *  the transport's lock held; it may call back into the transport. Must return quickly. */
    virtual void onRecvRemoteParams(VTSignalingRecvParams& received) = 0;

protected:
    IVTSignalingNotification() = default;
    IVTSignalingNotification(const IVTSignalingNotification&) = default;
    IVTSignalingNotification& operator=(const IVTSignalingNotification&) = default;
    IVTSignalingNotification(IVTSignalingNotification&&) = default;
    IVTSignalingNotification& operator=(IVTSignalingNotification&&) = default;
};

}  // namespace VELTRANO::Signaling
