#pragma once

#include "IVTDtlsIf.h"
#include "IVTDtlsSrtpNotification.h"

#include <IVTSessionIO.h>
#include <VTCertificate.h>

#include <cstdint>
#include <memory>
#include <string>

namespace VELTRANO::DTLS {

/** What a DTLS-SRTP session with one member is started with. */
struct VTDtlsSrtpCreateInfo {
    std::weak_ptr<IVTDtlsIf> endpoint;
    std::weak_ptr<IVTDtlsSrtpNotification> notification;
    std::weak_ptr<IVTSessionIO> sessionIO;
    uint32_t sessionMode = 0;  // the session starts only with 0
    Cert::VTCertificate ownCertificate;
    uint32_t remoteFingerprintAlgorithm = kRemoteFingerprintSha256;
    std::string remoteFingerprint;
    uint32_t timeoutMs = 0;
    std::string remoteId;
    std::string signalingId;

    /** Empties references, certificate (key bytes zeroed), fingerprint, ids and the limit; the mode
     *  and the fingerprint algorithms keep their values. */
    void clear() {
        endpoint.reset();
        notification.reset();
        sessionIO.reset();
        ownCertificate.certificateDer.clear();
        Botan::zap(ownCertificate.privateKeyDer);
        ownCertificate.fingerprint.clear();
        remoteFingerprint.clear();
        timeoutMs = 0;
        remoteId.clear();
        signalingId.clear();
    }
};

}  // namespace VELTRANO::DTLS
