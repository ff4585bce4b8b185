#pragma once

#include "IVTDtlsSessionNotification.h"

#include <IVTSessionIO.h>
#include <VTCertificate.h>

#include <cstdint>
#include <memory>
#include <string>

namespace VELTRANO::DTLS {

/** remoteFingerprintAlgorithm: 0 = SHA-256, any other value = SHA-1. */
inline constexpr uint32_t kRemoteFingerprintSha256 = 0;

/** What one handshake of an endpoint needs. */
struct VTDtlsStartSessionParam {
    std::weak_ptr<IVTSessionIO> sessionIO;  // path for the records
    std::weak_ptr<IVTDtlsSessionNotification> notification;
    Cert::VTCertificate ownCertificate;
    uint32_t remoteFingerprintAlgorithm = kRemoteFingerprintSha256;
    std::string remoteFingerprint;  // as received in signalling
    std::string serverName;         // always empty
    uint32_t timeoutMs = 0;         // handshake time limit
};

}  // namespace VELTRANO::DTLS
