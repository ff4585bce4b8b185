#include "rtp_aud_buf_internal.h"

#include <algorithm>

namespace {

/**
 * Samples read in half the window. Arrivals spread by up to the delay the session sizes for them (the
 * spread fits below the band's lower edge), so the window is at least twice the target; and at least
 * 200 ms, long enough for many reads to see the latest packets in and the fill at its level, and short
 * against the clock drift the band also corrects.
 */
uint32_t half_window(const RTP_AUD_BUF* b) {
    return std::max(b->rate / 10, b->target);
}

}  // namespace

void rtp_aud_buf_span_restart(RTP_AUD_BUF* b, uint32_t fill) {
    b->span_now = {fill, fill};
    b->span_before = b->span_now;
    b->span_read = 0;
}

void rtp_aud_buf_span_note(RTP_AUD_BUF* b, uint32_t fill, uint32_t frames) {
    if (b->span_read >= half_window(b)) {
        b->span_before = b->span_now;
        b->span_now = {fill, fill};
        b->span_read = 0;
    }
    b->span_now.lowest = std::min(b->span_now.lowest, fill);
    b->span_now.highest = std::max(b->span_now.highest, fill);
    b->span_read += frames;
}

RTP_AUD_BUF_FILL_RANGE rtp_aud_buf_span(const RTP_AUD_BUF* b) {
    return {std::min(b->span_now.lowest, b->span_before.lowest),
            std::max(b->span_now.highest, b->span_before.highest)};
}
