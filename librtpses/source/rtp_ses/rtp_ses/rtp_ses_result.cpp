/*
 * Expands the result table into the two text lookups and translates rtp_md codes at the module
 * boundary, so that callers see session codes wherever a counterpart exists.
 */
#include "rtp_ses_result.h"

#include <rtp_result_lookup.h>

#include <rtp_md.h>

RTP_RESULT_DEFINE_NAME_LOOKUP(RTP_SES_RESULT_TABLE, rtp_ses_ErrorName, uint32_t, "RTP_SES_UNKNOWN")

RTP_RESULT_DEFINE_TEXT_LOOKUP(RTP_SES_RESULT_TABLE, rtp_ses_ErrorMessage, uint32_t, "unknown result")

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
            // Codes of the session family land here too, so mapping a code twice does no harm.
            return code;
    }
}
