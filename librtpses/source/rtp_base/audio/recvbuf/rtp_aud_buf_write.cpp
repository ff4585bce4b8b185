#include "rtp_aud_buf.h"
#include "rtp_aud_buf_internal.h"

#include <algorithm>

namespace {

constexpr uint32_t kDriftWindow = 1000000;
constexpr uint32_t kDriftRescale = 10000000;
/** A gap left after concealment below this is an overlap to cross-fade; above it, a skip. */
constexpr int64_t kOverlapBelow = -3;

/**
 * Counts what a write covers (packet plus gap; nothing for a packet wholly in the past) and, once a
 * million samples have come in, folds the read/written ratio into the smoothed drift ratio.
 */
void measure_drift(RTP_AUD_BUF* b, int64_t covered) {
    const auto count = static_cast<uint32_t>(std::clamp<int64_t>(covered, 0, 0x7FFFFFFF));
    b->written += count;
    b->written_window += count;
    if (b->written == 0 || b->written_window < kDriftWindow) {
        return;
    }
    const double ratio = static_cast<double>(b->read) / static_cast<double>(b->written);
    b->drift_ratio = (2.0 * b->drift_ratio + ratio) / 3.0;
    b->drift_step = rtp_aud_buf_drift_step(b->drift_ratio);
    b->written_window = 0;
    if (b->written > kDriftRescale) {
        b->written /= 3;
        b->read /= 3;
    }
}

bool has_channels(const RTP_AUD_BUF* b, const double* const* channels, uint32_t frames) {
    return frames == 0 || (channels != nullptr && std::none_of(channels, channels + b->channels,
                                                               [](const double* p) { return !p; }));
}

}  // namespace

void rtp_aud_buf_close_gap(RTP_AUD_BUF* b, int64_t silence_or_skip, uint32_t frames, uint32_t* offset) {
    do_fade_out(b, b->wr);
    if (silence_or_skip > 0) {
        do_write(b, nullptr, 0, static_cast<uint32_t>(silence_or_skip));
    } else if (silence_or_skip < 0) {
        *offset += static_cast<uint32_t>(std::min<int64_t>(-silence_or_skip, frames - *offset));
    }
    b->fade_in_on_write = 1;
}

uint32_t rtp_aud_buf_add(uint32_t index, const double* const* channels, uint32_t frames, int32_t gap_frames) {
    RTP_AUD_BUF* b = rtp_aud_buf_lookup(index);
    if (b == nullptr) {
        return RTP_AUD_BUF_ERR_PARAM;
    }
    if (!has_channels(b, channels, frames)) {
        return RTP_AUD_BUF_ERR_REFUSED;
    }
    measure_drift(b, static_cast<int64_t>(frames) + gap_frames);
    uint32_t offset = 0;  // samples skipped at the start of the packet
    int64_t gap = gap_frames;
    if (b->use_audintpol) {
        gap = rtp_aud_buf_conceal_reconcile(b, frames, gap, &offset);
    }
    if (gap + frames <= 0) {
        // Wholly before the end: with concealment it goes to its slot while that is still unread.
        if (b->use_audintpol && frames > offset) {
            rtp_aud_buf_conceal_overlap(b, channels, gap, frames, &offset);
        }
        return RTP_AUD_BUF_OK;
    }

    if (gap > 0 && rtp_aud_buf_fill(b) > 0) {
        int64_t open = gap;
        if (b->use_audintpol) {
            open = rtp_aud_buf_conceal_fill_gap(b, frames, gap);
        }
        if (b->use_audintpol && open < kOverlapBelow && !b->fade_in_on_write) {
            rtp_aud_buf_conceal_overlap(b, channels, open, frames, &offset);
        } else {
            // Silence for what is still open, leaving room for the packet; an overshoot is skipped.
            const int64_t room = static_cast<int64_t>(b->limit) - rtp_aud_buf_fill(b) - (frames - offset);
            rtp_aud_buf_close_gap(b, open > 0 ? std::max<int64_t>(0, std::min(open, room)) : open, frames,
                                  &offset);
            if (b->use_audintpol) {
                rtp_aud_buf_empty_staging(b);
            }
        }
    } else if (gap < 0 && b->use_audintpol && !b->fade_in_on_write) {
        rtp_aud_buf_conceal_overlap(b, channels, gap, frames, &offset);
    }

    offset += rtp_aud_buf_make_room(b, frames - offset);
    const bool fade_in = b->fade_in_on_write != 0;
    const uint32_t fade_from = b->wr;
    const uint32_t written = do_write(b, channels, offset, frames - offset);
    if (written > 0) {
        b->fade_in_on_write = 0;  // kept for the next packet when nothing of this one was stored
    }
    if (written > 0 && b->use_audintpol) {
        rtp_aud_buf_conceal_keep_reference(b, channels, offset, written);
    }
    if (fade_in) {
        do_fade_in(b, fade_from);
    }
    return RTP_AUD_BUF_OK;
}

uint32_t rtp_aud_buf_add_intpol(uint32_t index, const double* const* channels, uint32_t frames, int32_t gap) {
    RTP_AUD_BUF* b = rtp_aud_buf_lookup(index);
    if (b == nullptr) {
        return RTP_AUD_BUF_ERR_PARAM;
    }
    if (!has_channels(b, channels, frames)) {
        return RTP_AUD_BUF_ERR_REFUSED;
    }
    uint32_t skip = 0;
    if (gap >= 1) {
        init_audpol_obj(b, false);  // a loss: the history restarts, the old one becomes the backup
    } else {
        const int64_t overlap = -static_cast<int64_t>(gap);
        if (overlap > frames) {
            return RTP_AUD_BUF_OK;
        }
        skip = static_cast<uint32_t>(overlap);
    }
    if (frames == 0) {
        return RTP_AUD_BUF_OK;
    }
    // A history holds the newest AUD_INTPOL_HISTORY samples; of a longer packet only those matter.
    skip = std::max(skip, frames - std::min(frames, AUD_INTPOL_HISTORY));
    for (uint32_t c = 0; c < b->channels; ++c) {
        aud_intpol_add(&b->hist[c], channels[c] + skip, frames - skip);
    }
    return RTP_AUD_BUF_OK;
}
