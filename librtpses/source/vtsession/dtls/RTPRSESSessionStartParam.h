#pragma once

#include <IVTDtlsSrtpNotification.h>
#include <IVTSessionIO.h>
#include <VTCertificate.h>
#include <VTDtlsStartSessionParam.h>

#include <cstdint>
#include <memory>
#include <string>

namespace VELTRANO::Session {

/** What the engine starts a DTLS-SRTP session with one member with. */
struct RTPRSESSessionStartParam {
    Cert::VTCertificate ownCertificate;  // one of the current set
    uint32_t remoteFingerprintAlgorithm = DTLS::kRemoteFingerprintSha256;
    std::string remoteFingerprint;  // from the member's signalling parameters
    std::weak_ptr<DTLS::IVTDtlsSrtpNotification> notification;
    std::string localId;  // own client id
    std::string remoteId;
    std::string signalingId;
    std::weak_ptr<IVTSessionIO> sessionIO;  // the member's datagram path
};

}  // namespace VELTRANO::Session
