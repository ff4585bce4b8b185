#include "rtp_aud_buf_internal.h"

#include <algorithm>
#include <cstring>

namespace {

enum class Ramp { kIn, kOut };

uint32_t fade_samples(const RTP_AUD_BUF* b) {
    return b->rate * 5 / 1000;
}

/**
 * Linear ramp over `length` ring samples from `from`, wrapping at `size`. Fading in multiplies sample k
 * by k / L (the first becomes 0), fading out by (L - 1 - k) / L (the last becomes 0); with a source,
 * the fade-out adds source sample k times (k + 1) / L, a cross-fade.
 */
void do_fade(RTP_AUD_BUF* b, uint32_t from, uint32_t length, Ramp ramp, const double* const* source) {
    if (length == 0) {
        return;
    }
    const double l = static_cast<double>(length);
    for (uint32_t c = 0; c < b->channels; ++c) {
        double* ring = b->chan[c];
        uint32_t at = from;
        for (uint32_t k = 0; k < length; ++k) {
            const double kd = static_cast<double>(k);
            if (ramp == Ramp::kIn) {
                ring[at] *= kd / l;
            } else {
                ring[at] *= (l - 1.0 - kd) / l;
                if (source != nullptr) {
                    ring[at] += source[c][k] * (kd + 1.0) / l;
                }
            }
            if (++at == b->size) {
                at = 0;
            }
        }
    }
}

}  // namespace

uint32_t rtp_aud_buf_fill(const RTP_AUD_BUF* b) {
    return (b->wr + b->size - b->rd) % b->size;
}

uint32_t rtp_aud_buf_ring_back(const RTP_AUD_BUF* b, uint32_t pos, uint32_t back) {
    return (pos + b->size - back % b->size) % b->size;
}

uint32_t do_write(RTP_AUD_BUF* b, const double* const* src, uint32_t offset, uint32_t n) {
    const uint32_t fill = rtp_aud_buf_fill(b);
    if (fill >= b->limit) {
        return 0;
    }
    const uint32_t count = std::min(b->limit - fill, n);
    if (count == 0) {
        return 0;
    }
    const uint32_t first = std::min(count, b->size - b->wr);
    for (uint32_t c = 0; c < b->channels; ++c) {
        double* ring = b->chan[c];
        if (src == nullptr) {
            std::fill_n(ring + b->wr, first, 0.0);
            std::fill_n(ring, count - first, 0.0);
        } else {
            std::memcpy(ring + b->wr, src[c] + offset, first * sizeof(double));
            std::memcpy(ring, src[c] + offset + first, (count - first) * sizeof(double));
        }
    }
    b->wr = (b->wr + count) % b->size;
    return count;
}

void do_fade_in(RTP_AUD_BUF* b, uint32_t p) {
    const uint32_t buffered = (b->wr + b->size - p) % b->size;
    do_fade(b, p, std::min(fade_samples(b), buffered), Ramp::kIn, nullptr);
}

void do_fade_out(RTP_AUD_BUF* b, uint32_t e) {
    const uint32_t buffered = (e + b->size - b->rd) % b->size;
    const uint32_t length = std::min(fade_samples(b), buffered);
    do_fade(b, rtp_aud_buf_ring_back(b, e, length), length, Ramp::kOut, nullptr);
}

void do_cross_fade(RTP_AUD_BUF* b, uint32_t e, const double* const* src, uint32_t n) {
    const uint32_t length = std::min(rtp_aud_buf_fill(b), n);
    do_fade(b, rtp_aud_buf_ring_back(b, e, length), length, Ramp::kOut, src);
}

uint32_t rtp_aud_buf_make_room(RTP_AUD_BUF* b, uint32_t count) {
    const uint32_t fill = rtp_aud_buf_fill(b);
    if (static_cast<uint64_t>(fill) + count <= b->limit) {
        return 0;
    }
    // The newest audio matters most to players in real time: the packet is kept whole and the oldest
    // unread audio goes, down to where the buffer aims (the target), as a full buffer that refused the
    // packet would only reach after playing stale audio. At least the cross-fade is kept, so that the
    // join lies in the old audio and the packet is stored untouched.
    const uint32_t fade = fade_samples(b);
    const uint32_t below_limit = b->limit > count ? b->limit - count : 0;
    const uint32_t towards_target = b->target > count ? b->target - count : 0;
    const uint32_t keep = std::min({std::max(towards_target, std::min(fade, fill)), below_limit, fill});
    const uint32_t drop = fill - keep;
    const uint32_t excess = count > b->limit ? count - b->limit : 0;  // a packet longer than the limit
    // The read side goes on from `rd`, where it stopped: the audio there fades out while the audio
    // after the dropped stretch fades in, in the place the read side reaches next.
    const uint32_t xfade = std::min({fade, keep, drop});
    const double l = static_cast<double>(xfade);
    for (uint32_t c = 0; c < b->channels; ++c) {
        double* ring = b->chan[c];
        uint32_t from = b->rd;
        uint32_t to = (b->rd + drop) % b->size;
        for (uint32_t k = 0; k < xfade; ++k) {
            const double kd = static_cast<double>(k);
            ring[to] = ring[from] * (l - 1.0 - kd) / l + ring[to] * (kd + 1.0) / l;
            from = from + 1 == b->size ? 0 : from + 1;
            to = to + 1 == b->size ? 0 : to + 1;
        }
    }
    b->rd = (b->rd + drop) % b->size;
    // The dropped audio is gone from the stream as if read: the drift measurement compares the two
    // clocks and must not take the drop for a slow reader.
    b->read += drop;
    ++b->overflow_cuts;
    b->overflow_dropped += drop + excess;
    if (b->mode != RTP_AUD_BUF_MODE_BUFFERING) {
        rtp_aud_buf_enter_mode(b, RTP_AUD_BUF_MODE_STEADY);  // the fill is back at the target,
        // and the reads from now on judge it as it is with the packet in.
        rtp_aud_buf_span_restart(b,
                                 static_cast<uint32_t>(std::min<uint64_t>(uint64_t{keep} + count, b->limit)));
    }
    return excess;
}

void rtp_aud_buf_empty_staging(RTP_AUD_BUF* b) {
    b->conceal_avail = 0;
    b->conceal_pos = 0;
}

void rtp_aud_buf_enter_mode(RTP_AUD_BUF* b, uint32_t mode) {
    b->mode = mode;
    if (mode == RTP_AUD_BUF_MODE_DRAINING || mode == RTP_AUD_BUF_MODE_FILLING) {
        const uint32_t band = (mode == RTP_AUD_BUF_MODE_DRAINING) ? b->high - b->target : b->target - b->low;
        const uint64_t elapsed_ms = static_cast<uint32_t>(rtp_aud_buf_now() - b->mode_since);
        // The fill left the band by `band` samples in that time; correcting one sample every half of
        // the samples read per sample of drift brings it back twice as fast as it went.
        const uint64_t read_per_drift = elapsed_ms * b->rate / 1000 / std::max<uint32_t>(band, 1);
        b->adj_interval = static_cast<uint32_t>(std::clamp<uint64_t>(read_per_drift / 2, 192, 0xFFFFFFFFu));
        b->adj_count = 0;
        return;
    }
    if (mode == RTP_AUD_BUF_MODE_STEADY) {
        b->mode_since = rtp_aud_buf_now();
    }
    b->adj_interval = 0;
    b->adj_count = 0;
}
