/*
 * Exchanges connection parameters with a member and turns an accepted set into a session.
 * Outgoing, rtp_ses_make_signaling_params fills a context with the own format, delays, fingerprint
 * and SRTP choice, and send_signaling_message passes them to the manager that
 * rtp_ses_start_signaling created. Incoming, callback_vtsignaling_notification posts the member's
 * set to the engine thread, where vtsignaling_notification finds the waiting context, claims a
 * slot and lets accept_member_set check the set and open phase 1. The signaling id ties both
 * directions together: a set is taken only by an active context with the same connection id and
 * client.
 */
#include "rtp_ses_engine_internal.h"
#include "rtp_ses_member_internal.h"
#include "rtp_ses_room_internal.h"
#include "rtp_ses_signaling_internal.h"

#include <vtinternallog.h>

#include <exception>
#include <map>
#include <string>
#include <utility>

using VELTRANO::IVTInternalLog;
using VELTRANO::Session::RTPSESSignalingParamUtil;
using VELTRANO::Signaling::IVTSignalingParam;
using VELTRANO::Signaling::VTAudioDeviceSignalingParam;
using VELTRANO::Signaling::VTAudioFormatSignalingParam;
using VELTRANO::Signaling::VTFingerprintSignalingParam;
using VELTRANO::Signaling::VTSignalingRecvParams;
using VELTRANO::Signaling::VTSrtpSignalingParam;

namespace VELTRANO::Session {

// The codec travels as its plain enum number in code. check_set on the receiving side takes a
// format only with 16 bits and a code below 5.
std::shared_ptr<IVTSignalingParam> RTPSESSignalingParamUtil::createAudioFormatSignalingParam(
    const RTP_AUD_FMT& fmt, RTP_SES_CODEC codec, const std::string& signalingId) {
    auto param = std::make_shared<VTAudioFormatSignalingParam>();
    param->signalingId = signalingId;
    param->freq = fmt.rate;
    param->ch = fmt.channels;
    param->bit = fmt.bits;
    param->code = static_cast<uint32_t>(codec);
    return param;
}

// Delays are kept in milliseconds here and sent in microseconds: 20 ms goes out as 20000.
// fill_open_param divides by 1000 again on the other side.
std::shared_ptr<IVTSignalingParam> RTPSESSignalingParamUtil::createAudiDeviceSignalingParam(
    const VTAudioDeviceParams& delays, const std::string& signalingId) {
    auto param = std::make_shared<VTAudioDeviceSignalingParam>();
    param->signalingId = signalingId;
    param->captureDelay_us = delays.captureDelay * 1000u;
    param->captureInternal_us = delays.captureInternalDelay * 1000u;
    param->captureInterval_us = delays.captureInterval * 1000u;
    param->renderDelay_us = delays.renderDelay * 1000u;
    param->renderInternal_us = delays.renderInternalDelay * 1000u;
    param->renderInterval_us = delays.renderInterval * 1000u;
    return param;
}

// The receiver refuses an empty fingerprint at stage 4, so the certificates must have been taken
// before a set is built; complete_own_entry does this before it starts signalling.
std::shared_ptr<IVTSignalingParam> RTPSESSignalingParamUtil::createFingerprintSignalingParam(
    const Cert::VTCertFingerprint& fingerprint, const std::string& signalingId) {
    auto param = std::make_shared<VTFingerprintSignalingParam>(fingerprint.fingerprint);
    param->signalingId = signalingId;
    return param;
}

// The values are cast without a check, so the engine's constants and the parameter's enums must
// keep the same numbers. check_set relies on this too when it casts them back.
std::shared_ptr<IVTSignalingParam> RTPSESSignalingParamUtil::createSRtpSignalingParam(
    const VTSrtpParams& srtp, const std::string& signalingId) {
    auto param = std::make_shared<VTSrtpSignalingParam>();
    param->signalingId = signalingId;
    param->cipher = static_cast<VTSrtpSignalingParam::CipherType>(srtp.cipher);
    param->auth = static_cast<VTSrtpSignalingParam::AuthType>(srtp.auth);
    param->rccm = static_cast<VTSrtpSignalingParam::RCCmType>(srtp.rccm);
    return param;
}

RTPSESSignalingNotification::RTPSESSignalingNotification(void* context, Callback callback)
    : m_context(context), m_callback(std::move(callback)) {}

void RTPSESSignalingNotification::onRecvRemoteParams(Signaling::VTSignalingRecvParams& received) {
    // Read once into a local, so the check and the call use the same pointer even if another
    // thread clears it meanwhile. A null context means nobody is listening, and the set is
    // dropped.
    void* context = m_context.load();
    if (context == nullptr) {
        return;
    }
    try {
        m_callback(context, received);
    } catch (const std::exception&) {
        /* the room client's thread must go on; the member's set is lost and the member resends */
    }
}

}  // namespace VELTRANO::Session

namespace {

// Stages name the step that refused a set and appear in the error log: 0 no slot, 1 to 4 a missing
// or unacceptable parameter kind, 5 an unusable format, 6 no endpoint pair or a failed session
// open. check_set also returns 0 for success, but accept_member_set moves on to 5 or 6 before it
// can fail again, so a logged 0 means no slot.
constexpr uint32_t kStageNoSlot = 0;
constexpr uint32_t kStageSession = 6;

uint32_t read_delay(uint32_t (*reader)()) {
    // A host may leave a reader unset; its delay is then sent as 0.
    return reader != nullptr ? reader() : 0;
}

/* The parameters of the member's set that the engine accepts, or the stage that refused it. */
struct AcceptedSet {
    // Filled in this order by check_set; when a stage refuses, the later pointers stay null. The
    // objects are shared with the received list, not copied.
    std::shared_ptr<VTAudioFormatSignalingParam> format;
    std::shared_ptr<VTAudioDeviceSignalingParam> device;
    std::shared_ptr<VTSrtpSignalingParam> srtp;
    std::shared_ptr<VTFingerprintSignalingParam> fingerprint;
};

// A member may offer several parameters of one kind. The first that passes accept wins, in the
// order findParamFromParams yields them; null means none was present or none passed.
template <typename T, typename Accept>
std::shared_ptr<T> first_accepted(const VELTRANO::Signaling::SignalingParamList& params, Accept accept) {
    std::vector<std::shared_ptr<T>> found;
    RTPSESSignalingParamUtil::findParamFromParams<T>(T::kParamType, found, params);
    for (const auto& param : found) {
        if (accept(*param)) {
            return param;
        }
    }
    return nullptr;
}

/* Stages 1 to 4; 0 when every kind has an acceptable parameter. */
uint32_t check_set(const VELTRANO::Signaling::SignalingParamList& params, AcceptedSet* set) {
    // Offered 24 bits with code 0 and then 16 bits with code 0, this picks the second. Rate and
    // channel count are not looked at until stage 5.
    set->format = first_accepted<VTAudioFormatSignalingParam>(
        params, [](const VTAudioFormatSignalingParam& p) { return p.bit == 16 && p.code < 5; });
    if (!set->format) {
        return 1;
    }
    // Any device parameter will do, because its delays are measurements and not something to agree
    // on.
    set->device = first_accepted<VTAudioDeviceSignalingParam>(
        params, [](const VTAudioDeviceSignalingParam&) { return true; });
    if (!set->device) {
        return 2;
    }
    set->srtp = first_accepted<VTSrtpSignalingParam>(params, [](const VTSrtpSignalingParam& p) {
        // There is no negotiation: all three values must equal the ones
        // rtp_ses_make_signaling_params sends, otherwise stage 3 refuses the set.
        return static_cast<int32_t>(p.cipher) == RTP_SRTP_CIPHER_AES_CM_128 &&
               static_cast<int32_t>(p.auth) == RTP_SRTP_AUTH_NONE &&
               static_cast<int32_t>(p.rccm) == RTP_SRTP_RCCM;
    });
    if (!set->srtp) {
        return 3;
    }
    set->fingerprint = first_accepted<VTFingerprintSignalingParam>(
        params, [](const VTFingerprintSignalingParam& p) { return !p.fingerprintString.empty(); });
    return set->fingerprint ? 0 : 4;
}

// Dereferences all four pointers, so it may be called only after check_set has returned 0.
void log_accepted_set(const AcceptedSet& set) {
    const auto as_int = [](uint32_t v) { return static_cast<int32_t>(v); };
    VELTRANO::addILog("recv Audio Format Param",
                      std::map<std::string, int32_t>{{"freq", as_int(set.format->freq)},
                                                     {"ch", as_int(set.format->ch)},
                                                     {"bit", as_int(set.format->bit)},
                                                     {"codec", as_int(set.format->code)}},
                      IVTInternalLog::OTHER, IVTInternalLog::DEBUG);
    VELTRANO::addILog("recv Audo Device Param",
                      std::map<std::string, int32_t>{{"cap delay", as_int(set.device->captureDelay_us)},
                                                     {"ren delay", as_int(set.device->renderDelay_us)},
                                                     {"cap internal", as_int(set.device->captureInternal_us)},
                                                     {"ren internal", as_int(set.device->renderInternal_us)},
                                                     {"cap interval", as_int(set.device->captureInterval_us)},
                                                     {"ren interval", as_int(set.device->renderInterval_us)}},
                      IVTInternalLog::OTHER, IVTInternalLog::DEBUG);
    VELTRANO::addILog("recv SRTP Param",
                      std::map<std::string, int32_t>{{"cipher", static_cast<int32_t>(set.srtp->cipher)},
                                                     {"auth", static_cast<int32_t>(set.srtp->auth)},
                                                     {"RCCm", static_cast<int32_t>(set.srtp->rccm)}},
                      IVTInternalLog::OTHER, IVTInternalLog::DEBUG);
    VELTRANO::addILog("recv FingerPrint Param",
                      std::map<std::string, std::string>{{"fingerprint", set.fingerprint->fingerprintString}},
                      IVTInternalLog::OTHER, IVTInternalLog::DEBUG);
}

/* Fills phase 1's record from the accepted set and the context's first path. */
void fill_open_param(const AcceptedSet& set, const RTP_SES_ENDPOINT_PAIR& pair, rtp_ses::MemberID member,
                     const RTP_AUD_FMT& fmt, OPEN_SES_PARAM* prm) {
    // A pair without a definite family leaves the member with the NETC_AF_INET4 given in
    // vtsignaling_notification. member is passed by value, so the caller's copy, used for the
    // failure notice, does not change.
    if (pair.local.addr.family != NETC_AF_ANY) {
        member.setAddressFamily(pair.local.addr.family);
    }
    prm->member = std::move(member);
    prm->codec = static_cast<RTP_SES_CODEC>(set.format->code);
    prm->fmt = fmt;
    // Integer division drops fractions of a millisecond: 20999 becomes 20, and anything below 1000
    // becomes 0.
    prm->render_delay = set.device->renderDelay_us / 1000u;
    prm->capture_delay = set.device->captureDelay_us / 1000u;
    prm->capture_internal_delay = set.device->captureInternal_us / 1000u;
    prm->render_internal_delay = set.device->renderInternal_us / 1000u;
    prm->capture_interval = set.device->captureInterval_us / 1000u;
    prm->render_interval = set.device->renderInterval_us / 1000u;
    prm->local_addr = pair.local.addr;
    prm->remote_addr = pair.remote.addr;
    // RTP and RTCP get the same port on each side, so one endpoint pair is enough for both.
    prm->local_rtp_port = pair.local.port;
    prm->local_rtcp_port = pair.local.port;
    prm->remote_rtp_port = pair.remote.port;
    prm->remote_rtcp_port = pair.remote.port;
    // Starts from a value-initialised record, so the fields not assigned below hold their defaults
    // and nothing from earlier use.
    prm->srtp_info = RTP_SRTP_INFO{};
    prm->srtp_info.cipher = static_cast<uint8_t>(set.srtp->cipher);
    prm->srtp_info.auth = static_cast<uint8_t>(set.srtp->auth);
    prm->srtp_info.rccm = static_cast<uint8_t>(set.srtp->rccm);
}

/* Stages 1 to 6 for a member whose slot was chosen; 0 once the member's handshake is under way. */
uint32_t accept_member_set(RTP_SES_OBJ* obj, RTP_SES_SIGNALING_CTX* ctx, uint32_t slot,
                           const VTSignalingRecvParams& received, const rtp_ses::MemberID& member,
                           uint32_t* stage) {
    RTP_SES_REMOTE_INFO& remote = obj->remote[slot];
    // Clears what an earlier member left in the slot before the new set is stored. The set is then
    // checked from the slot's own list, which keeps the parameter objects alive after the event is
    // gone.
    remote.reset();
    remote.recv_params.clientId = received.clientId;
    remote.recv_params.params = received.params;
    AcceptedSet set;
    *stage = check_set(remote.recv_params.params, &set);
    if (*stage != 0) {
        return RTP_SES_ERR_SIGNALING_INCOMPLETE;
    }
    log_accepted_set(set);
    // Stored before the session opens, so the slot already holds the fingerprint the member
    // announced when phase 1 starts.
    remote.remote_fingerprint = set.fingerprint->fingerprintString;
    const RTP_AUD_FMT fmt{set.format->freq, static_cast<uint8_t>(set.format->ch),
                          static_cast<uint8_t>(set.format->bit)};
    const auto codec = static_cast<RTP_SES_CODEC>(set.format->code);
    // The wire fields are wider than the engine's format, so the originals are checked as well as
    // the narrowed copy. A channel count of 258 would shrink to 2 and pass as stereo; the
    // comparison with 0xFF refuses it.
    if (set.format->freq != fmt.rate || set.format->ch > 0xFFu || set.format->bit > 0xFFu ||
        !validate_audio_format(&fmt, codec)) {
        *stage = 5;
        return RTP_SES_ERR_ROOM_REFUSED;
    }
    *stage = kStageSession;
    // The session needs a local and a remote address. Calling front() on an empty list would be
    // undefined, so a set that comes before any pair is refused at stage 6.
    if (ctx->endpoint_pairs.empty()) {
        return RTP_SES_ERR_SIGNALING_INCOMPLETE;
    }
    OPEN_SES_PARAM prm;
    fill_open_param(set, ctx->endpoint_pairs.front(), member, fmt, &prm);
    return open_session_phase_1(obj, slot, &prm);
}

}  // namespace

// Builds the own set from the current format, device delays and certificate. Nothing is sent here;
// the set stays in the context so that a repeat can send the same one.
void rtp_ses_make_signaling_params(RTP_SES_OBJ* obj, RTP_SES_SIGNALING_CTX* ctx) {
    const std::string& id = ctx->connection_id;
    const RTP_SES_DEV_DELAYFUNCS& funcs = obj->dev.delay_funcs;
    RTPSESSignalingParamUtil::VTAudioDeviceParams delays;
    delays.captureDelay = read_delay(funcs.get_capture_delay);
    // One reader serves the internal delay and one the interval, so capture and render report the
    // same value for both.
    delays.captureInternalDelay = read_delay(funcs.get_internal_delay);
    delays.captureInterval = read_delay(funcs.get_interval);
    delays.renderDelay = read_delay(funcs.get_render_delay);
    delays.renderInternalDelay = read_delay(funcs.get_internal_delay);
    delays.renderInterval = read_delay(funcs.get_interval);
    // Certificate 0 belongs to the own room and 1 to the linked room. Both entries must be filled,
    // which rtp_ses_take_current_certs ensures by accepting exactly two.
    const VELTRANO::Cert::VTCertificate& cert = obj->certs[ctx->roomcon != 0 ? 1 : 0];
    const VELTRANO::Cert::VTCertFingerprint fingerprint{cert.fingerprintAlgorithm, cert.fingerprint};
    const RTPSESSignalingParamUtil::VTSrtpParams srtp{RTP_SRTP_AUTH_NONE, RTP_SRTP_CIPHER_AES_CM_128,
                                                      RTP_SRTP_RCCM};
    // Without this, a second call on the same context would append another four parameters to the
    // old ones.
    ctx->params.clear();
    ctx->params.push_back(
        RTPSESSignalingParamUtil::createAudioFormatSignalingParam(obj->own_fmt, obj->own_codec, id));
    ctx->params.push_back(RTPSESSignalingParamUtil::createAudiDeviceSignalingParam(delays, id));
    ctx->params.push_back(RTPSESSignalingParamUtil::createFingerprintSignalingParam(fingerprint, id));
    ctx->params.push_back(RTPSESSignalingParamUtil::createSRtpSignalingParam(srtp, id));
}

void send_signaling_message(RTP_SES_SIGNALING_CTX* ctx, RTP_SES_OBJ* obj) {
    // Without a running manager the message is skipped and no error is raised.
    if (!obj->signaling) {
        return;
    }
    VELTRANO::Session::RTPSESSignalingSendParam send;
    send.destination = ctx->remote_client_id;
    send.params = ctx->params;
    if (ctx->roomcon != 0) {
        /* The manager runs for the own room; the linked room's peer is reachable only in the linked room. */
        send.roomId = ctx->room_id;
    }
    (void)obj->signaling->sendSignalingParam(send); /* a refused send is simply repeated by the tick */
    VELTRANO::addILog("[process 2-2] send Signaling Params",
                      std::map<std::string, std::string>{{"remoteId", ctx->remote_client_id}},
                      IVTInternalLog::OTHER, IVTInternalLog::INFO);
}

bool rtp_ses_start_signaling(RTP_SES_OBJ* obj, const std::shared_ptr<VELTRANO::VTRoomDelegate>& room_delegate,
                             const std::string& room_id, const std::string& own_client_id) {
    // Ends a manager left from an earlier entry, so there is at most one for an instance.
    rtp_ses_end_signaling(obj);
    auto manager = VELTRANO::Session::IRTPSESSignalingManager::createInstance();
    VELTRANO::Session::RTPSESSignalingStartParam start;
    start.roomDelegate = room_delegate;
    start.notification = obj->sig_notify;
    start.roomId = room_id;
    start.clientId = own_client_id;
    // The new manager is kept in a local until it has started. After a failure obj->signaling is
    // therefore empty, and send_signaling_message does nothing.
    if (!manager || !manager->startSignaling(start)) {
        return false;
    }
    obj->signaling = std::move(manager);
    return true;
}

// May be called at any time and repeatedly; without a manager it has no effect.
void rtp_ses_end_signaling(RTP_SES_OBJ* obj) {
    if (obj->signaling) {
        (void)obj->signaling->endSignaling();
        obj->signaling.reset();
    }
}

// Called with the instance as context. It only packs the pointer and the set into an event and
// leaves the checks to the engine thread, so it must not read or change the instance. If the event
// cannot be posted, the set is dropped.
void callback_vtsignaling_notification(void* context, VTSignalingRecvParams& received) {
    auto* obj = static_cast<RTP_SES_OBJ*>(context);
    RTP_SES_EVENT_P2PCONN event;
    event.obj = obj;
    event.args = received; /* the list shares the parameter objects */
    (void)rtp_ses_post_event<RTP_SES_POOL_P2PCONN, &vtsignaling_notification>(std::move(event));
}

void vtsignaling_notification(RTP_SES_EVENT_P2PCONN& event) {
    RTP_SES_OBJ* obj = event.obj;
    auto* received = std::get_if<VTSignalingRecvParams>(&event.args);
    // The instance may have been unbound while the event was queued, which a null ctx shows. An
    // empty list is dropped as well, before the signaling id is read from the set.
    if (obj == nullptr || obj->ctx.load() == nullptr || received == nullptr || received->params.empty()) {
        return;
    }
    const std::string& signaling_id = get_signaling_id(*received);
    RTP_SES_SIGNALING_CTX* ctx = nullptr;
    // All three conditions matter: active skips finished exchanges, the client id keeps members
    // apart, and the connection id rejects a set that answers an earlier exchange with the same
    // member.
    for (RTP_SES_SIGNALING_CTX& candidate : obj->sig) {
        if (candidate.active != 0 && candidate.remote_client_id == received->clientId &&
            candidate.connection_id == signaling_id) {
            ctx = &candidate;
            break;
        }
    }
    if (ctx == nullptr) {
        return; /* late, repeated, foreign, or of an exchange that was started over */
    }
    VELTRANO::addILog(
        "[process 2-3] recv Signaling",
        std::map<std::string, std::string>{{"remoteId", received->clientId}, {"signalingId", signaling_id}},
        IVTInternalLog::OTHER, IVTInternalLog::INFO);
    // The context's flags fix the member's kind, with roomcon taking precedence over temporary.
    // The kind has to match the one used by later look-ups, because find_remoteinfo_from_memberid
    // compares client id and kind.
    const rtp_ses::MemberID member(NETC_AF_INET4, received->clientId,
                                   ctx->roomcon != 0     ? rtp_ses::MemberID::kRoomKindLinkedPeer
                                   : ctx->temporary != 0 ? rtp_ses::MemberID::kRoomKindTemporary
                                                         : rtp_ses::MemberID::kRoomKindMember);
    // Closed before the set is examined, whatever the outcome. When the member repeats its set,
    // the search above finds no active context and the repeat is ignored, so one exchange cannot
    // open two sessions.
    ctx->active = 0;
    uint32_t stage = kStageNoSlot;
    // Stands when no slot is available: a negative slot skips the check, and the member is
    // reported with this code and stage 0.
    uint32_t code = RTP_SES_ERR_FAILED;
    const int32_t slot = rtp_ses_choose_member_slot(obj, member, ctx->roomcon != 0);
    if (slot >= 0) {
        code = accept_member_set(obj, ctx, static_cast<uint32_t>(slot), *received, member, &stage);
        // An empty member means the slot was not taken over by a session.
        if (code != RTP_SES_OK && obj->remote[static_cast<uint32_t>(slot)].member.empty()) {
            /* a refused set leaves nothing in the free slot that a later outcome could match */
            obj->remote[static_cast<uint32_t>(slot)].reset();
        }
    }
    if (code != RTP_SES_OK) {
        const uint8_t roomcon = ctx->roomcon;
        // A linked peer refused after getting a slot ends the whole room connection. Without a
        // slot nothing was set up for this peer, and the connection's state is left alone.
        if (roomcon != 0 && stage != kStageNoSlot) {
            clear_roomcon_sts(obj);
        }
        VELTRANO::addILog("add_member failed (on_recv_signaling)",
                          std::map<std::string, std::string>{{"stage", std::to_string(stage)},
                                                             {"remoteId", received->clientId},
                                                             {"isRoomConnect", std::to_string(roomcon)}},
                          IVTInternalLog::OTHER, IVTInternalLog::ERR);
        const RTP_SES_ADD_MEMBER_INFO failed{code, -1, {0, 0, 0}};
        // The application hears of the refusal through the same callback that announces members,
        // with the code in the record. Success is not reported here, since the handshake is then
        // still under way.
        obj->notify.add_member(obj->notify_user, member, failed, obj->join_id);
    }
    /* The member hears the own set once more, whatever the outcome. */
    send_signaling_message(ctx, obj);
}
