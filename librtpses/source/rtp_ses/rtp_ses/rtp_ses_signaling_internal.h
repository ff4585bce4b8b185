#pragma once
/*
 * The signalling exchange with each member and the DTLS-SRTP outcome: the own parameters, the engine's
 * two receivers (members' parameter sets on the room client's thread, handshake outcomes on the DTLS
 * threads), the pool message that carries either to the engine thread, and the engine-thread handlers.
 */

#include "rtp_ses_obj_internal.h"

#include <IVTDtlsSrtpNotification.h>
#include <IVTSignalingNotification.h>
#include <IVTSignalingParam.h>
#include <VTAudioDeviceSignalingParam.h>
#include <VTAudioFormatSignalingParam.h>
#include <VTCertificate.h>
#include <VTFingerprintSignalingParam.h>
#include <VTSrtpSignalingParam.h>

#include <botan/secmem.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <variant>
#include <vector>

namespace VELTRANO::Cert {

/** The fingerprint part of a certificate. */
struct VTCertFingerprint {
    uint32_t fingerprintAlgorithm = kFingerprintSha256;
    std::string fingerprint;
};

}  // namespace VELTRANO::Cert

namespace VELTRANO::Session {

/** Makes the own signalling parameters and finds parameters of one kind in a received list. */
class RTPSESSignalingParamUtil final {
public:
    /** Device delays in ms. */
    struct VTAudioDeviceParams {
        uint32_t captureDelay = 0;
        uint32_t captureInternalDelay = 0;
        uint32_t captureInterval = 0;
        uint32_t renderDelay = 0;
        uint32_t renderInternalDelay = 0;
        uint32_t renderInterval = 0;
    };
    struct VTSrtpParams {
        int32_t auth = 0;
        int32_t cipher = 0;
        int32_t rccm = 0;
    };

    RTPSESSignalingParamUtil() = delete;

    static std::shared_ptr<Signaling::IVTSignalingParam> createAudioFormatSignalingParam(
        const RTP_AUD_FMT& fmt, RTP_SES_CODEC codec, const std::string& signalingId);
    /** The microsecond fields are the millisecond values times 1000. */
    static std::shared_ptr<Signaling::IVTSignalingParam> createAudiDeviceSignalingParam(
        const VTAudioDeviceParams& delays, const std::string& signalingId);
    static std::shared_ptr<Signaling::IVTSignalingParam> createFingerprintSignalingParam(
        const Cert::VTCertFingerprint& fingerprint, const std::string& signalingId);
    static std::shared_ptr<Signaling::IVTSignalingParam> createSRtpSignalingParam(
        const VTSrtpParams& srtp, const std::string& signalingId);

    /** Appends a copy of every parameter of the kind `paramType`, in list order; a parameter that cannot
     *  be copied is left out. Returns whether `out` is non-empty. */
    template <typename T>
    static bool findParamFromParams(const std::string& paramType, std::vector<std::shared_ptr<T>>& out,
                                    const Signaling::SignalingParamList& params) {
        for (const auto& param : params) {
            if (!param || param->paramType != paramType) {
                continue;
            }
            try {
                if (auto typed = std::dynamic_pointer_cast<T>(param)) {
                    out.push_back(std::make_shared<T>(*typed));
                }
            } catch (...) {
                /* left out: a copy that could not be made counts as not received */
            }
        }
        return !out.empty();
    }
};

/** The engine's listener of the signalling manager: hands each received set to its callback. */
class RTPSESSignalingNotification final : public Signaling::IVTSignalingNotification {
public:
    using Callback = std::function<void(void* context, Signaling::VTSignalingRecvParams& received)>;

    RTPSESSignalingNotification(void* context, Callback callback);
    ~RTPSESSignalingNotification() override = default;
    RTPSESSignalingNotification(const RTPSESSignalingNotification&) = delete;
    RTPSESSignalingNotification& operator=(const RTPSESSignalingNotification&) = delete;
    RTPSESSignalingNotification(RTPSESSignalingNotification&&) = delete;
    RTPSESSignalingNotification& operator=(RTPSESSignalingNotification&&) = delete;

    /** The room client's delivery thread. Nothing once detached; a standard exception is dropped. */
    void onRecvRemoteParams(Signaling::VTSignalingRecvParams& received) override;

    /** Nothing reaches the instance any more (its release). Engine thread. */
    void detach() { m_context.store(nullptr); }

private:
    std::atomic<void*> m_context;
    const Callback m_callback;
};

/** The engine's receiver of DTLS-SRTP outcomes: hands each to its callback. */
class RTPSESDtlsSrtpNotification final : public DTLS::IVTDtlsSrtpNotification {
public:
    using Callback =
        std::function<void(void* context, bool succeeded, DTLS::VTDtlsSrtpNotificationParam& param)>;

    RTPSESDtlsSrtpNotification(void* context, Callback callback);
    ~RTPSESDtlsSrtpNotification() override = default;

    /** The DTLS session's thread, its lock held. Nothing once detached or without a callback. */
    void onFinishInitiation(bool succeeded, DTLS::VTDtlsSrtpNotificationParam& param) override;

    void detach() { m_context.store(nullptr); }

private:
    std::atomic<void*> m_context;
    const Callback m_callback;
};

}  // namespace VELTRANO::Session

/** What a p2pconn pool message carries to the engine thread: a member's parameter set or a handshake
 *  outcome, for the instance that was bound when it was posted. */
struct RTP_SES_EVENT_P2PCONN {
    struct DTLS_SRTP_ARGS {
        bool succeeded = false;
        /* In the order of the notification record: local key, local salt, remote key, remote salt. */
        Botan::secure_vector<uint8_t> local_master_key;
        Botan::secure_vector<uint8_t> local_master_salt;
        Botan::secure_vector<uint8_t> remote_master_key;
        Botan::secure_vector<uint8_t> remote_master_salt;
        std::string remote_id;
        std::string signaling_id;
    };
    RTP_SES_OBJ* obj = nullptr;
    std::variant<VELTRANO::Signaling::VTSignalingRecvParams, DTLS_SRTP_ARGS> args;
};

/** Copies a received set into a p2pconn message for vtsignaling_notification; a full pool drops it. The
 *  room client's delivery thread. */
void callback_vtsignaling_notification(void* context, VELTRANO::Signaling::VTSignalingRecvParams& received);

/** Engine thread: checks a member's received set and opens the member's session. */
void vtsignaling_notification(RTP_SES_EVENT_P2PCONN& event);

/** Copies a handshake outcome into a p2pconn message for dtls_srtp_notification; a full pool drops it. The
 *  DTLS session's thread. */
void callback_dtls_srtp_notification(void* context, bool succeeded,
                                     VELTRANO::DTLS::VTDtlsSrtpNotificationParam& param);

/** Engine thread: installs a member's keys and starts its SRTP session, or fails the member. */
void dtls_srtp_notification(RTP_SES_EVENT_P2PCONN& event);

/** Makes the four own parameters for the context (signalling id = its connection id). */
void rtp_ses_make_signaling_params(RTP_SES_OBJ* obj, RTP_SES_SIGNALING_CTX* ctx);

/** Starts the own room's signalling manager; true when it runs (kept in obj->signaling). */
bool rtp_ses_start_signaling(RTP_SES_OBJ* obj, const std::shared_ptr<VELTRANO::VTRoomDelegate>& room_delegate,
                             const std::string& room_id, const std::string& own_client_id);
