#pragma once
/* API table rows of the eject, audio-format change and room connection operations: X(id, handler,
 * restricted). */

#define RTP_SES_API_LIFECYCLE_OPS(X)               \
    X(RTP_SES_API_EJECT, rtp_ses_api_eject, false) \
    X(RTP_SES_API_SET_AUDIO_FORMAT, rtp_ses_api_set_audio_format, false)
