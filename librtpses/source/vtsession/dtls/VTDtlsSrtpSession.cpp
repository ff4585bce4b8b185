/*
 * Runs one DTLS-SRTP key agreement over an endpoint and turns the exported bytes into send and
 * receive keys. startSession stores the settings, arms the deadline and starts the endpoint, which
 * answers through onSessionEstablished; that splits the material and hands it to report. report
 * stores the outcome and tells the receiver, while queryOutcome serves the stored copy and turns
 * an overdue wait into a failure. m_lock guards this state and is released around the endpoint's
 * start and end.
 */
#include "VTDtlsSrtpSession.h"

#include "dtls_log_internal.h"

#include <iterator>

namespace VELTRANO::DTLS {

namespace {

// RFC 5764 section 4.2: client key | server key | client salt | server salt.
constexpr size_t kClientKeyOffset = 0;
// The offsets come to 0, 16, 32 and 46; the last salt ends at 46 + 14 = 60, the exported length.
constexpr size_t kServerKeyOffset = kClientKeyOffset + kSrtpMasterKeyBytes;
constexpr size_t kClientSaltOffset = kServerKeyOffset + kSrtpMasterKeyBytes;
constexpr size_t kServerSaltOffset = kClientSaltOffset + kSrtpMasterSaltBytes;
static_assert(kServerSaltOffset + kSrtpMasterSaltBytes == kDtlsSrtpKeyMaterialBytes);

// Precondition: offset + count must not exceed material.size(); onSessionEstablished ensures this
// by checking the size before it slices.
Botan::secure_vector<uint8_t> slice(const Botan::secure_vector<uint8_t>& material, size_t offset,
                                    size_t count) {
    return Botan::secure_vector<uint8_t>(material.begin() + static_cast<std::ptrdiff_t>(offset),
                                         material.begin() + static_cast<std::ptrdiff_t>(offset + count));
}

}  // namespace

VTDtlsSrtpSession::~VTDtlsSrtpSession() {
    m_result.wipeKeys();
    m_createInfo.clear();
}

bool VTDtlsSrtpSession::startSession(const VTDtlsSrtpCreateInfo& info) {
    std::unique_lock lock(m_lock);
    dtlsLog("startSession", TextFields{{"isStart", flagText(m_isStart)}, {"remoteId", info.remoteId}},
            kLogInfo);
    if (m_isStart || info.sessionMode != 0) {
        return false;
    }
    m_createInfo = info;

    VTDtlsStartSessionParam param;
    param.sessionIO = m_createInfo.sessionIO;
    // weak_from_this is empty unless a std::shared_ptr owns the session, and the endpoint would
    // then have nobody to call back.
    param.notification = std::weak_ptr<IVTDtlsSessionNotification>(weak_from_this());
    param.ownCertificate = m_createInfo.ownCertificate;
    param.remoteFingerprintAlgorithm = m_createInfo.remoteFingerprintAlgorithm;
    param.remoteFingerprint = m_createInfo.remoteFingerprint;
    param.timeoutMs = m_createInfo.timeoutMs;
    // Copied because onSessionFinished may clear m_createInfo while the lock is open, and the
    // result log below still needs the id.
    const std::string remoteId = m_createInfo.remoteId;
    auto endpoint = m_createInfo.endpoint.lock();

    // Armed before the endpoint starts, so that an outcome can never find the session unprepared.
    m_isStart = true;
    m_outcome = VTDtlsSrtpOutcome::kPending;
    // Widened to 64 bits before adding: 4294967295 + 1000 would wrap to 999 in 32 bits. A limit of
    // 30000 ms gives a deadline 31 seconds ahead.
    m_deadline = std::chrono::steady_clock::now() +
                 std::chrono::milliseconds(static_cast<uint64_t>(m_createInfo.timeoutMs) + kOutcomeGraceMs);
    // Not held across the endpoint's start: the endpoint calls back with its own lock held, so holding
    // ours here would nest the two locks in the opposite order.
    lock.unlock();
    const bool result = endpoint && endpoint->startSession(param);
    param.ownCertificate.clear();
    // Released before the lock is retaken, so that if this was the last reference, the endpoint's
    // destructor does not run under m_lock.
    endpoint.reset();

    lock.lock();
    Botan::zap(m_createInfo.ownCertificate.privateKeyDer);  // the endpoint holds the key from here on
    dtlsLog("startSession result", TextFields{{"ret", flagText(result)}, {"remoteId", remoteId}},
            result ? kLogInfo : kLogErr);
    if (!result) {
        m_isStart = false;
        m_outcome = VTDtlsSrtpOutcome::kNotStarted;
        m_createInfo.clear();
    }
    return result;
}

void VTDtlsSrtpSession::onSessionEstablished(bool succeeded) {
    std::lock_guard lock(m_lock);
    dtlsLog("onSessionEstablished",
            TextFields{{"succeeded", flagText(succeeded)}, {"remoteId", m_createInfo.remoteId}},
            succeeded ? kLogInfo : kLogErr);

    VTDtlsSrtpNotificationParam param;
    param.remoteId = m_createInfo.remoteId;
    param.signalingId = m_createInfo.signalingId;
    bool result = false;
    auto endpoint = m_createInfo.endpoint.lock();
    if (succeeded && endpoint) {
        Botan::secure_vector<uint8_t> material;
        if (endpoint->exportKeyMaterial(kDtlsSrtpExporterLabel, "", material, kDtlsSrtpKeyMaterialBytes) &&
            material.size() == kDtlsSrtpKeyMaterialBytes) {
            auto clientKey = slice(material, kClientKeyOffset, kSrtpMasterKeyBytes);
            auto serverKey = slice(material, kServerKeyOffset, kSrtpMasterKeyBytes);
            auto clientSalt = slice(material, kClientSaltOffset, kSrtpMasterSaltBytes);
            auto serverSalt = slice(material, kServerSaltOffset, kSrtpMasterSaltBytes);
            // Each side sends with its own role's keys: a client takes bytes 0..15 and 32..45 as
            // local, a server 16..31 and 46..59. Swapping them would leave both directions
            // undecipherable.
            if (endpoint->isClientMode()) {
                param.localMasterKey = std::move(clientKey);
                param.localMasterSalt = std::move(clientSalt);
                param.remoteMasterKey = std::move(serverKey);
                param.remoteMasterSalt = std::move(serverSalt);
            } else {
                param.localMasterKey = std::move(serverKey);
                param.localMasterSalt = std::move(serverSalt);
                param.remoteMasterKey = std::move(clientKey);
                param.remoteMasterSalt = std::move(clientSalt);
            }
            result = true;
        }
    }
    report(result, param);
}

// Runs under the caller's m_lock. The mutex is recursive, so the receiver may call queryOutcome
// from inside onFinishInitiation and already finds the stored result.
void VTDtlsSrtpSession::report(bool succeeded, VTDtlsSrtpNotificationParam& param) {
    if (m_notified) {
        return;  // one outcome per start
    }
    if (m_outcome == VTDtlsSrtpOutcome::kPending) {
        m_outcome = succeeded ? VTDtlsSrtpOutcome::kSucceeded : VTDtlsSrtpOutcome::kFailed;
        m_result = param;
    } else {
        // A query already failed the session at its time limit: a late success must not contradict it.
        succeeded = false;
        param.wipeKeys();
    }
    m_notified = true;
    if (auto notification = m_createInfo.notification.lock()) {
        notification->onFinishInitiation(succeeded, param);
    }
    // Wiped only after the receiver has returned; m_result keeps its own copy for queryOutcome.
    param.wipeKeys();
}

void VTDtlsSrtpSession::onSessionFinished() {
    std::lock_guard lock(m_lock);
    dtlsLog("onSessionFinished", TextFields{{"remoteId", m_createInfo.remoteId}}, kLogInfo);
    // m_outcome is left alone, so a later queryOutcome still reports how the agreement ended, but
    // without keys.
    m_isStart = false;
    m_result.wipeKeys();
    m_createInfo.clear();
}

void VTDtlsSrtpSession::endSession() {
    std::unique_lock lock(m_lock);
    dtlsLog("endSession", TextFields{{"isStart", flagText(m_isStart)}, {"remoteId", m_createInfo.remoteId}},
            kLogInfo);
    if (!m_isStart) {
        return;
    }
    auto endpoint = m_createInfo.endpoint.lock();
    if (!endpoint) {
        dtlsLog("endSession client status is invalid", TextFields{{"remoteId", m_createInfo.remoteId}},
                kLogDebug);
        m_isStart = false;
        m_result.wipeKeys();
        return;
    }
    lock.unlock();  // the endpoint's worker calls back into this session before its end returns
    endpoint->endSession();
    lock.lock();
    // Wiped after the endpoint's end, because a callback may have stored fresh keys in m_result
    // while the lock was open.
    m_result.wipeKeys();
}

VTDtlsSrtpOutcome VTDtlsSrtpSession::queryOutcome(VTDtlsSrtpNotificationParam* out) {
    std::lock_guard lock(m_lock);
    // No timer enforces the deadline; it takes effect at the first query after it. Leaving
    // kPending here is what makes report treat a later success as a failure.
    if (m_outcome == VTDtlsSrtpOutcome::kPending && std::chrono::steady_clock::now() > m_deadline) {
        dtlsLog("onSessionEstablished time limit passed without outcome",
                TextFields{{"remoteId", m_createInfo.remoteId}}, kLogErr);
        m_outcome = VTDtlsSrtpOutcome::kFailed;
        m_result = VTDtlsSrtpNotificationParam();
        m_result.remoteId = m_createInfo.remoteId;
        m_result.signalingId = m_createInfo.signalingId;
    }
    if (out != nullptr &&
        (m_outcome == VTDtlsSrtpOutcome::kSucceeded || m_outcome == VTDtlsSrtpOutcome::kFailed)) {
        *out = m_result;
    }
    return m_outcome;
}

}  // namespace VELTRANO::DTLS
