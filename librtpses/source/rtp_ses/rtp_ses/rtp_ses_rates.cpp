/*
 * Sorts six sample rates by two keys that together identify a rate, and accepts or refuses audio
 * formats; 0xFFFFFFFF marks an unlisted rate.
 */
#include "rtp_ses_member_internal.h"

uint32_t get_rate_grd(uint32_t rate) {
    switch (rate) {
        case 11025:
        case 12000:
            return 242;
        case 22050:
        case 24000:
            return 241;
        case 44100:
        case 48000:
            return 240;
        default:
            return 0xFFFFFFFFu;
    }
}

uint32_t get_rate_cat(uint32_t rate) {
    switch (rate) {
        case 11025:
        case 22050:
        case 44100:
            return 0;
        case 12000:
        case 24000:
        case 48000:
            return 1;
        default:
            return 0xFFFFFFFFu;
    }
}

bool validate_audio_format(const RTP_AUD_FMT* fmt, RTP_SES_CODEC codec) {
    // The null test must come first, as the rest reads fmt. The unsigned cast makes a negative
    // codec value large, so it fails like 5 does.
    return fmt != nullptr && get_rate_grd(fmt->rate) != 0xFFFFFFFFu &&
           (fmt->channels == 1 || fmt->channels == 2) && fmt->bits == 16 && static_cast<uint32_t>(codec) < 5;
}
