#include "rtp_aud_codec.h"

#include <rtp_result_lookup.h>

RTP_RESULT_DEFINE_NAME_LOOKUP(RTP_AUD_CODEC_RESULTS, rtp_aud_codec_ErrorName, uint32_t,
                              "RTP_AUD_CODEC_UNKNOWN")

RTP_RESULT_DEFINE_TEXT_LOOKUP(RTP_AUD_CODEC_RESULTS, rtp_aud_codec_ErrorText, uint32_t, "unknown result")
