#include "rtp_ses_audfmt_internal.h"
#include "rtp_ses_engine_internal.h"
#include "rtp_ses_member_internal.h"

namespace {

using VELTRANO::RTPSESUserMessage::AUDFMTOPCODE;
using VELTRANO::RTPSESUserMessage::AudioFmtParams;

/* One received step: its transaction, opcode (low 8 bits), codec and format. */
struct AudfmtStep {
    uint32_t transaction_id;
    uint8_t opcode;
    RTP_SES_CODEC codec;
    RTP_AUD_FMT fmt;
};

constexpr uint8_t op(AUDFMTOPCODE code) {
    return static_cast<uint8_t>(code);
}

/* The other side asks for something else than this side agreed on: rate grades, not rates, are compared,
 * since each side sends in its own host's rate family. */
bool mismatches(const SETAUDFMT_CTX& saf, const AudfmtStep& step) {
    return step.codec != saf.codec || step.fmt.channels != saf.new_send_fmt.channels ||
           step.fmt.bits != saf.new_send_fmt.bits ||
           get_rate_grd(step.fmt.rate) != get_rate_grd(saf.new_send_fmt.rate);
}

void answer(RTP_SES_REMOTE_INFO* remote, uint32_t transaction_id, AUDFMTOPCODE opcode) {
    const SETAUDFMT_CTX& saf = remote->saf;
    send_setaudfmt(remote, transaction_id, opcode, saf.codec, saf.new_send_fmt);
}

/* This side answers the member's request from now on. */
void accept_request(RTP_SES_REMOTE_INFO* remote, const AudfmtStep& step, uint32_t now) {
    SETAUDFMT_CTX& saf = remote->saf;
    saf.deadline = now + RTP_SES_AUDFMT_RESEND_MS;
    saf.retries = RTP_SES_AUDFMT_ANSWER_RESENDS;
    saf.transaction_id = step.transaction_id;
    saf.initiator = 0;
    answer(remote, step.transaction_id, AUDFMTOPCODE::accept);
}

/* Idle: only a request starts anything. */
void idle_step(RTP_SES_REMOTE_INFO* remote, const AudfmtStep& step, uint32_t now) {
    if (step.opcode != op(AUDFMTOPCODE::request)) {
        return;
    }
    if (!validate_audio_format(&step.fmt, step.codec)) {
        send_setaudfmt(remote, step.transaction_id, AUDFMTOPCODE::reject, step.codec, step.fmt);
        return;
    }
    SETAUDFMT_CTX& saf = remote->saf;
    (void)change_saf_state(&saf, remote, SETAUDFMT_NEGOTIATING);
    saf.codec = step.codec;
    saf.new_recv_fmt = step.fmt;
    saf.new_send_fmt = step.fmt;
    saf.new_send_fmt.rate =
        rtp_ses_audfmt_rate_in_family(step.fmt.rate, remote->owner_obj->dev.host_fmt.rate);
    accept_request(remote, step, now);
}

/* Both sides asked for the same change at once: the side whose client id sorts lower answers. */
void crossed_request(RTP_SES_REMOTE_INFO* remote, const AudfmtStep& step, uint32_t now) {
    auto account = remote->owner_obj->account_data_source.lock();
    if (!account) {
        return;
    }
    if (remote->member.clientId() < account->getClientId()) {
        return; /* the member gives way and answers our request */
    }
    accept_request(remote, step, now);
}

void requester_step(RTP_SES_REMOTE_INFO* remote, const AudfmtStep& step, uint32_t now) {
    SETAUDFMT_CTX& saf = remote->saf;
    const uint8_t code = step.opcode;
    switch (saf.state) {
        case SETAUDFMT_NEGOTIATING:
            if (code == op(AUDFMTOPCODE::request)) {
                crossed_request(remote, step, now);
            } else if (code == op(AUDFMTOPCODE::accept)) {
                saf.new_recv_fmt = step.fmt;
                answer(remote, step.transaction_id, AUDFMTOPCODE::confirm);
                if (!rtp_ses_audfmt_set_payload(remote, now)) {
                    rtp_ses_audfmt_fail(remote);
                }
            } else if (code == op(AUDFMTOPCODE::reject)) {
                rtp_ses_audfmt_finish(remote, -1);
            }
            return;
        case SETAUDFMT_SWITCHING:
        case SETAUDFMT_APPLIED:
            if (code == op(AUDFMTOPCODE::accept)) {
                answer(remote, step.transaction_id, AUDFMTOPCODE::confirm); /* our confirm was lost */
            } else if (saf.state == SETAUDFMT_APPLIED && code == op(AUDFMTOPCODE::applied)) {
                saf.state = SETAUDFMT_CLOSING;
                saf.deadline = now + RTP_SES_AUDFMT_SWITCH_MS;
                answer(remote, step.transaction_id, AUDFMTOPCODE::applied);
            }
            return;
        case SETAUDFMT_CLOSING:
            if (code == op(AUDFMTOPCODE::applied)) {
                answer(remote, step.transaction_id, AUDFMTOPCODE::applied);
            }
            return;
        default:
            return;
    }
}

void answerer_step(RTP_SES_REMOTE_INFO* remote, const AudfmtStep& step, uint32_t now) {
    const SETAUDFMT_STATE state = remote->saf.state;
    if (state == SETAUDFMT_NEGOTIATING && step.opcode == op(AUDFMTOPCODE::request)) {
        answer(remote, step.transaction_id, AUDFMTOPCODE::accept); /* our accept was lost */
    } else if (state == SETAUDFMT_NEGOTIATING && step.opcode == op(AUDFMTOPCODE::confirm)) {
        if (!rtp_ses_audfmt_set_payload(remote, now)) {
            rtp_ses_audfmt_fail(remote);
        }
    } else if (state == SETAUDFMT_APPLIED && step.opcode == op(AUDFMTOPCODE::applied)) {
        rtp_ses_audfmt_finish(remote, 0);
    }
}

}  // namespace

void rtp_ses_audfmt_request(RTP_SES_REMOTE_INFO* remote, const RTP_AUD_FMT& fmt, RTP_SES_CODEC codec) {
    const uint32_t now = rtp_ses_now();
    SETAUDFMT_CTX& saf = remote->saf;
    (void)change_saf_state(&saf, remote, SETAUDFMT_NEGOTIATING);
    saf.codec = codec;
    saf.new_send_fmt = fmt;
    saf.new_recv_fmt = fmt;
    const uint32_t slot = rtp_ses_audfmt_slot_index(remote);
    saf.new_recv_fmt.rate =
        rtp_ses_audfmt_rate_in_family(fmt.rate, remote->owner_obj->dev.peer[slot].recv_fmt.rate);
    saf.deadline = now + RTP_SES_AUDFMT_RESEND_MS;
    saf.transaction_id = now == 0 ? 1 : now;
    saf.retries = RTP_SES_AUDFMT_REQUEST_RESENDS;
    saf.initiator = 1;
    send_setaudfmt(remote, saf.transaction_id, AUDFMTOPCODE::request, codec, fmt);
}

void rtp_ses_audfmt_received(RTP_SES_REMOTE_INFO* remote, const std::string& body) {
    AudioFmtParams params;
    if (!params.setParamFromUserMessage(body) || params.transactionId == 0) {
        return;
    }
    /* Only a member whose secure audio runs takes part: restarting a session that is still being set up
     * would start sending before its keys are in place. */
    if (remote->session_state != RTP_SES_SESSION_SRTP) {
        return;
    }
    /* A channel count beyond one byte must not wrap into a usable one: it becomes 0 and is refused. */
    const uint8_t channels = params.ch > UINT8_MAX ? 0 : static_cast<uint8_t>(params.ch);
    const AudfmtStep step{
        params.transactionId, static_cast<uint8_t>(static_cast<int32_t>(params.opcode) & 0xFF),
        static_cast<RTP_SES_CODEC>(params.codecType), RTP_AUD_FMT{params.freq, channels, params.bit}};
    const uint32_t now = rtp_ses_now();
    SETAUDFMT_CTX& saf = remote->saf;
    if (saf.state == SETAUDFMT_IDLE) {
        idle_step(remote, step, now);
        return;
    }
    if (step.transaction_id != saf.transaction_id && step.opcode != op(AUDFMTOPCODE::request)) {
        return;
    }
    if (mismatches(saf, step)) {
        if (step.opcode != op(AUDFMTOPCODE::request)) {
            return;
        }
        send_setaudfmt(remote, step.transaction_id, AUDFMTOPCODE::reject, step.codec, step.fmt);
        if (saf.state == SETAUDFMT_NEGOTIATING && saf.initiator != 0) {
            /* Each side rejects the other's different request and gives up its own. */
            if (!change_saf_state(&saf, remote, SETAUDFMT_IDLE)) {
                rtp_ses_audfmt_fail(remote);
                return;
            }
            rtp_ses_audfmt_report(remote, -1);
        }
        return;
    }
    if (saf.initiator != 0) {
        requester_step(remote, step, now);
    } else {
        answerer_step(remote, step, now);
    }
}
