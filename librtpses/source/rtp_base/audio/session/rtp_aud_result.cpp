/*
 * Provides names and texts for the audio result codes from one shared list, and translates RTP
 * core results into those codes.
 */
#include "rtp_aud.h"

#include <rtp_result_lookup.h>

RTP_RESULT_DEFINE_NAME_LOOKUP(RTP_AUD_RESULTS, rtp_aud_ErrorName, uint32_t, "RTP_AUD_UNKNOWN")

RTP_RESULT_DEFINE_TEXT_LOOKUP(RTP_AUD_RESULTS, rtp_aud_ErrorText, uint32_t, "unknown result")

uint32_t rtp_aud_FromRtpCore(uint32_t result) {
    switch (result) {
        case RTP_OK:
            return RTP_AUD_OK;
        case RTP_ERR_GENERAL:
            return RTP_AUD_ERR_NOT_DONE;
        case RTP_ERR_BAD_ARGUMENT:
            return RTP_AUD_ERR_PARAM;
        case RTP_ERR_NO_SLOT:
            return RTP_AUD_ERR_NO_SESSION;
        // The core's own general error maps to RTP_AUD_ERR_NOT_DONE above.
        default:
            return RTP_AUD_ERR_GENERAL;
    }
}
