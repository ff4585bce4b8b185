/*
 * Carries room events from the room client's threads to the engine thread and applies them to the
 * instance they were registered for. callback_vtroom_event_receiver only posts the event;
 * vtroom_event_receiver later finds the bound instance, serves the kinds that need no room match,
 * and passes the others on by whether they concern the own or the linked room. Service failures
 * lead to start_vtroom_restore_process, whose state in obj (restore_retries, restore_timer_ms,
 * restore_since) also decides how later errors are treated. The mapping of room results, the
 * journal access and the choice of the signalling start are helpers for the rest of the room flow.
 */
#include "rtp_ses_audfmt_internal.h"
#include "rtp_ses_engine_internal.h"
#include "rtp_ses_member_internal.h"
#include "rtp_ses_room_internal.h"
#include "rtp_ses_signaling_internal.h"

#include <RTPSESUserMessage.h>
#include <vtinternallog.h>

#include <cstdlib>
#include <string>

namespace {

using VELTRANO::IVTInternalLog;
using VELTRANO::RoomEventKind;
using VELTRANO::RoomEventObject;

// Two service errors 1 to 60000 ms apart start a restore; a single one only records its time.
constexpr uint32_t kServiceErrorWindowMs = 60000;
constexpr int32_t kRestoreFirstDelayMs = 3000;
constexpr int32_t kRestoreRetries = 2;

/* The instance an event was registered for, while it is bound. */
RTP_SES_OBJ* bound_owner(const RoomEventObject& event) {
    // An event can wait in the pool while its instance is released, so event.owner is compared
    // with the known instances and not dereferenced. A null ctx marks an instance that is no
    // longer bound, and its events are dropped.
    for (uint32_t i = 0; i < RTP_SES_INSTANCES; ++i) {
        RTP_SES_OBJ* obj = rtp_ses_instance(i);
        if (obj == event.owner && obj->ctx.load() != nullptr) {
            return obj;
        }
    }
    return nullptr;
}

/* The room id of the payload the kind names; null for kinds without one. */
const std::string* event_room_id(const RoomEventObject& event) {
    // The returned pointer refers into the event and is valid only as long as the event is.
    switch (event.kind) {
        case RoomEventKind::roomEntered:
            return &event.room.roomId;
        case RoomEventKind::peerConnectionResult:
            return &event.connectionInfo.roomId;
        case RoomEventKind::memberLeft:
            return &event.memberInfo.roomId;
        case RoomEventKind::recStateChanged:
            return &event.recState.roomId;
        case RoomEventKind::userMessageReceived:
            return &event.userMessage.roomId;
        case RoomEventKind::leftRoom:
            return &event.leave.roomId;
        default:
            return nullptr;
    }
}

enum class RoomMatch { NONE, OWN, LINKED };

RoomMatch match_room(const RTP_SES_OBJ* obj, const std::string& room_id) {
    // Outside a room the stored ids are empty, so without this check an event with an empty id
    // would match as the own room.
    if (room_id.empty()) {
        return RoomMatch::NONE;
    }
    if (room_id == obj->room_id) {
        return RoomMatch::OWN;
    }
    return room_id == obj->linked_room_id ? RoomMatch::LINKED : RoomMatch::NONE;
}

/* A member of the own room may have entered time-limited, so it is looked up under both kinds. */
RTP_SES_REMOTE_INFO* find_event_member(RTP_SES_OBJ* obj, const std::string& client_id, RoomMatch match,
                                       rtp_ses::MemberID* member) {
    *member = rtp_ses::MemberID(client_id);
    member->setRoomKind(match == RoomMatch::LINKED ? rtp_ses::MemberID::kRoomKindLinkedPeer
                                                   : rtp_ses::MemberID::kRoomKindMember);
    RTP_SES_REMOTE_INFO* remote = find_remoteinfo_from_memberid(obj, *member);
    // The first look-up used kRoomKindMember. A time-limited member is stored under
    // kRoomKindTemporary and would be missed without the second one; linked peers have a single
    // kind and need no second try.
    if (remote == nullptr && match == RoomMatch::OWN) {
        member->setRoomKind(rtp_ses::MemberID::kRoomKindTemporary);
        remote = find_remoteinfo_from_memberid(obj, *member);
    }
    return remote;
}

void member_left(RTP_SES_OBJ* obj, const RoomEventObject& event, RoomMatch match) {
    rtp_ses::MemberID member;
    // A member that never got a slot, or has already lost it, is ignored.
    if (RTP_SES_REMOTE_INFO* remote = find_event_member(obj, event.memberInfo.clientId, match, &member)) {
        do_del_member(remote);
    }
}

void rec_state_changed(RTP_SES_OBJ* obj, const RoomEventObject& event, RoomMatch match) {
    rtp_ses::MemberID member;
    if (find_event_member(obj, event.recState.clientId, match, &member) == nullptr) {
        return;
    }
    // Any state other than recording is reported as 0.
    RTP_SES_REC_STATE state{member,
                            event.recState.state == VELTRANO::REC_STATE::recording ? uint8_t{1} : uint8_t{0}};
    obj->notify.notify_updaterecstate(obj->notify_user, state, obj->join_id);
}

void user_message_received(RTP_SES_OBJ* obj, const RoomEventObject& event, RoomMatch match) {
    const VELTRANO::roomUserMessage& message = event.userMessage;
    rtp_ses::MemberID member;
    RTP_SES_REMOTE_INFO* remote = find_event_member(obj, message.clientId, match, &member);
    if (remote == nullptr) {
        return;
    }
    VELTRANO::addILog("RTP-SES recv_user_message",
                      {{"remoteId", message.clientId}, {"roomId", message.roomId}, {"label", message.label}},
                      IVTInternalLog::OTHER, IVTInternalLog::DEBUG);
    VELTRANO::addILog("RTP-SES recv_user_message msg", {{"message", message.message}}, IVTInternalLog::OTHER,
                      IVTInternalLog::VERBOSE);
    if (message.label == VELTRANO::RTPSESUserMessage::kRecvBufSizeLabel) {
        VELTRANO::RTPSESUserMessage::RecvBufSizeParams params;
        // A message that cannot be parsed leaves the stored size as it was and causes no callback.
        if (params.setParamFromUserMessage(message.message)) {
            remote->remote_recvbuf_size = params.currentRecvBufSize;
            obj->notify.notify_updatenetworkinfo(obj->notify_user, member, obj->join_id);
        }
    } else if (message.label == VELTRANO::RTPSESUserMessage::kAudioFmtLabel) {
        /* A time-limited listener's format is fixed by its entry. */
        if (member.roomKind() != rtp_ses::MemberID::kRoomKindTemporary) {
            rtp_ses_audfmt_received(remote, message.message);
        }
    }
    /* Any other label is not the engine's. */
}

void own_client_left(RTP_SES_OBJ* obj, const RoomEventObject& event, RoomMatch match) {
    // A leave the engine asked for is already handled where it was requested; going on would leave
    // the group a second time and report it to the application.
    if (event.leave.code == VELTRANO::leaveReason::kOwnRequest) {
        return;
    }
    // Losing the linked room ends just the room connection; the own room and its join go on.
    if (match == RoomMatch::LINKED) {
        clear_roomcon_sts(obj);
        return;
    }
    // Taken before the leave, so that notify_leave names the join that has ended whatever the
    // leave does to the field.
    const int32_t join_id = obj->join_id;
    (void)rtp_ses_leave_group(obj);
    obj->notify.notify_leave(obj->notify_user, join_id);
}

/* The invitation names the link room, which is neither of the engine's rooms yet, so it is matched by
 * its own rule instead of the room matching of the other kinds. */
void link_invitation(RTP_SES_OBJ* obj, const RoomEventObject& event) {
    const VELTRANO::roomInfo& room = event.room;
    // One link at a time: while a linked room is set, further invitations are dropped without
    // telling the application.
    if (room.roomId.empty() || !room.isLinkRoom || !obj->linked_room_id.empty()) {
        return;
    }
    const RTP_SES_ROOMINFO info{room.roomId, room.name, room.ownerUserId};
    obj->notify.recv_roomconnect(obj->notify_user, &info, obj->join_id);
}

void service_error(RTP_SES_OBJ* obj) {
    const uint32_t now = rtp_ses_now();
    // Unsigned subtraction stays right when the tick counter wraps: since 0xFFFFFFF0 and now 0x10
    // give 32 ms. With errors at 100000 and 130000 the second sees 30000 and restores; at 100000
    // and 170000 it sees 70000 and only moves the mark. Two errors in the same tick give 0 and
    // count as one.
    const uint32_t elapsed = now - obj->restore_since;
    if (elapsed >= 1 && elapsed <= kServiceErrorWindowMs) {
        VELTRANO::addILog("need to restore due to server connection error",
                          {{"lastTick", static_cast<int32_t>(obj->restore_since)},
                           {"currentTick", static_cast<int32_t>(now)}},
                          IVTInternalLog::OTHER, IVTInternalLog::ERR);
        // Set before the restore starts, because a failed first attempt overwrites it with an
        // older mark.
        obj->restore_since = now;
        start_vtroom_restore_process(obj);
    } else {
        obj->restore_since = now;
    }
}

std::atomic<RTP_SES_SIGNALING_START_FN> g_test_signaling_start{nullptr};

}  // namespace

// Several room results share one code, so the mapping cannot be reversed. Unlisted values come out
// negative whatever their sign: 5 and -5 both give 0xFFFFFFFB. An unlisted 1 or -1 gives
// 0xFFFFFFFF, which is also RTP_SES_ERR_NOT_RUNNING.
uint32_t map_err_vtroom(int32_t result) {
    namespace RoomResult = VELTRANO::RoomResult;
    switch (result) {
        case RoomResult::kSuccess:
            return RTP_SES_OK;
        case RoomResult::kFailed:
        case RoomResult::kBlocked:
        case RoomResult::kAlreadyEntered:
            return RTP_SES_ERR_ROOM_REFUSED;
        case RoomResult::kResult2999:
            return RTP_SES_ERR_ROOM_2999;
        case RoomResult::kWrongPassword:
            return RTP_SES_ERR_ROOM_PASSWORD;
        case RoomResult::kResult2995:
            return RTP_SES_ERR_ROOM_2995;
        case RoomResult::kNoSuchRoom:
            return RTP_SES_ERR_ROOM_NOT_FOUND;
        case RoomResult::kOwnRoomLimit:
            return RTP_SES_ERR_ROOM_2993;
        case RoomResult::kRoomFull:
            return RTP_SES_ERR_ROOM_FULL;
        default:
            break;
    }
    /* -|v| as a 32-bit code; INT32_MIN stays itself. */
    const int64_t magnitude = std::llabs(static_cast<int64_t>(result));
    // The 64-bit detour is needed because the magnitude of INT32_MIN does not fit in 32 bits.
    return static_cast<uint32_t>(-magnitude);
}

std::shared_ptr<VELTRANO::IVTMemberJournal> getJournalPtr(RTP_SES_OBJ* obj) {
    if (auto source = obj->room_data_source.lock()) {
        return source->getRoomMemberJournal();
    }
    return nullptr;
}

void updateJournal(RTP_SES_OBJ* obj, const std::string& room_id, const std::string& client_id,
                   const VELTRANO::VTMemberState& state) {
    // The journal is fetched anew for each write, as the data source is held weakly and may have
    // gone since the last one.
    if (auto journal = getJournalPtr(obj)) {
        (void)journal->updateState(VELTRANO::VTMemberIdentity(room_id, client_id), state);
    }
}

bool rtp_ses_register_room_events(RTP_SES_OBJ* obj) {
    auto delegate = obj->room_delegate.lock();
    if (!delegate) {
        return false;
    }
    // Stored in obj because removal has to pass the same function object. The obj given alongside
    // it is the owner that bound_owner looks for in events.
    obj->room_event_fn = VELTRANO::RoomEventReceiverFunction(&callback_vtroom_event_receiver);
    if (!delegate->addRoomEventReceiver(obj->room_event_fn, obj)) {
        // Cleared so that a set room_event_fn means registered, which is what
        // rtp_ses_unregister_room_events tests.
        obj->room_event_fn = nullptr;
        return false;
    }
    return true;
}

void rtp_ses_unregister_room_events(RTP_SES_OBJ* obj) {
    if (!obj->room_event_fn) {
        return;
    }
    if (auto delegate = obj->room_delegate.lock()) {
        (void)delegate->delRoomEventReceiver(obj->room_event_fn);
    }
    // Dropped even when the client has gone, so a second call does nothing and a new registration
    // starts afresh.
    obj->room_event_fn = nullptr;
}

// Runs outside the engine thread and therefore touches no instance state.
bool callback_vtroom_event_receiver(RoomEventObject& event) {
    if (rtp_ses_mod_state() != RTP_SES_MOD_RUNNING) {
        return false;
    }
    return rtp_ses_post_event<RTP_SES_POOL_VTROOM, &vtroom_event_receiver>(event);
}

void vtroom_event_receiver(RoomEventObject& event) {
    RTP_SES_OBJ* obj = bound_owner(event);
    if (obj == nullptr) {
        return;
    }
    // These kinds are served before the room match: an invitation names a room not yet linked,
    // service failures concern the connection and not a room, and a peer connection result does
    // its own room check.
    switch (event.kind) {
        case RoomEventKind::linkInvitation:
            link_invitation(obj, event);
            return;
        case RoomEventKind::serviceDisconnected:
            VELTRANO::addILog("need to restore due to lost server connection", IVTInternalLog::OTHER,
                              IVTInternalLog::ERR);
            start_vtroom_restore_process(obj);
            return;
        case RoomEventKind::serviceError:
            service_error(obj);
            return;
        case RoomEventKind::peerConnectionResult:
            /* Logs an unknown room itself. */
            rtp_ses_peer_connection_result(obj, event);
            return;
        default:
            break;
    }
    const std::string* room_id = event_room_id(event);
    if (room_id == nullptr) {
        return; /* a kind the engine does not handle */
    }
    const RoomMatch match = match_room(obj, *room_id);
    // Late events of a room already left end here.
    if (match == RoomMatch::NONE) {
        return;
    }
    switch (event.kind) {
        case RoomEventKind::roomEntered:
            rtp_ses_room_entered(obj, event, match == RoomMatch::LINKED);
            break;
        case RoomEventKind::memberLeft:
            member_left(obj, event, match);
            break;
        case RoomEventKind::recStateChanged:
            rec_state_changed(obj, event, match);
            break;
        case RoomEventKind::userMessageReceived:
            user_message_received(obj, event, match);
            break;
        case RoomEventKind::leftRoom:
            own_client_left(obj, event, match);
            break;
        default:
            break;
    }
}

void start_vtroom_restore_process(RTP_SES_OBJ* obj) {
    // The value -1 means no restore is running. Anything else means retries are pending, and a new
    // failure must not restart their count or delay.
    if (obj->restore_retries != -1) {
        return;
    }
    if (try_vtroom_restore(obj)) {
        rtp_ses_clear_restore_retry_timer_prm(obj);
        return;
    }
    // After a failed first attempt the next is due in 3000 ms, with 2 retries left.
    obj->restore_timer_ms = kRestoreFirstDelayMs;
    obj->restore_retries = kRestoreRetries;
    // Puts the mark 63000 ms back, outside the 60000 ms window, so a service error right after
    // this is treated as a first one and only recorded. The subtraction may wrap; service_error's
    // difference still comes out as 63000.
    obj->restore_since = rtp_ses_now() - 63000u;
}

void rtp_ses_test_SetSignalingStart(RTP_SES_SIGNALING_START_FN start) {
    g_test_signaling_start.store(start);
}

RTP_SES_SIGNALING_START_FN rtp_ses_signaling_start() {
    // Loaded once, so that the test and the returned value agree even if the hook is changed in
    // between.
    RTP_SES_SIGNALING_START_FN start = g_test_signaling_start.load();
    return start != nullptr ? start : rtp_ses_start_signaling;
}
