/*
 * Answers the start-up, shutdown and timer calls with fixed results, keeps no state for them, and
 * expands the two result-code lookups from RTP_MD_RESULT_MAP.
 */
#include "rtp_md.h"

#include <rtp_result_lookup.h>

uint32_t rtp_md_initialize(void* /*arg*/) {
    return RTP_MD_OK;
}

void rtp_md_finalize(void) {}

uint32_t rtp_md_start_periodic_timer(uint32_t /*interval_ms*/, RTP_MD_TASK_FUNC /*handler*/) {
    return RTP_MD_ERR_NOTAVAIL;
}

void rtp_md_stop_periodic_timer(void) {}

RTP_RESULT_DEFINE_NAME_LOOKUP(RTP_MD_RESULT_MAP, rtp_md_error_name, uint32_t, "RTP_MD_UNKNOWN")

RTP_RESULT_DEFINE_TEXT_LOOKUP(RTP_MD_RESULT_MAP, rtp_md_error_message, uint32_t, "unknown result code")
