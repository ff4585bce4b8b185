/*
 * Supports tests that agree SRTP keys over DTLS, from a member's certificate to the keys in the
 * SRTP settings. The completion callback stores its result under a mutex that wait and the getters
 * also take, so one thread can block while another reports. Once wait returns true, succeeded and
 * param describe the reported result, and applyAgreedKeys copies the keys out of it.
 */
#include "DtlsSrtpAgreement.h"

#include <IVTCertCreator.h>
#include <VTCertCreateInfo.h>

#include <cstring>

namespace veltrano::test {

VELTRANO::Cert::VTCertificate makeMemberCertificate(const std::string& common_name) {
    VELTRANO::Cert::VTCertificate cert;
    const VELTRANO::Cert::VTCertCreateInfo info{"1", common_name, "JP", 2048};
    if (!VELTRANO::Cert::IVTCertCreator::getInstance()->createNewCert(cert, info)) {
        return {};
    }
    return cert;
}

void DtlsSrtpOutcome::onFinishInitiation(bool succeeded, VELTRANO::DTLS::VTDtlsSrtpNotificationParam& param) {
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        ++m_calls;
        m_succeeded = succeeded;
        m_param = param;
    }
    m_changed.notify_all();
}

bool DtlsSrtpOutcome::wait(std::chrono::milliseconds deadline) {
    std::unique_lock<std::mutex> lock(m_mutex);
    // The predicate catches a report made before the wait began and ignores spurious wake-ups.
    return m_changed.wait_for(lock, deadline, [this] { return m_calls > 0; });
}

bool DtlsSrtpOutcome::done() {
    const std::lock_guard<std::mutex> lock(m_mutex);
    return m_calls > 0;
}

bool DtlsSrtpOutcome::succeeded() {
    const std::lock_guard<std::mutex> lock(m_mutex);
    // Exactly one report counts: a second makes this false, even if both succeeded.
    return m_calls == 1 && m_succeeded;
}

VELTRANO::DTLS::VTDtlsSrtpNotificationParam DtlsSrtpOutcome::param() {
    const std::lock_guard<std::mutex> lock(m_mutex);
    return m_param;
}

bool applyAgreedKeys(const VELTRANO::DTLS::VTDtlsSrtpNotificationParam& param, RTP_SRTP_INFO& srtp) {
    using VELTRANO::DTLS::kSrtpMasterKeyBytes;
    using VELTRANO::DTLS::kSrtpMasterSaltBytes;
    // All four sizes are checked before the first copy, so memcpy cannot read past a short vector
    // and a refusal leaves srtp unchanged.
    if (param.localMasterKey.size() != kSrtpMasterKeyBytes ||
        param.remoteMasterKey.size() != kSrtpMasterKeyBytes ||
        param.localMasterSalt.size() != kSrtpMasterSaltBytes ||
        param.remoteMasterSalt.size() != kSrtpMasterSaltBytes) {
        return false;
    }
    std::memcpy(srtp.send_master_key, param.localMasterKey.data(), kSrtpMasterKeyBytes);
    std::memcpy(srtp.recv_master_key, param.remoteMasterKey.data(), kSrtpMasterKeyBytes);
    std::memcpy(srtp.send_master_salt, param.localMasterSalt.data(), kSrtpMasterSaltBytes);
    std::memcpy(srtp.recv_master_salt, param.remoteMasterSalt.data(), kSrtpMasterSaltBytes);
    return true;
}

}  // namespace veltrano::test
