#include "rtp_aud.h"

const char* rtp_aud_ErrorName(uint32_t result) {
    switch (result) {
#define RTP_AUD_RESULT_NAME(name, value, text) \
    case value:                                \
        return #name;
        RTP_AUD_RESULTS(RTP_AUD_RESULT_NAME)
#undef RTP_AUD_RESULT_NAME
        default:
            return "RTP_AUD_UNKNOWN";
    }
}

const char* rtp_aud_ErrorText(uint32_t result) {
    switch (result) {
#define RTP_AUD_RESULT_TEXT(name, value, text) \
    case value:                                \
        return text;
        RTP_AUD_RESULTS(RTP_AUD_RESULT_TEXT)
#undef RTP_AUD_RESULT_TEXT
        default:
            return "unknown result";
    }
}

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
        default:
            return RTP_AUD_ERR_GENERAL;
    }
}
