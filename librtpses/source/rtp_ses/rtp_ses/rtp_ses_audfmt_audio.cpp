/*
 * Carries out the effects of a member's audio-format change for the handshake code: it sends the
 * steps, stops and restarts the member's audio, sets the payload format and reports the outcome.
 * The negotiated formats, codec, state and deadline live in the slot's saf record, which the
 * handshake fills before rtp_ses_audfmt_set_payload reads it. Entering negotiation stops the audio
 * and returning to idle starts it again; if that restart fails, rtp_ses_audfmt_finish leaves the
 * room through rtp_ses_audfmt_fail.
 */
#include "rtp_ses_audfmt_internal.h"
#include "rtp_ses_engine_internal.h"
#include "rtp_ses_media_internal.h"
#include "rtp_ses_member_internal.h"

#include <rtp_aud_codec.h>

namespace {

using VELTRANO::RTPSESUserMessage::AUDFMTOPCODE;
using VELTRANO::RTPSESUserMessage::AudioFmtParams;

constexpr uint32_t kRateFamilyStep = 12000;

/* The codec's functions for the member's audio session; its context is the slot's own ICF record. */
const RTP_AUD_CODEC_FUNCS* codec_funcs(RTP_SES_REMOTE_INFO* remote, RTP_SES_CODEC codec, void** ctx) {
    // The ICF record is filled from the new receive format, so saf.new_recv_fmt must be final
    // before this runs.
    const RTP_AUD_FMT& recv = remote->saf.new_recv_fmt;
    RTP_AUD_ICF_CTX& icf = remote->icf_ctx;
    *ctx = nullptr;
    switch (codec) {
        case RTP_SES_CODEC_G711_ULAW:
            return &rtp_aud_g711_ulaw_funcs;
        case RTP_SES_CODEC_ICF:
        case RTP_SES_CODEC_ICF_LOW3:
            icf.shift = codec == RTP_SES_CODEC_ICF ? 0 : 3;
            // Bytes per sample, so 24 bits give 3.
            icf.bytes = static_cast<uint8_t>(recv.bits / 8);
            icf.channels = recv.channels;
            *ctx = &icf;
            return &rtp_aud_icf_funcs;
        case RTP_SES_CODEC_ULAW_ICF:
            icf.shift = 0;
            // Mu-law samples take one byte each, whatever bit depth was negotiated.
            icf.bytes = 1;
            icf.channels = recv.channels;
            *ctx = &icf;
            return &rtp_aud_ulaw_icf_funcs;
        default:
            return nullptr; /* linear */
    }
}

}  // namespace

uint32_t rtp_ses_audfmt_rate_in_family(uint32_t rate, uint32_t reference) {
    if (get_rate_cat(rate) == get_rate_cat(reference)) {
        return rate;
    }
    /* 64-bit products: a peer may name any 32-bit rate. */
    const uint64_t wide = rate;
    // The ratio is 44100 to 48000: 48000 is a multiple of 12000 and becomes 44100, while 44100 is
    // not and becomes 48000. The division drops any fraction.
    return static_cast<uint32_t>(rate % kRateFamilyStep == 0 ? wide * 147 / 160 : wide * 160 / 147);
}

uint32_t rtp_ses_audfmt_slot_index(const RTP_SES_REMOTE_INFO* remote) {
    // Pointer subtraction, so the slot must be an element of its owner's remote array and
    // owner_obj must be set.
    return static_cast<uint32_t>(remote - remote->owner_obj->remote.data());
}

void send_setaudfmt(RTP_SES_REMOTE_INFO* remote, uint32_t transaction_id, AUDFMTOPCODE opcode,
                    RTP_SES_CODEC codec, const RTP_AUD_FMT& fmt) {
    RTP_SES_OBJ* obj = remote->owner_obj;
    AudioFmtParams params;
    params.bit = fmt.bits;
    params.ch = fmt.channels;
    params.freq = fmt.rate;
    params.codecType = static_cast<uint8_t>(codec);
    params.transactionId = transaction_id;
    params.opcode = opcode;
    VELTRANO::roomUserMessage message;
    if (!params.getUserMessage(message.message)) {
        return;
    }
    auto delegate = obj->room_delegate.lock();
    if (!delegate) {
        return;
    }
    // A linked peer is met in the linked room, so a step sent to the main room would not be
    // addressed to where that member is.
    message.roomId = remote->member.roomKind() == rtp_ses::MemberID::kRoomKindLinkedPeer ? obj->linked_room_id
                                                                                         : obj->room_id;
    message.clientId = remote->member.clientId();
    message.label = VELTRANO::RTPSESUserMessage::kAudioFmtLabel;
    (void)delegate->sendUserMessage(message);
}

bool change_saf_state(SETAUDFMT_CTX* ctx, RTP_SES_REMOTE_INFO* remote, SETAUDFMT_STATE state) {
    const SETAUDFMT_STATE previous = ctx->state;
    ctx->state = state;
    // Setting the same state again must not stop or start the audio a second time.
    if (state == previous) {
        return true;
    }
    RTP_SES_OBJ* obj = remote->owner_obj;
    const uint32_t slot = rtp_ses_audfmt_slot_index(remote);
    if (state == SETAUDFMT_NEGOTIATING) {
        stop_adjbufsize_mode(remote);
        (void)rtp_aud_RecvStop(&remote->aud);
        (void)rtp_aud_SendStop(&remote->aud);
        (void)rtp_ses_audfile_set_member_delay(obj, slot, 0);
        return true;
    }
    if (state != SETAUDFMT_IDLE) {
        return true;
    }
    // Set before RecvStart, which takes it as the starting size, and before the notification that
    // follows the restart.
    remote->recvbuf.current = remote->recvbuf_default;
    if (rtp_aud_RecvStart(&remote->aud, remote->recvbuf.maximum, remote->recvbuf.current, 0) != RTP_AUD_OK) {
        // The state already reads idle here although neither direction was started, so the caller
        // has to act on false.
        return false;
    }
    start_adjbufsize_mode(remote);
    notify_recvbufsize(remote);
    // A failed send start does not cut the steps below short; it is returned at the end.
    const bool sending = rtp_aud_SendStart(&remote->aud, 0, 0, 0) == RTP_AUD_OK;
    /* The next round trip works the member's delay out again from scratch. */
    (void)rtp_ses_audfile_set_member_delay(obj, slot, remote->total_delay);
    remote->total_delay = 0;
    return sending;
}

bool rtp_ses_audfmt_set_payload(RTP_SES_REMOTE_INFO* remote, uint32_t now) {
    SETAUDFMT_CTX& saf = remote->saf;
    void* codec_ctx = nullptr;
    const RTP_AUD_CODEC_FUNCS* funcs = codec_funcs(remote, saf.codec, &codec_ctx);
    if (rtp_aud_SetPayloadFormat(&remote->aud, RTP_SES_AUDFMT_PAYLOAD_TYPE, &saf.new_send_fmt,
                                 &saf.new_recv_fmt, funcs, codec_ctx) != RTP_AUD_OK) {
        // On refusal the state and deadline stay as they were, and the caller ends the change.
        return false;
    }
    saf.state = SETAUDFMT_SWITCHING;
    // With a switch time of 1000 ms, a payload set at 5000 falls due at 6000.
    saf.deadline = now + RTP_SES_AUDFMT_SWITCH_MS;
    return true;
}

void rtp_ses_audfmt_report(RTP_SES_REMOTE_INFO* remote, int32_t result) {
    RTP_SES_OBJ* obj = remote->owner_obj;
    obj->notify.change_audfmt(obj->notify_user, remote->member, result, obj->join_id);
}

void rtp_ses_audfmt_fail(RTP_SES_REMOTE_INFO* remote) {
    RTP_SES_OBJ* obj = remote->owner_obj;
    /* The leave frees the slot and ends the join: both are reported as they were. */
    const rtp_ses::MemberID member = remote->member;
    // Taken before the leave, while the join it names is still current.
    const int32_t join_id = obj->join_id;
    (void)rtp_ses_leave_group(obj);
    obj->notify.change_audfmt(obj->notify_user, member, static_cast<int32_t>(RTP_SES_ERR_SESSION_OPEN),
                              join_id);
}

void rtp_ses_audfmt_finish(RTP_SES_REMOTE_INFO* remote, int32_t result) {
    // Reported before the restart, so when the audio cannot start the application gets this result
    // first and then the error from rtp_ses_audfmt_fail.
    rtp_ses_audfmt_report(remote, result);
    if (!change_saf_state(&remote->saf, remote, SETAUDFMT_IDLE)) {
        rtp_ses_audfmt_fail(remote);
    }
}
