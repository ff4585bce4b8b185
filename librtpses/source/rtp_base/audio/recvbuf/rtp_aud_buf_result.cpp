#include "rtp_aud_buf.h"

const char* rtp_aud_buf_ErrorName(uint32_t result) {
    switch (result) {
#define RTP_AUD_BUF_NAME(name, value, text) \
    case value:                             \
        return #name;
        RTP_AUD_BUF_RESULTS(RTP_AUD_BUF_NAME)
#undef RTP_AUD_BUF_NAME
    }
    return "RTP_AUD_BUF_UNKNOWN";
}

const char* rtp_aud_buf_ErrorText(uint32_t result) {
    switch (result) {
#define RTP_AUD_BUF_TEXT(name, value, text) \
    case value:                             \
        return text;
        RTP_AUD_BUF_RESULTS(RTP_AUD_BUF_TEXT)
#undef RTP_AUD_BUF_TEXT
    }
    return "unknown result";
}
