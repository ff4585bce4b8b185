#pragma once

#include "VTDtlsSrtpNotificationParam.h"

namespace VELTRANO::DTLS {

/** The engine's receiver of a DTLS-SRTP key agreement result. */
class IVTDtlsSrtpNotification {
public:
    IVTDtlsSrtpNotification() = default;
    IVTDtlsSrtpNotification(const IVTDtlsSrtpNotification&) = delete;
    IVTDtlsSrtpNotification& operator=(const IVTDtlsSrtpNotification&) = delete;
    IVTDtlsSrtpNotification(IVTDtlsSrtpNotification&&) = delete;
    IVTDtlsSrtpNotification& operator=(IVTDtlsSrtpNotification&&) = delete;
    virtual ~IVTDtlsSrtpNotification() = default;

    /**
     * Called on the endpoint's receiving or worker thread with the session lock held: copy what is
     * needed (the param is valid for the call only) and hand it to the engine thread; never call back
     * into the session or the endpoint from here. Dropping the call is allowed: the outcome stays
     * queryable through VTDtlsSrtpSession::queryOutcome.
     */
    virtual void onFinishInitiation(bool succeeded, VTDtlsSrtpNotificationParam& param) = 0;
};

}  // namespace VELTRANO::DTLS
