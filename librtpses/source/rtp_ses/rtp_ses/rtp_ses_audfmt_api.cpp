#include "rtp_ses_audfmt_internal.h"
#include "rtp_ses_engine_internal.h"
#include "rtp_ses_member_internal.h"
#include "rtp_ses_room_internal.h"

namespace {

struct SetAudioFormatPrm {
    const rtp_ses::MemberID* member;
    const RTP_AUD_FMT* fmt;
    RTP_SES_CODEC codec;
};

/* The member already receives and sends what is asked for: rates of one grade count as the same, since
 * each side sends in its own host's family. */
bool nothing_changes(const RTP_SES_REMOTE_INFO& remote, const RTP_AUD_FMT& recv_fmt, const RTP_AUD_FMT& fmt,
                     RTP_SES_CODEC codec) {
    return codec == remote.codec && fmt.channels == recv_fmt.channels && fmt.bits == recv_fmt.bits &&
           get_rate_grd(fmt.rate) == get_rate_grd(recv_fmt.rate);
}

}  // namespace

uint32_t rtp_ses_api_set_audio_format(RTP_SES_OBJ* obj, void* prm) {
    const SetAudioFormatPrm& p = *static_cast<SetAudioFormatPrm*>(prm);
    if (obj->room_id.empty() || obj->time_limited != 0) {
        return RTP_SES_ERR_STATE;
    }
    if (p.fmt == nullptr || p.member->empty() || !validate_audio_format(p.fmt, p.codec)) {
        return RTP_SES_ERR_BADPARAM;
    }
    rtp_ses::MemberID member = *p.member;
    RTP_SES_REMOTE_INFO* remote = find_remoteinfo_from_memberid(obj, member);
    if (remote == nullptr) {
        return RTP_SES_ERR_NOT_RUNNING;
    }
    if (get_rate_cat(p.fmt->rate) != get_rate_cat(obj->dev.host_fmt.rate) ||
        remote->saf.state != SETAUDFMT_IDLE) {
        return RTP_SES_ERR_STATE;
    }
    /* Restarting a session that is still being set up would start sending before its keys are set. */
    if (remote->session_state != RTP_SES_SESSION_SRTP) {
        return RTP_SES_ERR_STATE;
    }
    const RTP_AUD_FMT& recv_fmt = obj->dev.peer[rtp_ses_audfmt_slot_index(remote)].recv_fmt;
    if (nothing_changes(*remote, recv_fmt, *p.fmt, p.codec)) {
        rtp_ses_audfmt_report(remote, 0);
        return RTP_SES_OK;
    }
    rtp_ses_audfmt_request(remote, *p.fmt, p.codec);
    return RTP_SES_OK;
}

uint32_t rtp_ses_SetAudioFormat(RTP_SES_CTX* handle, const rtp_ses::MemberID& member, const RTP_AUD_FMT* fmt,
                                RTP_SES_CODEC codec) {
    SetAudioFormatPrm p{&member, fmt, codec};
    return rtp_ses_call(handle, RTP_SES_API_SET_AUDIO_FORMAT, &p);
}
