/*
 * Takes the outcome of a member's DTLS-SRTP handshake from the notification to a running audio
 * session. The notification object calls callback_dtls_srtp_notification, which copies the outcome
 * into a pooled event, and dtls_srtp_notification handles that event on the engine thread. There
 * the member's slot is looked up again, the keys are checked and installed, and phase 2 of the
 * session is opened. Each outcome that finds its slot ends in report_started or report_failed,
 * which tell the application through add_member.
 */
#include "rtp_ses_engine_internal.h"
#include "rtp_ses_member_internal.h"
#include "rtp_ses_room_internal.h"
#include "rtp_ses_signaling_internal.h"

#include <vtinternallog.h>

#include <botan/mem_ops.h>

#include <algorithm>
#include <map>
#include <string>
#include <utility>

using VELTRANO::IVTInternalLog;

namespace VELTRANO::Session {

RTPSESDtlsSrtpNotification::RTPSESDtlsSrtpNotification(void* context, Callback callback)
    : m_context(context), m_callback(std::move(callback)) {}

void RTPSESDtlsSrtpNotification::onFinishInitiation(bool succeeded,
                                                    DTLS::VTDtlsSrtpNotificationParam& param) {
    // Loaded once, so the null check and the call use the same value even if another thread
    // changes m_context in between. A null context silences the notification.
    void* context = m_context.load();
    if (context == nullptr || !m_callback) {
        return;
    }
    m_callback(context, succeeded, param);
}

}  // namespace VELTRANO::Session

namespace {

using Args = RTP_SES_EVENT_P2PCONN::DTLS_SRTP_ARGS;

RTP_SES_REMOTE_INFO* find_handshake_slot(RTP_SES_OBJ* obj, const Args& args) {
    for (RTP_SES_REMOTE_INFO& remote : obj->remote) {
        // The client id alone is not enough: a client that reconnected has the same id but another
        // signaling id, and a late outcome of its earlier connection must not match the new slot.
        // Slots past the handshake are skipped too.
        if (remote.session_state == RTP_SES_SESSION_HANDSHAKE && !remote.member.empty() &&
            remote.recv_params.clientId == args.remote_id &&
            get_signaling_id(remote.recv_params) == args.signaling_id) {
            return &remote;
        }
    }
    return nullptr;
}

/* The reason the outcome cannot be used, or null. */
const char* check_outcome(const Args& args) {
    // Success is checked first, so a failed handshake is reported as such and not as a key size
    // error.
    if (!args.succeeded) {
        return "dtls not succeeded";
    }
    constexpr size_t kKey = VELTRANO::DTLS::kSrtpMasterKeyBytes;
    constexpr size_t kSalt = VELTRANO::DTLS::kSrtpMasterSaltBytes;
    // install_keys copies each list at its full length with no check of its own, so the exact
    // sizes have to be settled here.
    if (args.remote_master_key.size() != kKey || args.local_master_key.size() != kKey ||
        args.remote_master_salt.size() != kSalt || args.local_master_salt.size() != kSalt) {
        return "invalid key/salt size";
    }
    return nullptr;
}

/* Installs the keys in the member's audio session; the slot keeps only the selectors afterwards. */
bool install_keys(RTP_SES_REMOTE_INFO* remote, const Args& args) {
    RTP_SRTP_INFO& info = remote->srtp_info;
    // Local keys protect what this side sends and remote keys open what it receives; swapping them
    // would leave both directions undecodable.
    std::copy(args.local_master_key.begin(), args.local_master_key.end(), info.send_master_key);
    std::copy(args.remote_master_key.begin(), args.remote_master_key.end(), info.recv_master_key);
    std::copy(args.local_master_salt.begin(), args.local_master_salt.end(), info.send_master_salt);
    std::copy(args.remote_master_salt.begin(), args.remote_master_salt.end(), info.recv_master_salt);
    const bool installed = rtp_aud_UpdateSrtpInfo(&remote->aud, &info) == RTP_AUD_OK;
    // Scrubbed whether or not the update succeeded. A plain memset could be dropped by the
    // compiler, as nothing reads these bytes afterwards.
    Botan::secure_scrub_memory(info.send_master_key, sizeof(info.send_master_key));
    Botan::secure_scrub_memory(info.recv_master_key, sizeof(info.recv_master_key));
    Botan::secure_scrub_memory(info.send_master_salt, sizeof(info.send_master_salt));
    Botan::secure_scrub_memory(info.recv_master_salt, sizeof(info.recv_master_salt));
    return installed;
}

const std::string& member_room(const RTP_SES_OBJ* obj, const rtp_ses::MemberID& member) {
    // A linked peer belongs to the connected room, so its journal entry and recording state are
    // looked up under that room's id.
    return member.roomKind() == rtp_ses::MemberID::kRoomKindLinkedPeer ? obj->linked_room_id : obj->room_id;
}

// The order matters to the application: add_member introduces the member with its slot and receive
// buffer before the recording state refers to it.
void report_started(RTP_SES_OBJ* obj, RTP_SES_REMOTE_INFO* remote, uint32_t slot) {
    remote->audio_session_started = 1;
    // A copy, so the notifications below do not depend on the slot keeping its member.
    const rtp_ses::MemberID member = remote->member;
    const std::string room = member_room(obj, member);
    updateJournal(obj, room, member.clientId(), VELTRANO::CONNECTION_STATE::established);
    const RTP_SES_ADD_MEMBER_INFO added{RTP_SES_OK, static_cast<int32_t>(slot), remote->recvbuf};
    obj->notify.add_member(obj->notify_user, member, added, obj->join_id);
    bool recording = false;
    // The room data source is held weakly and may be gone; the member is then reported as not
    // recording.
    if (auto source = obj->room_data_source.lock()) {
        VELTRANO::roomMemberInfo info;
        // info is read only when the lookup succeeded, thanks to the short circuit.
        recording = source->getCurrentRoomMemberInfo(room, member.clientId(), info) &&
                    info.recordingState == VELTRANO::REC_STATE::recording;
    }
    RTP_SES_REC_STATE state{member, recording ? uint8_t{1} : uint8_t{0}};
    obj->notify.notify_updaterecstate(obj->notify_user, state, obj->join_id);
}

void report_failed(RTP_SES_OBJ* obj, RTP_SES_REMOTE_INFO* remote, uint32_t code, const char* reason) {
    // Copied before the slot is closed further down, since the log line and the notification both
    // need it.
    const rtp_ses::MemberID member = remote->member;
    const bool linked = member.roomKind() == rtp_ses::MemberID::kRoomKindLinkedPeer;
    VELTRANO::addILog("add_member failed (open_session_phase_2)",
                      std::map<std::string, std::string>{{"err", std::to_string(static_cast<int32_t>(code))},
                                                         {"reason", reason},
                                                         {"remoteId", member.clientId()},
                                                         {"isRoomConnect", linked ? "1" : "0"}},
                      IVTInternalLog::OTHER, IVTInternalLog::ERR);
    // Slot -1 and an empty receive buffer mark that no session exists for this member.
    const RTP_SES_ADD_MEMBER_INFO failed{code, -1, {0, 0, 0}};
    obj->notify.add_member(obj->notify_user, member, failed, obj->join_id);
    // A failed linked peer ends the state of the room connection as a whole, while an own-room
    // member only gives up its slot.
    if (linked) {
        clear_roomcon_sts(obj);
    } else {
        close_session(remote);
    }
}

}  // namespace

void callback_dtls_srtp_notification(void* context, bool succeeded,
                                     VELTRANO::DTLS::VTDtlsSrtpNotificationParam& param) {
    RTP_SES_EVENT_P2PCONN event;
    event.obj = static_cast<RTP_SES_OBJ*>(context);
    Args args;
    args.succeeded = succeeded;
    // The parameters are copied because the event is handled later on the engine thread, when the
    // notifier's param may no longer exist.
    args.local_master_key = param.localMasterKey;
    args.local_master_salt = param.localMasterSalt;
    args.remote_master_key = param.remoteMasterKey;
    args.remote_master_salt = param.remoteMasterSalt;
    args.remote_id = param.remoteId;
    args.signaling_id = param.signalingId;
    event.args = std::move(args);
    /* A full pool drops the outcome; the member then stays in its handshake state until it leaves. */
    (void)rtp_ses_post_event<RTP_SES_POOL_P2PCONN, &dtls_srtp_notification>(std::move(event));
}

void dtls_srtp_notification(RTP_SES_EVENT_P2PCONN& event) {
    RTP_SES_OBJ* obj = event.obj;
    const auto* args = std::get_if<Args>(&event.args);
    // The instance may have been unbound between posting and handling, so its ctx is checked again
    // here.
    if (obj == nullptr || obj->ctx.load() == nullptr || args == nullptr) {
        return;
    }
    RTP_SES_REMOTE_INFO* remote = find_handshake_slot(obj, *args);
    if (remote == nullptr) {
        return; /* the member left or reconnected meanwhile */
    }
    // The distance from the first element is the slot index: the third element of obj->remote
    // gives 2.
    const auto slot = static_cast<uint32_t>(remote - obj->remote.data());
    /* Reception ran only for the handshake; phase 2 starts it again with the keys. */
    (void)rtp_aud_RecvStop(&remote->aud);
    if (const char* reason = check_outcome(*args)) {
        report_failed(obj, remote, RTP_SES_ERR_SECURE_SESSION, reason);
        return;
    }
    // Leaving the handshake state also keeps a repeated outcome from matching this slot again in
    // find_handshake_slot.
    remote->session_state = RTP_SES_SESSION_SRTP;
    VELTRANO::addILog("[process 3-1] set keys",
                      std::map<std::string, std::string>{{"remoteId", args->remote_id}},
                      IVTInternalLog::OTHER, IVTInternalLog::INFO);
    if (!install_keys(remote, *args)) {
        report_failed(obj, remote, RTP_SES_ERR_SESSION_OPEN, "rtp_aud_UpdateSrtpInfo failed");
        return;
    }
    // Opened only after the keys are in place, because reception starts again in this phase.
    if (open_session_phase_2(remote) != RTP_SES_OK) {
        report_failed(obj, remote, RTP_SES_ERR_SESSION_OPEN, "open_session_phase_2 failed");
        return;
    }
    report_started(obj, remote, slot);
}
