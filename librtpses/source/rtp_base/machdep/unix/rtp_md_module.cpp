#include "rtp_md.h"

uint32_t rtp_md_initialize(void* /*arg*/) {
    return RTP_MD_OK;
}

void rtp_md_finalize(void) {}

uint32_t rtp_md_start_periodic_timer(uint32_t /*interval_ms*/, RTP_MD_TASK_FUNC /*handler*/) {
    return RTP_MD_ERR_NOTAVAIL;
}

void rtp_md_stop_periodic_timer(void) {}

const char* rtp_md_error_name(uint32_t code) {
#define RTP_MD_RESULT_NAME(name, value, text) \
    if (code == (value))                      \
        return #name;
    RTP_MD_RESULT_MAP(RTP_MD_RESULT_NAME)
#undef RTP_MD_RESULT_NAME
    return "RTP_MD_UNKNOWN";
}

const char* rtp_md_error_message(uint32_t code) {
#define RTP_MD_RESULT_TEXT(name, value, text) \
    if (code == (value))                      \
        return text;
    RTP_MD_RESULT_MAP(RTP_MD_RESULT_TEXT)
#undef RTP_MD_RESULT_TEXT
    return "unknown result code";
}
