/*
 * Wires a session and an endpoint together for one member, with the role and time limit taken from
 * the two ids. The manager keeps both alive, while the session is given only a weak reference to
 * the endpoint.
 */
#include "RTPSESSessionManager.h"

#include "VTDtlsRole.h"

namespace VELTRANO::Session {

std::shared_ptr<IRTPSESSessionManager> IRTPSESSessionManager::createInstance() {
    return std::make_shared<RTPSESSessionManager>();
}

bool RTPSESSessionManager::startSession(const RTPRSESSessionStartParam& param) {
    if (m_started.load()) {
        return false;
    }
    auto session = std::make_shared<DTLS::VTDtlsSrtpSession>();
    const auto role = DTLS::chooseDtlsRole(param.localId, param.remoteId);
    // Checked before any member changes, so a refused id pair leaves the manager as it was.
    if (!role) {
        return false;
    }
    m_startParam = param;
    // Clears only the stored copy; the session gets its key from param through info.
    Botan::zap(m_startParam.ownCertificate.privateKeyDer);  // handed on below; not kept here
    m_session = session;
    m_endpoint = std::make_shared<DTLS::VTBotanDtlsImpl>(role->isClient);
    m_timeoutMs = role->timeoutMs;

    DTLS::VTDtlsSrtpCreateInfo info;
    info.endpoint = std::weak_ptr<DTLS::IVTDtlsIf>(m_endpoint);
    info.notification = param.notification;
    info.sessionIO = param.sessionIO;
    info.sessionMode = 0;
    info.ownCertificate = param.ownCertificate;
    info.remoteFingerprintAlgorithm = param.remoteFingerprintAlgorithm;
    info.remoteFingerprint = param.remoteFingerprint;
    info.timeoutMs = role->timeoutMs;
    info.remoteId = param.remoteId;
    info.signalingId = param.signalingId;
    // Holds the session's own result, so endSession does nothing after a start that failed.
    m_started.store(m_session->startSession(info));
    info.clear();
    return m_started.load();
}

bool RTPSESSessionManager::endSession() {
    if (!m_started.load()) {
        return false;
    }
    m_session->endSession();
    return true;  // stays started: a manager is not started again
}

}  // namespace VELTRANO::Session
