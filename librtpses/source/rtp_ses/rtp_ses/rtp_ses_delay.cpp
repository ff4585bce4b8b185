#include "rtp_ses_member_internal.h"

void callback_rtp_audio(rtp_aud_obj*, RTP_AUD_CB_EVT_CODE) {}

void callback_rtt(rtp_aud_obj*, void*, uint32_t, const RTP_RTT_DELAYS*) {}

void start_adjbufsize_mode(RTP_SES_REMOTE_INFO* remote) {
    remote->adjbufsize_mode = 1;
}

void stop_adjbufsize_mode(RTP_SES_REMOTE_INFO* remote) {
    remote->adjbufsize_mode = 0;
}

void notify_recvbufsize(RTP_SES_REMOTE_INFO*) {}
