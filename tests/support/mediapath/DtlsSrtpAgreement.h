#pragma once
// The DTLS-SRTP pieces that every test of a member's secure media path needs: a member certificate of
// the system's own creator, a receiver that keeps the key agreement's outcome, and the agreed keys
// written into the SRTP record of the member's audio session.

#include <IVTDtlsSrtpNotification.h>
#include <VTCertificate.h>
#include <rtp_srtp.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>

namespace veltrano::test {

/** A member certificate of 2048 bits: the peers' minimum, and fast enough for tests (the system makes
 *  4096). Empty (no fingerprint) when the creator failed. */
VELTRANO::Cert::VTCertificate makeMemberCertificate(const std::string& common_name);

/** Keeps the outcome of one key agreement; any thread. */
class DtlsSrtpOutcome final : public VELTRANO::DTLS::IVTDtlsSrtpNotification {
public:
    void onFinishInitiation(bool succeeded, VELTRANO::DTLS::VTDtlsSrtpNotificationParam& param) override;
    /** Whether an outcome came (waits at most `deadline`). */
    bool wait(std::chrono::milliseconds deadline);
    bool done();
    /** Exactly one outcome came, and it succeeded. */
    bool succeeded();
    VELTRANO::DTLS::VTDtlsSrtpNotificationParam param();

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    int m_calls = 0;
    bool m_succeeded = false;
    VELTRANO::DTLS::VTDtlsSrtpNotificationParam m_param;
};

/** Writes the agreed keys into `srtp`: the local ones to send, the remote ones to receive. False (and
 *  `srtp` unchanged) unless both keys have 16 bytes and both salts 14. */
bool applyAgreedKeys(const VELTRANO::DTLS::VTDtlsSrtpNotificationParam& param, RTP_SRTP_INFO& srtp);

}  // namespace veltrano::test
