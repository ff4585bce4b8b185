#pragma once

// One member's DTLS-SRTP side as the engine sets it up: endpoint, session and a recording receiver.

#include "dtls_test_support.h"

#include <VTBotanDtlsImpl.h>
#include <VTCertificate.h>
#include <VTDtlsSrtpSession.h>

#include <cstdint>
#include <memory>
#include <string>

namespace dtls_test {

/** A certificate of our own creator; 2048 bits, the policy's minimum for peers (the system makes 4096). */
VELTRANO::Cert::VTCertificate makeOurCert(const std::string& commonName);

struct Member {
    std::shared_ptr<VELTRANO::DTLS::VTBotanDtlsImpl> endpoint;
    std::shared_ptr<VELTRANO::DTLS::VTDtlsSrtpSession> session;
    std::shared_ptr<RecordingNotification> notification;
};

/** Starts a member: role and limit from the ids (timeoutMs 0), own cert, the peer's fingerprint. */
Member startMember(const std::string& localId, const std::string& remoteId,
                   std::shared_ptr<VELTRANO::IVTSessionIO> io, const VELTRANO::Cert::VTCertificate& own,
                   const std::string& remoteFingerprint, uint32_t timeoutMs = 0,
                   uint32_t fingerprintAlgorithm = VELTRANO::DTLS::kRemoteFingerprintSha256);

/** Ends the member's session; the endpoint must be idle afterwards. */
void endMember(Member& member);

/** Both succeeded, with 16-byte keys and 14-byte salts mirrored between them. */
void expectMirroredKeys(Member& client, Member& server);

}  // namespace dtls_test
