/*
 * Turns result codes into names or texts from one shared table, with fallbacks.
 */
#include "rtp_aud_buf.h"

#include <rtp_result_lookup.h>

RTP_RESULT_DEFINE_NAME_LOOKUP(RTP_AUD_BUF_RESULTS, rtp_aud_buf_ErrorName, uint32_t, "RTP_AUD_BUF_UNKNOWN")

RTP_RESULT_DEFINE_TEXT_LOOKUP(RTP_AUD_BUF_RESULTS, rtp_aud_buf_ErrorText, uint32_t, "unknown result")
