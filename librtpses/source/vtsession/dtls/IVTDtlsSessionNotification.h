#pragma once

namespace VELTRANO::DTLS {

/** Receiver of a DTLS endpoint's outcome (the DTLS-SRTP session wrapper). */
class IVTDtlsSessionNotification {
public:
    IVTDtlsSessionNotification() = default;
    IVTDtlsSessionNotification(const IVTDtlsSessionNotification&) = delete;
    IVTDtlsSessionNotification& operator=(const IVTDtlsSessionNotification&) = delete;
    IVTDtlsSessionNotification(IVTDtlsSessionNotification&&) = delete;
    IVTDtlsSessionNotification& operator=(IVTDtlsSessionNotification&&) = delete;
    virtual ~IVTDtlsSessionNotification() = default;

    /**
     * The handshake ended: succeeded = true once, on the receiving thread with the endpoint lock held
     * (the endpoint is then ready for exportKeyMaterial); false on the endpoint's worker thread when
     * the handshake did not establish (time limit, invalid peer certificate, ended early).
     */
    virtual void onSessionEstablished(bool succeeded) = 0;

    /** An established session ended (endpoint worker thread, no endpoint lock held). */
    virtual void onSessionFinished() = 0;
};

}  // namespace VELTRANO::DTLS
