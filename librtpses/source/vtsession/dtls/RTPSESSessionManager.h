#pragma once

#include "IRTPSESSessionManager.h"
#include "VTBotanDtlsImpl.h"
#include "VTDtlsSrtpSession.h"

#include <atomic>
#include <cstdint>
#include <memory>

namespace VELTRANO::Session {

/**
 * Makes the DTLS-SRTP session and the endpoint for one member and picks the role: client (10000 ms
 * limit) when the own client id sorts byte-wise before the member's, server (15000 ms) otherwise.
 *
 * Outcome: the notification of the start parameters gets one onFinishInitiation per successful
 * start. An engine that may lose it (full event pool) polls session()->queryOutcome() on its timer:
 * that reports kFailed at the latest shortly after the handshake time limit, so no member waits for
 * ever. Engine thread only; destroying the manager releases session and endpoint (the endpoint ends
 * itself).
 */
class RTPSESSessionManager final : public IRTPSESSessionManager {
public:
    RTPSESSessionManager() = default;
    ~RTPSESSessionManager() override = default;

    bool startSession(const RTPRSESSessionStartParam& param) override;
    bool endSession() override;

    /** The session of the last start (null before), for polling its outcome. */
    std::shared_ptr<DTLS::VTDtlsSrtpSession> session() const { return m_session; }
    /** The endpoint of the last start (null before). */
    std::shared_ptr<DTLS::VTBotanDtlsImpl> endpoint() const { return m_endpoint; }
    /** The handshake time limit chosen for the role (0 before a start). */
    uint32_t handshakeTimeoutMs() const { return m_timeoutMs; }

private:
    RTPRSESSessionStartParam m_startParam;
    std::shared_ptr<DTLS::VTDtlsSrtpSession> m_session;
    std::shared_ptr<DTLS::VTBotanDtlsImpl> m_endpoint;
    std::atomic<bool> m_started{false};
    uint32_t m_timeoutMs = 0;
};

}  // namespace VELTRANO::Session
