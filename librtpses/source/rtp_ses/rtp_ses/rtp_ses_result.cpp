#include "rtp_ses_result.h"

#include <rtp_md.h>

const char* rtp_ses_ErrorName(uint32_t code) {
    switch (code) {
#define RTP_SES_RESULT_NAME(name, value, text) \
    case value:                                \
        return #name;
        RTP_SES_RESULT_TABLE(RTP_SES_RESULT_NAME)
#undef RTP_SES_RESULT_NAME
    }
    return "RTP_SES_UNKNOWN";
}

const char* rtp_ses_ErrorMessage(uint32_t code) {
    switch (code) {
#define RTP_SES_RESULT_TEXT(name, value, text) \
    case value:                                \
        return text;
        RTP_SES_RESULT_TABLE(RTP_SES_RESULT_TEXT)
#undef RTP_SES_RESULT_TEXT
    }
    return "unknown result";
}

uint32_t rtp_ses_map_rtp_md(uint32_t code) {
    switch (code) {
        case RTP_MD_ERR_BADPARAM:
            return RTP_SES_ERR_BADPARAM;
        case RTP_MD_ERR_NOTAVAIL:
        case 0xFADE0003u: /* the RTP core's wrong-state code shares the family */
            return RTP_SES_ERR_STATE;
        case RTP_MD_ERR_NORESOURCE:
            return RTP_SES_ERR_NORESOURCE;
        default:
            return code;
    }
}
