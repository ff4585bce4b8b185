#pragma once

#include "RTPRSESSessionStartParam.h"

#include <memory>

namespace VELTRANO::Session {

/** Starts and ends the DTLS-SRTP session with one member. */
class IRTPSESSessionManager {
public:
    IRTPSESSessionManager() = default;
    IRTPSESSessionManager(const IRTPSESSessionManager&) = delete;
    IRTPSESSessionManager& operator=(const IRTPSESSessionManager&) = delete;
    IRTPSESSessionManager(IRTPSESSessionManager&&) = delete;
    IRTPSESSessionManager& operator=(IRTPSESSessionManager&&) = delete;
    virtual ~IRTPSESSessionManager() = default;

    /** One start per manager. False when started already, when both ids are equal or when the
     *  session does not start; the notification then never runs. Engine thread. */
    virtual bool startSession(const RTPRSESSessionStartParam& param) = 0;

    /** Ends the session and waits for the endpoint; returns whether it was started. Engine thread. */
    virtual bool endSession() = 0;

    /** A new manager on every call. */
    static std::shared_ptr<IRTPSESSessionManager> createInstance();
};

}  // namespace VELTRANO::Session
