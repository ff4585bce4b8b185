#include "rtp_ses_audfmt_internal.h"
#include "rtp_ses_engine_internal.h"

#include <rtp_ses_dev.h>

namespace {

using VELTRANO::RTPSESUserMessage::AUDFMTOPCODE;

bool deadline_has_come(const SETAUDFMT_CTX& saf, uint32_t now) {
    return static_cast<int32_t>(saf.deadline - now) <= 0;
}

void resend(RTP_SES_REMOTE_INFO* remote, AUDFMTOPCODE opcode) {
    SETAUDFMT_CTX& saf = remote->saf;
    --saf.retries;
    saf.deadline += RTP_SES_AUDFMT_RESEND_MS; /* from the previous deadline, so late ticks do not drift */
    send_setaudfmt(remote, saf.transaction_id, opcode, saf.codec, saf.new_send_fmt);
}

/* The agreed formats go into the member's device slot; false when the slot cannot be rebuilt. */
bool apply_formats(RTP_SES_REMOTE_INFO* remote) {
    RTP_SES_OBJ* obj = remote->owner_obj;
    const SETAUDFMT_CTX& saf = remote->saf;
    const uint32_t slot = rtp_ses_audfmt_slot_index(remote);
    remote->codec = saf.codec;
    /* The audio I/O thread reads the slot's formats under the device lock. */
    (void)rtp_md_lock(obj->dev.lock);
    obj->dev.peer[slot].recv_fmt = saf.new_recv_fmt;
    obj->dev.peer[slot].send_fmt = saf.new_send_fmt;
    (void)rtp_md_unlock(obj->dev.lock);
    return rtp_ses_dev_prepare_session(&obj->dev, slot) >= 0;
}

void timer_step(RTP_SES_REMOTE_INFO* remote, uint32_t now) {
    SETAUDFMT_CTX& saf = remote->saf;
    switch (saf.state) {
        case SETAUDFMT_NEGOTIATING:
            if (saf.retries > 0) {
                resend(remote, saf.initiator != 0 ? AUDFMTOPCODE::request : AUDFMTOPCODE::accept);
            } else {
                rtp_ses_audfmt_finish(remote, -1);
            }
            return;
        case SETAUDFMT_SWITCHING:
            if (!apply_formats(remote)) {
                rtp_ses_audfmt_fail(remote);
                return;
            }
            saf.state = SETAUDFMT_APPLIED;
            if (saf.initiator != 0) {
                saf.deadline = now + RTP_SES_AUDFMT_APPLIED_WAIT_MS;
            } else {
                saf.deadline = now + RTP_SES_AUDFMT_RESEND_MS;
                saf.retries = RTP_SES_AUDFMT_APPLIED_RESENDS;
                send_setaudfmt(remote, saf.transaction_id, AUDFMTOPCODE::applied, saf.codec,
                               saf.new_send_fmt);
            }
            return;
        case SETAUDFMT_APPLIED:
            if (saf.initiator == 0 && saf.retries > 0) {
                resend(remote, AUDFMTOPCODE::applied);
            } else {
                /* The answering side finishes without the acknowledgement after its resends. */
                rtp_ses_audfmt_finish(remote, 0);
            }
            return;
        case SETAUDFMT_CLOSING:
            rtp_ses_audfmt_finish(remote, 0);
            return;
        default:
            return;
    }
}

/* A member's format change under way: its steps wait for their deadlines on the ticks. */
bool is_changing(const RTP_SES_REMOTE_INFO& remote) {
    return !remote.member.empty() && remote.saf.state != SETAUDFMT_IDLE;
}

}  // namespace

void rtp_ses_tick_audfmt(RTP_SES_OBJ* obj, uint32_t) {
    const uint32_t now = rtp_ses_now();
    for (RTP_SES_REMOTE_INFO& remote : obj->remote) {
        /* A failed step leaves the room and frees every slot, which ends the loop's work. */
        if (is_changing(remote) && deadline_has_come(remote.saf, now)) {
            timer_step(&remote, now);
        }
    }
}

bool rtp_ses_tick_audfmt_waiting(const RTP_SES_OBJ* obj) {
    for (const RTP_SES_REMOTE_INFO& remote : obj->remote) {
        if (is_changing(remote)) {
            return true;
        }
    }
    return false;
}
