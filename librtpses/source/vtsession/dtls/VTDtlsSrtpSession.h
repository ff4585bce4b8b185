#pragma once

#include "IVTDtlsSessionNotification.h"
#include "VTDtlsSrtpCreateInfo.h"
#include "VTDtlsSrtpNotificationParam.h"

#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

namespace VELTRANO::DTLS {

/** The exporter label and length of DTLS-SRTP keying material (RFC 5764 section 4.2). */
inline const std::string kDtlsSrtpExporterLabel = "EXTRACTOR-dtls_srtp";
inline constexpr size_t kDtlsSrtpKeyMaterialBytes = 60;

/** Where a session's key agreement stands, as queryOutcome reports it. 0 = not started. */
enum class VTDtlsSrtpOutcome : uint32_t {
    kNotStarted = 0,
    kPending = 1,
    kSucceeded = 2,
    kFailed = 3,
};

/**
 * The DTLS-SRTP session with one member: starts the endpoint, exports 60 bytes with
 * "EXTRACTOR-dtls_srtp" when it is established and splits them into the SRTP master keys and salts
 * of both directions according to the own role.
 *
 * Outcome contract towards the engine, for every startSession that returned true:
 * - onFinishInitiation is called once while the receiver exists (true with the keys, or false). The
 *   receiver may lose that call (e.g. a full event pool): the outcome therefore stays queryable through
 *   queryOutcome until endSession or destruction.
 * - queryOutcome never stays kPending for ever: once the handshake time limit plus
 *   kOutcomeGraceMs has passed without a result, it reports kFailed, and that is final (a success that
 *   arrives later is reported as a failure too). An engine that polls it on its timer can therefore
 *   fail the member after the time limit even when every notification was lost.
 * - The keys are held in secure memory and wiped on endSession, onSessionFinished and destruction.
 * Threads: startSession/endSession/queryOutcome on the engine thread (queryOutcome from any thread);
 * the endpoint calls onSessionEstablished/onSessionFinished on its own threads. Lock order: the
 * endpoint's lock, then this session's lock; the session never calls into the endpoint while holding
 * its own lock, except for exportKeyMaterial from within the endpoint's callback. Own through
 * std::shared_ptr only.
 */
class VTDtlsSrtpSession final : public IVTDtlsSessionNotification,
                                public std::enable_shared_from_this<VTDtlsSrtpSession> {
public:
    static constexpr uint32_t kOutcomeGraceMs = 1000;

    VTDtlsSrtpSession() = default;
    ~VTDtlsSrtpSession() override;
    VTDtlsSrtpSession(const VTDtlsSrtpSession&) = delete;
    VTDtlsSrtpSession& operator=(const VTDtlsSrtpSession&) = delete;
    VTDtlsSrtpSession(VTDtlsSrtpSession&&) = delete;
    VTDtlsSrtpSession& operator=(VTDtlsSrtpSession&&) = delete;

    /** Starts the endpoint. False when started already, when sessionMode is not 0 or when the endpoint
     *  is gone or refused; the receiver is then never called. Engine thread. */
    bool startSession(const VTDtlsSrtpCreateInfo& info);

    /** Ends the endpoint and waits for it; an established session's end is not reported. Engine thread. */
    void endSession();

    /**
     * The outcome so far. With out given and the outcome kSucceeded or kFailed, out receives a copy of
     * the result (keys empty unless kSucceeded). Any thread; never blocks on the handshake.
     */
    VTDtlsSrtpOutcome queryOutcome(VTDtlsSrtpNotificationParam* out = nullptr);

    void onSessionEstablished(bool succeeded) override;
    void onSessionFinished() override;

private:
    void report(bool succeeded, VTDtlsSrtpNotificationParam& param);

    bool m_isStart = false;
    std::recursive_mutex m_lock;
    VTDtlsSrtpCreateInfo m_createInfo;
    VTDtlsSrtpOutcome m_outcome = VTDtlsSrtpOutcome::kNotStarted;
    bool m_notified = false;
    VTDtlsSrtpNotificationParam m_result;
    std::chrono::steady_clock::time_point m_deadline{};
};

}  // namespace VELTRANO::DTLS
