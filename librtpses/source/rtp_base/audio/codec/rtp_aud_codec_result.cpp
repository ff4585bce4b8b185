#include "rtp_aud_codec.h"

const char* rtp_aud_codec_ErrorName(uint32_t result) {
    switch (result) {
#define RTP_AUD_CODEC_NAME(name, value, text) \
    case value:                               \
        return #name;
        RTP_AUD_CODEC_RESULTS(RTP_AUD_CODEC_NAME)
#undef RTP_AUD_CODEC_NAME
    }
    return "RTP_AUD_CODEC_UNKNOWN";
}

const char* rtp_aud_codec_ErrorText(uint32_t result) {
    switch (result) {
#define RTP_AUD_CODEC_TEXT(name, value, text) \
    case value:                               \
        return text;
        RTP_AUD_CODEC_RESULTS(RTP_AUD_CODEC_TEXT)
#undef RTP_AUD_CODEC_TEXT
    }
    return "unknown result";
}
