#pragma once
/* API table rows of the delay and receive-buffer operations: X(id, handler, restricted). */

#define RTP_SES_API_DELAY_OPS(X)                                                 \
    X(RTP_SES_API_CHANGE_RECV_BUF_SIZE, rtp_ses_api_change_recv_buf_size, false) \
    X(RTP_SES_API_GET_TOTAL_DELAY, rtp_ses_api_get_total_delay, true)            \
    X(RTP_SES_API_GET_DELAY_OFFSET_LOG, rtp_ses_api_get_delay_offset_log, true)
