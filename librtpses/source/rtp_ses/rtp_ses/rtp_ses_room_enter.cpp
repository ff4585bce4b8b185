/*
 * Settles an attempt to enter a room: the room client's entry event either completes the join,
 * triggers one retry, or ends in a failure report to the application. rtp_ses_room_entered
 * decides; for the own room complete_own_entry takes the certificates and starts signalling, and a
 * failure at any step goes through own_entry_failed, which resets what the join had set. The
 * password in obj has to survive until the outcome is final, because the retry enters with it
 * again. enter_retry_count carries the retry from one event to the next.
 */
#include "rtp_ses_engine_internal.h"
#include "rtp_ses_room_internal.h"
#include "rtp_ses_wipe_internal.h"

#include <vtinternallog.h>

#include <string>

namespace {

using VELTRANO::IVTInternalLog;
using VELTRANO::RoomEventObject;
using VELTRANO::VTRoomDelegate;

constexpr int32_t kTimeLimitMs = 30000;
constexpr int32_t kRoomOnline = 1;

/* Leaves and enters once more after "already entered": the service still holds an old entry of this client.
 */
bool retry_conflicting_entry(RTP_SES_OBJ* obj, const std::string& room_id, bool linked) {
    VELTRANO::addILog("join room failed with conflict, retrying",
                      {{"roomId", room_id}, {"retryCount", std::to_string(obj->enter_retry_count)}},
                      IVTInternalLog::OTHER, IVTInternalLog::INFO);
    // The client is held only weakly, so it is locked for the whole exchange. An expired client or
    // a refused leave gives false, which the caller turns into RTP_SES_ERR_FAILED.
    auto delegate = obj->room_delegate.lock();
    if (!delegate || !delegate->leaveRooom(room_id, true)) {
        return false;
    }
    if (obj->owner != 0) {
        VTRoomDelegate::roomStateParam state;
        state.roomId = room_id;
        state.status = kRoomOnline;
        (void)delegate->setRoomState(state);
    }
    VTRoomDelegate::roomEnterParam enter;
    enter.roomId = room_id;
    enter.password = obj->password;
    enter.isRoomConnection = linked;
    enter.isTemporary = !linked && obj->time_limited != 0;
    (void)delegate->enterRoom(enter);
    // The request has its own copy of the password, wiped here; the one in obj is wiped once the
    // next event is final.
    rtp_ses_wipe_string(enter.password);
    // With the count at 1, a second kAlreadyEntered is not retried and is reported as
    // RTP_SES_ERR_ROOM_REFUSED.
    obj->enter_retry_count += 1;
    return true;
}

/* The room service let the user in (or refused); either way the engine ends this entry here. */
void leave_entered_room(RTP_SES_OBJ* obj, const RoomEventObject& event) {
    // A non-zero result means the service did not let us in, so there is no room to leave.
    if (event.result != 0) {
        return;
    }
    if (auto delegate = obj->room_delegate.lock()) {
        (void)delegate->leaveRooom(event.room.roomId, false);
    }
}

/* Reports a failed entry of the own or the linked room, after leaving a room the service let us into. */
void report_entry_failure(RTP_SES_OBJ* obj, const RoomEventObject& event, uint32_t code,
                          const char* log_text) {
    leave_entered_room(obj, event);
    obj->notify.notify_joinresult(obj->notify_user, static_cast<int32_t>(code), nullptr, obj->join_id);
    VELTRANO::addILog(log_text, {{"err", static_cast<int32_t>(code)}}, IVTInternalLog::OTHER,
                      IVTInternalLog::ERR);
}

// The report comes first because it passes join_id, which is zeroed afterwards. Once room_id is
// empty, match_room no longer takes late events of this room for the own room.
void own_entry_failed(RTP_SES_OBJ* obj, const RoomEventObject& event, uint32_t code) {
    report_entry_failure(obj, event, code, "callback notify_joinresult error");
    obj->room_id.clear();
    rtp_ses_clear_certs(obj);
    obj->time_limited = 0;
    obj->time_limit_ms = -1;
    obj->join_id = 0;
}

/* The own room is entered: certificates, signalling, then the application hears of it. */
uint32_t complete_own_entry(RTP_SES_OBJ* obj, const RoomEventObject& event) {
    // If a later step fails, own_entry_failed sets the limit back to -1.
    if (obj->time_limited != 0) {
        obj->time_limit_ms = kTimeLimitMs;
    }
    auto account = obj->account_data_source.lock();
    if (!account) {
        return RTP_SES_ERR_FAILED;
    }
    const std::string own_client_id = account->getClientId();
    if (!obj->cert_creator || !rtp_ses_take_current_certs(obj)) {
        return RTP_SES_ERR_FAILED;
    }
    VELTRANO::addILog("[process 1] create certs", IVTInternalLog::OTHER, IVTInternalLog::INFO);
    auto delegate = obj->room_delegate.lock();
    if (!delegate || !rtp_ses_signaling_start()(obj, delegate, event.room.roomId, own_client_id)) {
        return RTP_SES_ERR_FAILED;
    }
    VELTRANO::addILog("[process 2-0] start Signaling", IVTInternalLog::OTHER, IVTInternalLog::INFO);
    // This record lives on the stack, so the pointer handed to the application is valid only
    // during the callback.
    const RTP_SES_JOINRESULT joined{static_cast<uint32_t>(event.room.onlineRemainingSecs)};
    obj->notify.notify_joinresult(obj->notify_user, 0, &joined, obj->join_id);
    VELTRANO::addILog("callback notify_joinresult",
                      {{"err", 0}, {"remain_time", static_cast<int32_t>(joined.remaining_s)}},
                      IVTInternalLog::OTHER, IVTInternalLog::INFO);
    return RTP_SES_OK;
}

}  // namespace

void rtp_ses_room_entered(RTP_SES_OBJ* obj, const RoomEventObject& event, bool linked) {
    uint32_t code = map_err_vtroom(event.result);
    if (event.result == VELTRANO::RoomResult::kAlreadyEntered && obj->enter_retry_count == 0) {
        if (retry_conflicting_entry(obj, event.room.roomId, linked)) {
            return; /* the next entry event decides */
        }
        code = RTP_SES_ERR_FAILED;
    }
    obj->enter_retry_count = 0;
    rtp_ses_wipe_string(obj->password);
    if (linked) {
        if (code != RTP_SES_OK) {
            report_entry_failure(obj, event, code, "callback notify_joinresult error for roomcon");
            clear_roomcon_sts(obj);
        }
        return; /* the linked room's peer arrives as a peer connection result */
    }
    if (code == RTP_SES_OK) {
        // The service may report success and a local step still fail, for example when signalling
        // does not start. Then event.result is 0 while code is not, and that is the case in which
        // leave_entered_room really leaves.
        code = complete_own_entry(obj, event);
    }
    if (code != RTP_SES_OK) {
        own_entry_failed(obj, event, code);
    }
}
