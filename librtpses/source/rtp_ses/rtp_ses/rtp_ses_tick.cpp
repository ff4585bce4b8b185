#include "rtp_ses_tick_internal.h"
#include "rtp_ses_room_internal.h"

#include <IVTUDPPortKeeper.h>
#include <vtinternallog.h>

namespace {

using VELTRANO::IVTInternalLog;

/* Subtracts the elapsed time without overflowing a count that was already far below zero. */
int32_t count_down(int32_t remaining_ms, uint32_t elapsed_ms) {
    const int64_t left = static_cast<int64_t>(remaining_ms) - static_cast<int64_t>(elapsed_ms);
    return left < INT32_MIN ? INT32_MIN : static_cast<int32_t>(left);
}

rtp_ses::MemberID member_of(const RTP_SES_SIGNALING_CTX& ctx) {
    rtp_ses::MemberID member(ctx.remote_client_id);
    if (!ctx.endpoint_pairs.empty() && ctx.endpoint_pairs.front().local.addr.family != NETC_AF_ANY) {
        member.setAddressFamily(ctx.endpoint_pairs.front().local.addr.family);
    }
    member.setRoomKind(ctx.roomcon != 0     ? rtp_ses::MemberID::kRoomKindLinkedPeer
                       : ctx.temporary != 0 ? rtp_ses::MemberID::kRoomKindTemporary
                                            : rtp_ses::MemberID::kRoomKindMember);
    return member;
}

void give_up_signaling(RTP_SES_OBJ* obj, RTP_SES_SIGNALING_CTX& ctx) {
    ctx.active = 0;
    if (!ctx.endpoint_pairs.empty()) {
        const RTP_SES_ENDPOINT_PAIR& pair = ctx.endpoint_pairs.front();
        (void)VELTRANO::IVTUDPPortKeeper::getSingletonInstance()->delUdpPortSet(pair.local, pair.remote);
    }
    updateJournal(obj, ctx.room_id, ctx.remote_client_id, VELTRANO::CONNECTION_STATE::closed);
    VELTRANO::addILog("add_member failed (signaling timeout)",
                      {{"remoteId", ctx.remote_client_id}, {"roomId", ctx.room_id}}, IVTInternalLog::OTHER,
                      IVTInternalLog::ERR);
    const RTP_SES_ADD_MEMBER_INFO info{RTP_SES_ERR_SIGNALING_TIMEOUT, -1, {0, 0, 0}};
    obj->notify.add_member(obj->notify_user, member_of(ctx), info, obj->join_id);
}

}  // namespace

bool rtp_ses_tick_time_limit_waiting(const RTP_SES_OBJ* obj) {
    return obj->time_limited != 0 && obj->time_limit_ms > 0;
}

void rtp_ses_tick_time_limit(RTP_SES_OBJ* obj, uint32_t elapsed_ms) {
    if (!rtp_ses_tick_time_limit_waiting(obj)) {
        return;
    }
    obj->time_limit_ms = count_down(obj->time_limit_ms, elapsed_ms);
    if (obj->time_limit_ms <= 0) {
        const int32_t join_id = obj->join_id;
        (void)rtp_ses_leave_group(obj);
        obj->notify.notify_leave(obj->notify_user, join_id);
    }
}

bool rtp_ses_tick_cooldown_waiting(const RTP_SES_OBJ* obj) {
    return obj->cooldown_ms > 0;
}

void rtp_ses_tick_cooldown(RTP_SES_OBJ* obj, uint32_t elapsed_ms) {
    if (!rtp_ses_tick_cooldown_waiting(obj)) {
        return;
    }
    obj->cooldown_ms = count_down(obj->cooldown_ms, elapsed_ms);
    if (obj->cooldown_ms < 1) {
        obj->cooldown_ms = -1;
    }
}

void rtp_ses_tick_signaling(RTP_SES_OBJ* obj, uint32_t) {
    for (RTP_SES_SIGNALING_CTX& ctx : obj->sig) {
        if (ctx.active == 0) {
            continue;
        }
        if (ctx.elapsed_ms < RTP_SES_SIGNALING_TIMEOUT_MS) {
            if (ctx.elapsed_ms % RTP_SES_SIGNALING_RESEND_MS == 0) {
                send_signaling_message(&ctx, obj);
            }
            ctx.elapsed_ms += RTP_SES_SIGNALING_STEP_MS;
        } else {
            give_up_signaling(obj, ctx);
        }
    }
}

bool rtp_ses_tick_signaling_waiting(const RTP_SES_OBJ* obj) {
    for (const RTP_SES_SIGNALING_CTX& ctx : obj->sig) {
        if (ctx.active != 0) {
            return true;
        }
    }
    return false;
}

bool rtp_ses_tick_restore_waiting(const RTP_SES_OBJ* obj) {
    return obj->restore_retries != -1;
}

void rtp_ses_tick_restore(RTP_SES_OBJ* obj, uint32_t elapsed_ms) {
    if (!rtp_ses_tick_restore_waiting(obj)) {
        return;
    }
    obj->restore_timer_ms = count_down(obj->restore_timer_ms, elapsed_ms);
    if (obj->restore_timer_ms > 0) {
        return;
    }
    const int32_t left = obj->restore_retries;
    obj->restore_retries = left - 1;
    obj->restore_timer_ms = RTP_SES_RESTORE_PERIOD_MS;
    if (left == 0) {
        const int32_t join_id = obj->join_id;
        (void)rtp_ses_leave_group(obj);
        obj->notify.notify_leave(obj->notify_user, join_id);
    } else if (try_vtroom_restore(obj)) {
        rtp_ses_clear_restore_retry_timer_prm(obj);
    }
}
