#include "rtp_aud_buf_internal.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

/** Length of the window compared when aligning an overlapping packet, and the largest shift tried. */
constexpr int32_t kAlignWindow = 24;
constexpr int32_t kAlignMaxShift = 8;
/** Inserted audio within this many samples of a gap is taken as covering it. */
constexpr int64_t kCoverSlack = 8;

/** Per-channel pointers into a [channel][sample] work area. */
struct Planes {
    const double* at[RTP_AUD_BUF_MAX_CHANNELS];
};

Planes planes(const double (*area)[RTP_AUD_BUF_CONCEAL_MAX], uint32_t channels, uint32_t offset) {
    Planes p{};
    for (uint32_t c = 0; c < channels; ++c) {
        p.at[c] = area[c] + offset;
    }
    return p;
}

uint32_t staged(const RTP_AUD_BUF* b) {
    return b->conceal_avail - b->conceal_pos;
}

/** One attempt without usable staged audio: the first searches, the second starts the histories over. */
uint32_t conceal_after_shortfall(RTP_AUD_BUF* b, uint32_t ref, uint32_t want, RTP_AUD_BUF_RING_USE ring) {
    if (++b->conceal_failures == 1) {
        return get_audpol(b, ref, want, ring);
    }
    init_audpol_obj(b, true);
    return 0;
}

/** Most samples of the ring before `wr` that make the work history: already read ones included, as
 *  they are what was heard. */
constexpr uint32_t kRingHistory = 4096;

/**
 * Loads channel c's newest ring audio into the work history, no more than the search needs so that it
 * matches on recent audio: its lags run over the oldest samples, the output from there to the newest.
 * False when the ring holds too little.
 */
bool fill_ring_history(RTP_AUD_BUF* b, uint32_t c, uint32_t output) {
    const uint32_t count = std::min(
        {std::max(output + AUD_INTPOL_MAX_LAGS, 2 * AUD_INTPOL_MAX_LAGS), kRingHistory, b->size - 1});
    if (count < 2 * AUD_INTPOL_MAX_LAGS) {
        return false;
    }
    aud_intpol_init(&b->ring_hist);
    const uint32_t from = rtp_aud_buf_ring_back(b, b->wr, count);
    const uint32_t first = std::min(count, b->size - from);
    aud_intpol_add(&b->ring_hist, b->chan[c] + from, first);
    aud_intpol_add(&b->ring_hist, b->chan[c], count - first);
    return true;
}

double normalised_correlation(const double* a, const double* b, int32_t n) {
    double sum = 0.0;
    double energy_a = 0.0;
    double energy_b = 0.0;
    for (int32_t i = 0; i < n; ++i) {
        sum += a[i] * b[i];
        energy_a += a[i] * a[i];
        energy_b += b[i] * b[i];
    }
    const double level_a = energy_a == 0.0 ? 1.0 : std::sqrt(energy_a);
    const double level_b = energy_b == 0.0 ? 1.0 : std::sqrt(energy_b);
    return sum / (level_a * level_b);
}

}  // namespace

void init_audpol_obj(RTP_AUD_BUF* b, bool clear_backup) {
    for (uint32_t c = 0; c < b->channels; ++c) {
        if (clear_backup) {
            aud_intpol_init(&b->hist_backup[c]);
        } else if (b->hist[c].total > 1024) {
            std::memcpy(b->hist_backup[c].ring, b->hist[c].ring, sizeof b->hist[c].ring);
            b->hist_backup[c].pos = b->hist[c].pos;
            b->hist_backup[c].total = b->hist[c].total;
        }
        aud_intpol_init(&b->hist[c]);
        b->conceal_len[c] = 0;
    }
    b->conceal_avail = 0;
    b->conceal_pos = 0;
    b->conceal_failures = 0;
    b->xfade_len = 0;
}

uint32_t get_audpol(RTP_AUD_BUF* b, uint32_t ref, uint32_t want, RTP_AUD_BUF_RING_USE ring) {
    const RTP_AUD_BUF_CONCEAL_SIZES sizes = rtp_aud_buf_conceal_sizes(b->rate);
    // The reference is what was played last: the samples just before `wr`, or, when the ring has just
    // wrapped and holds too few there, the kept reference.
    uint32_t r = std::min(ref, b->wr);
    const double* reference[RTP_AUD_BUF_MAX_CHANNELS] = {};
    for (uint32_t c = 0; c < b->channels; ++c) {
        reference[c] = b->chan[c] + (b->wr - r);
    }
    if (r < sizes.unit && b->xfade_len > r) {
        r = b->xfade_len;
        for (uint32_t c = 0; c < b->channels; ++c) {
            reference[c] = b->xfade_hist[c];
        }
    }
    // Where the ring has just wrapped, the ring's own audio gives the reference across the wrap.
    double wrapped[RTP_AUD_BUF_MAX_CHANNELS][kAlignWindow * 2];
    if (r < sizes.shortest && ring != RTP_AUD_BUF_RING_NONE) {
        r = std::min({ref, rtp_aud_buf_fill(b), static_cast<uint32_t>(kAlignWindow * 2)});
        for (uint32_t c = 0; c < b->channels; ++c) {
            uint32_t at = rtp_aud_buf_ring_back(b, b->wr, r);
            for (uint32_t k = 0; k < r; ++k) {
                wrapped[c][k] = b->chan[c][at];
                at = at + 1 == b->size ? 0 : at + 1;
            }
            reference[c] = wrapped[c];
        }
    }
    if (r < sizes.shortest) {
        return 0;
    }
    // A gap that a packet closes needs no more than it; the read path keeps a leftover to go on with.
    const uint32_t leftover_wanted = ring == RTP_AUD_BUF_RING_READ ? kRingHistory : 0;
    uint32_t shortest_output = RTP_AUD_BUF_CONCEAL_MAX;
    for (uint32_t c = 0; c < b->channels; ++c) {
        b->conceal_len[c] = aud_intpol_get_atcl_data(&b->hist[c], reference[c], r, b->conceal_out[c],
                                                     RTP_AUD_BUF_CONCEAL_MAX);
        if (b->conceal_len[c] < want) {
            b->conceal_len[c] = aud_intpol_get_atcl_data(&b->hist_backup[c], reference[c], r,
                                                         b->conceal_out[c], RTP_AUD_BUF_CONCEAL_MAX);
        }
        if (ring != RTP_AUD_BUF_RING_NONE && b->conceal_len[c] < want &&
            fill_ring_history(b, c, want + r + leftover_wanted)) {
            b->conceal_len[c] = aud_intpol_get_atcl_data(&b->ring_hist, reference[c], r, b->conceal_out[c],
                                                         RTP_AUD_BUF_CONCEAL_MAX);
        }
        shortest_output = std::min(shortest_output, b->conceal_len[c]);
    }
    // conceal_out[0, r) matched the reference and conceal_out[r, ...) continues it. The cross-fade
    // covers the last `xfade` samples of the reference; when the ring held fewer than `ref` before
    // `wr`, the cross-fade shortens to what the reference covers instead of reaching before it.
    const uint32_t xfade = std::min(ref, r);
    const uint32_t e = r - xfade;
    if (shortest_output < e) {
        return 0;
    }
    const uint32_t usable = std::min(sizes.most, shortest_output - e);
    const uint32_t w2 = std::min(usable, xfade + (want - ref));
    if (w2 < xfade) {
        return 0;
    }
    const Planes fade_source = planes(b->conceal_out, b->channels, e);
    do_cross_fade(b, b->wr, fade_source.at, xfade);
    const Planes continuation = planes(b->conceal_out, b->channels, r);
    const uint32_t w = do_write(b, continuation.at, 0, w2 - xfade);

    const uint32_t leftover = usable - xfade - w;
    if (leftover == 0) {
        return w;
    }
    const uint32_t keep = std::min(leftover, sizes.most);
    for (uint32_t c = 0; c < b->channels; ++c) {
        std::memmove(b->conceal_stage[c], b->conceal_out[c] + r + w, keep * sizeof(double));
    }
    b->conceal_avail = keep;
    b->conceal_pos = 0;
    if (keep >= sizes.unit) {
        for (uint32_t c = 0; c < b->channels; ++c) {
            std::memcpy(b->xfade_hist[c], b->conceal_stage[c] + keep - sizes.unit,
                        sizes.unit * sizeof(double));
        }
        b->xfade_len = sizes.unit;
    } else {
        b->xfade_len = 0;
    }
    return w;
}

int32_t get_best_cross_fade_offset(const RTP_AUD_BUF* b, int32_t gap, const double* packet0,
                                   uint32_t frames) {
    const int64_t n = frames;
    if (n < kAlignWindow || rtp_aud_buf_fill(b) < static_cast<uint32_t>(kAlignWindow) ||
        gap > -kAlignWindow || n + gap < 0) {
        return 0;
    }
    double window[kAlignWindow];
    uint32_t at = rtp_aud_buf_ring_back(b, b->wr, kAlignWindow);
    for (double& sample : window) {
        sample = b->chan[0][at];
        if (++at == b->size) {
            at = 0;
        }
    }
    const int64_t lowest = std::max<int64_t>(-(n + gap), -kAlignMaxShift);
    const int64_t highest = std::min<int64_t>(-kAlignWindow - gap, kAlignMaxShift);
    double best = -1.0;
    int32_t best_offset = 0;
    for (int32_t step = 0; step <= 2 * kAlignMaxShift; ++step) {
        // Offsets in the order 0, +1, -1, +2, -2, ...
        const int32_t offset = (step % 2 == 1) ? (step + 1) / 2 : -(step / 2);
        if (offset < lowest || offset > highest) {
            continue;
        }
        const double value =
            normalised_correlation(window, packet0 + (-gap - kAlignWindow - offset), kAlignWindow);
        if (value > best && value > 0.0) {
            return offset;
        }
        if (value > best) {
            best = value;
            best_offset = offset;
        }
    }
    return best_offset;
}

void rtp_aud_buf_conceal_top_up(RTP_AUD_BUF* b, uint32_t frames, uint32_t fill) {
    const RTP_AUD_BUF_CONCEAL_SIZES sizes = rtp_aud_buf_conceal_sizes(b->rate);
    const uint32_t ref = std::min(sizes.unit, fill);
    const uint64_t ceiling = std::max<uint64_t>(static_cast<uint64_t>(b->target) + sizes.shortest, b->high);
    const uint64_t want = std::min<uint64_t>(static_cast<uint64_t>(frames) + 16 - fill + ref, ceiling);
    if (want < ref) {
        return;
    }
    const uint32_t need = static_cast<uint32_t>(want) - ref;
    uint32_t written = 0;
    if (staged(b) >= need) {
        const Planes stage = planes(b->conceal_stage, b->channels, b->conceal_pos);
        written = do_write(b, stage.at, 0, need);
        b->conceal_pos += written;
    } else {
        // The ring's own audio may carry the read path over a shortfall, but only for as long as one
        // search could: a stream that stopped must not be continued for ever.
        written =
            conceal_after_shortfall(b, ref, static_cast<uint32_t>(want),
                                    b->inserted < sizes.most ? RTP_AUD_BUF_RING_READ : RTP_AUD_BUF_RING_NONE);
    }
    b->inserted += written;
    b->intpol_get += rtp_aud_buf_fill(b) - fill;
}

int64_t rtp_aud_buf_conceal_reconcile(RTP_AUD_BUF* b, uint32_t frames, int64_t gap, uint32_t* offset) {
    const int64_t inserted = b->inserted;
    // Only what the packet adds beyond the end accounts for inserted audio: a packet that arrives
    // after later ones lies inside what is buffered and covers none of it.
    const int64_t covered = std::max<int64_t>(static_cast<int64_t>(frames) + gap, 0);
    b->inserted = static_cast<uint32_t>(std::max<int64_t>(inserted - covered, 0));
    const int64_t d = gap - inserted;
    if (gap != 0 && d == 0) {
        // The synthetic audio covers the gap exactly: the packet follows it, faded in (a packet without
        // room makes room by dropping the oldest audio, as any other).
        do_fade_out(b, b->wr);
        b->fade_in_on_write = 1;
        rtp_aud_buf_empty_staging(b);
        return 0;
    }
    if (d != 0 && d >= -kCoverSlack && d <= kCoverSlack) {
        // Nearly covered: a few samples of silence, or a few skipped, between the faded ends; silence
        // only as far as it leaves room for the packet.
        const int64_t room = static_cast<int64_t>(b->limit) - rtp_aud_buf_fill(b) - frames;
        rtp_aud_buf_close_gap(b, d > 0 ? std::max<int64_t>(0, std::min(d, room)) : d, frames, offset);
        rtp_aud_buf_empty_staging(b);
        return 0;
    }
    // Inserted audio counts as received; a packet that now overlaps it is cross-faded onto it.
    return d;
}

int64_t rtp_aud_buf_conceal_fill_gap(RTP_AUD_BUF* b, uint32_t frames, int64_t gap) {
    const RTP_AUD_BUF_CONCEAL_SIZES sizes = rtp_aud_buf_conceal_sizes(b->rate);
    const uint32_t fill = rtp_aud_buf_fill(b);
    const uint32_t ref = std::min(fill, sizes.unit);
    // The synthetic audio runs up to U samples into the packet so the packet can be cross-faded onto it.
    const uint64_t want = std::min<uint64_t>(
        std::min(frames, sizes.unit) + static_cast<uint64_t>(ref) + static_cast<uint64_t>(gap), b->limit);
    if (want > ref) {
        const uint32_t need = static_cast<uint32_t>(want) - ref;
        if (staged(b) >= need) {
            const Planes stage = planes(b->conceal_stage, b->channels, b->conceal_pos);
            do_write(b, stage.at, 0, need);
        } else {
            conceal_after_shortfall(b, ref, static_cast<uint32_t>(want), RTP_AUD_BUF_RING_GAP);
        }
    }
    const uint32_t rise = rtp_aud_buf_fill(b) - fill;
    b->intpol_add += rise;
    return gap - rise;
}

namespace {

/**
 * A packet that ends before `wr` (it arrived after later ones) belongs `back` samples before `wr`: it
 * replaces what stands there (concealment of its slot, or the same audio again) while that is still
 * unread, joined by short cross-fades at both ends; what was already read is gone and dropped.
 */
void place_inside(RTP_AUD_BUF* b, const double* const* packet, uint32_t count, int64_t back) {
    const int64_t fill = rtp_aud_buf_fill(b);
    const int64_t skip = std::max<int64_t>(0, back - fill);  // samples of the packet already read
    if (skip >= count) {
        return;
    }
    const auto length = static_cast<uint32_t>(count - skip);
    const uint32_t start = rtp_aud_buf_ring_back(b, b->wr, static_cast<uint32_t>(back - skip));
    const uint32_t join = std::min(rtp_aud_buf_conceal_sizes(b->rate).unit, length / 2);
    for (uint32_t c = 0; c < b->channels; ++c) {
        double* ring = b->chan[c];
        const double* source = packet[c] + skip;
        uint32_t at = start;
        for (uint32_t k = 0; k < length; ++k) {
            // Weight of the packet: rising over the first `join` samples, falling over the last.
            double weight = 1.0;
            if (k < join) {
                weight = static_cast<double>(k + 1) / static_cast<double>(join + 1);
            } else if (length - k <= join) {
                weight = static_cast<double>(length - k) / static_cast<double>(join + 1);
            }
            ring[at] = ring[at] * (1.0 - weight) + source[k] * weight;
            if (++at == b->size) {
                at = 0;
            }
        }
    }
}

}  // namespace

void rtp_aud_buf_conceal_overlap(RTP_AUD_BUF* b, const double* const* packet, int64_t gap, uint32_t frames,
                                 uint32_t* offset) {
    const uint32_t count = frames - *offset;
    if (count == 0) {
        return;
    }
    if (-gap > static_cast<int64_t>(count)) {
        const double* source[RTP_AUD_BUF_MAX_CHANNELS] = {};
        for (uint32_t c = 0; c < b->channels; ++c) {
            source[c] = packet[c] + *offset;
        }
        place_inside(b, source, count, -gap);
        *offset = frames;
        return;
    }
    const int64_t shifted =
        gap + get_best_cross_fade_offset(b, static_cast<int32_t>(gap), packet[0] + *offset, count);
    const auto overlap = static_cast<uint32_t>(std::min<int64_t>(-shifted, count));
    const uint32_t fill = rtp_aud_buf_fill(b);
    // Samples older than anything buffered are dropped; the rest of the overlap fades into the tail.
    const uint32_t fade = std::min(overlap, fill);
    const double* source[RTP_AUD_BUF_MAX_CHANNELS] = {};
    for (uint32_t c = 0; c < b->channels; ++c) {
        source[c] = packet[c] + *offset + (overlap - fade);
    }
    do_cross_fade(b, b->wr, source, fade);
    *offset += overlap;
    rtp_aud_buf_empty_staging(b);
    b->conceal_failures = 0;
}

void rtp_aud_buf_conceal_keep_reference(RTP_AUD_BUF* b, const double* const* packet, uint32_t offset,
                                        uint32_t written) {
    rtp_aud_buf_empty_staging(b);
    b->conceal_failures = 0;
    // The reference must end where the buffer ends: keep the last samples written, at most 512.
    const uint32_t keep = std::min(written, RTP_AUD_BUF_XFADE_MAX);
    for (uint32_t c = 0; c < b->channels; ++c) {
        std::memcpy(b->xfade_hist[c], packet[c] + offset + written - keep, keep * sizeof(double));
    }
    b->xfade_len = keep;
}
