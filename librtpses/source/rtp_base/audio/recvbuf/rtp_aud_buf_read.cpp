#include "rtp_aud_buf.h"
#include "rtp_aud_buf_internal.h"

#include <algorithm>
#include <cstdlib>

namespace {

/** Longest stretch one correction step resamples. */
constexpr uint32_t kMaxStepInput = 48;
/** Fewest samples a correction step works on. */
constexpr uint32_t kMinStepInput = 8;

/** One sample dropped (-1) or inserted (+1) every `interval` samples read. */
struct Correction {
    uint32_t interval;  // 0: none
    uint32_t* counter;
    int32_t direction;
};

Correction choose_correction(RTP_AUD_BUF* b) {
    if (b->use_adjust && b->adj_interval != 0) {
        if (b->mode == RTP_AUD_BUF_MODE_DRAINING) {
            return {b->adj_interval, &b->adj_count, -1};
        }
        if (b->mode == RTP_AUD_BUF_MODE_FILLING) {
            return {b->adj_interval, &b->adj_count, +1};
        }
    }
    if (b->drift_step != 0) {
        return {static_cast<uint32_t>(std::abs(b->drift_step)), &b->drift_count, b->drift_step < 0 ? -1 : +1};
    }
    return {0, nullptr, 0};
}

/**
 * Cubic Hermite interpolation with Catmull-Rom tangents at t between in[j] and in[j + 1], as weights of
 * in[j - 1] .. in[j + 2]: the same for every channel, so a step works them out once.
 */
struct HermiteWeights {
    double w[4];
};

HermiteWeights hermite_weights(double t) {
    const double t2 = t * t;
    const double t3 = t2 * t;
    const double h00 = 2.0 * t3 - 3.0 * t2 + 1.0;
    const double h10 = t3 - 2.0 * t2 + t;
    const double h01 = -2.0 * t3 + 3.0 * t2;
    const double h11 = t3 - t2;
    // The tangents (in[j + 1] - in[j - 1]) / 2 and (in[j + 2] - in[j]) / 2 folded into the points.
    return {{-0.5 * h10, h00 - 0.5 * h11, h01 + 0.5 * h10, 0.5 * h11}};
}

double interpolate(const HermiteWeights& h, const double* in, uint32_t j) {
    return h.w[0] * in[j - 1] + h.w[1] * in[j] + h.w[2] * in[j + 1] + h.w[3] * in[j + 2];
}

/**
 * The interpolated points of a step of s input samples: for a drop the points j / (s - 2) past input
 * j = 1 .. s - 3, for an insert (s - 2 - k) / (s - 1) past input k + 1 for k = 0 .. s - 3.
 */
void step_weights(uint32_t s, int32_t direction, HermiteWeights* out) {
    const double sd = static_cast<double>(s);
    if (direction < 0) {
        const double per = 1.0 / (sd - 2.0);
        for (uint32_t j = 1; j + 3 <= s; ++j) {
            out[j - 1] = hermite_weights(static_cast<double>(j) * per);
        }
    } else {
        const double per = 1.0 / (sd - 1.0);
        for (uint32_t k = 0; k + 3 <= s; ++k) {
            out[k] = hermite_weights((sd - 2.0 - static_cast<double>(k)) * per);
        }
    }
}

/**
 * Resamples s input samples into s - 1 (drop) or s + 1 (insert) output samples that start and end on
 * the first and last input sample, so the join on either side stays continuous.
 */
void resample_step(const double* in, uint32_t s, int32_t direction, const HermiteWeights* weights,
                   double* out) {
    out[0] = in[0];
    if (direction < 0) {
        for (uint32_t j = 1; j + 3 <= s; ++j) {
            out[j] = interpolate(weights[j - 1], in, j);
        }
        out[s - 2] = in[s - 1];
    } else {
        out[1] = in[1];
        for (uint32_t k = 0; k + 3 <= s; ++k) {
            out[k + 2] = interpolate(weights[k], in, k + 1);
        }
        out[s] = in[s - 1];
    }
}

/** Applies one correction step at output position `done`; returns the output samples it produced. */
uint32_t apply_correction(RTP_AUD_BUF* b, double* const* out, uint32_t done, uint32_t frames,
                          int32_t direction) {
    const int64_t fill = rtp_aud_buf_fill(b);
    const int64_t remaining = frames - done;
    if (fill < kMinStepInput || remaining < static_cast<int64_t>(kMinStepInput) + direction) {
        return 0;
    }
    const bool allowed =
        (direction < 0) ? fill - remaining > b->target : (fill <= remaining || fill - remaining < b->target);
    if (!allowed) {
        return 0;
    }
    int64_t s = std::max(b->adj_interval, kMinStepInput);
    s = std::min({s, fill - 2, remaining - direction, static_cast<int64_t>(kMaxStepInput)});
    const auto step = static_cast<uint32_t>(s);
    const uint32_t produced = (direction < 0) ? step - 1 : step + 1;
    HermiteWeights weights[kMaxStepInput];
    step_weights(step, direction, weights);
    for (uint32_t c = 0; c < b->channels; ++c) {
        // Two samples beyond the step feed the tangents of an insert.
        double in[kMaxStepInput + 2];
        uint32_t at = b->rd;
        for (uint32_t i = 0; i < step + 2; ++i) {
            in[i] = b->chan[c][at];
            if (++at == b->size) {
                at = 0;
            }
        }
        resample_step(in, step, direction, weights, out[c] + done);
    }
    b->rd = (b->rd + step) % b->size;
    return produced;
}

void copy_out(RTP_AUD_BUF* b, double* const* out, uint32_t done, uint32_t count) {
    for (uint32_t c = 0; c < b->channels; ++c) {
        const double* ring = b->chan[c];
        const uint32_t first = std::min(count, b->size - b->rd);
        std::copy_n(ring + b->rd, first, out[c] + done);
        std::copy_n(ring, count - first, out[c] + done + first);
    }
    b->rd = (b->rd + count) % b->size;
}

/**
 * The band is judged on the fill over the recent reads: the fill leaves it only when every read of the
 * window found it above the band, or none found it within. Packets that arrive spread in time swing the
 * fill of single reads across the band without the buffer being any fuller or emptier, and correcting
 * each swing bends the audio again and again. With packets arriving steadily every read finds the same
 * fill, and the rule is the one-read rule. The way back into the band still takes the first read that
 * finds the fill there.
 */
void after_complete_read(RTP_AUD_BUF* b, uint32_t fill_before, uint32_t frames) {
    const uint32_t fill = rtp_aud_buf_fill(b);
    if (b->mode == RTP_AUD_BUF_MODE_BUFFERING) {
        rtp_aud_buf_enter_mode(b, RTP_AUD_BUF_MODE_STEADY);
        rtp_aud_buf_span_restart(b, fill);
        return;
    }
    rtp_aud_buf_span_note(b, fill, frames);
    const RTP_AUD_BUF_FILL_RANGE span = rtp_aud_buf_span(b);
    switch (b->mode) {
        case RTP_AUD_BUF_MODE_STEADY:
            if (span.lowest >= b->high) {
                rtp_aud_buf_enter_mode(b, RTP_AUD_BUF_MODE_DRAINING);
            } else if (span.highest <= b->low) {
                rtp_aud_buf_enter_mode(b, RTP_AUD_BUF_MODE_FILLING);
            }
            break;
        case RTP_AUD_BUF_MODE_DRAINING:
            if (fill_before <= b->target) {
                rtp_aud_buf_enter_mode(b, RTP_AUD_BUF_MODE_STEADY);
            }
            if (span.highest <= b->low) {
                rtp_aud_buf_enter_mode(b, RTP_AUD_BUF_MODE_FILLING);
            }
            break;
        case RTP_AUD_BUF_MODE_FILLING:
            if (fill >= b->target) {
                rtp_aud_buf_enter_mode(b, RTP_AUD_BUF_MODE_STEADY);
            }
            break;
        default:
            break;
    }
}

}  // namespace

uint32_t rtp_aud_buf_get(uint32_t index, double* const* channels, uint32_t frames) {
    RTP_AUD_BUF* b = rtp_aud_buf_lookup(index);
    if (b == nullptr) {
        return RTP_AUD_BUF_ERR_PARAM;
    }
    if (channels == nullptr || std::any_of(channels, channels + b->channels, [](double* p) { return !p; })) {
        return RTP_AUD_BUF_ERR_REFUSED;
    }
    b->read += frames;
    uint32_t fill = rtp_aud_buf_fill(b);
    if (b->mode == RTP_AUD_BUF_MODE_BUFFERING && fill < b->target) {
        return RTP_AUD_BUF_ERR_REFUSED;
    }
    const Correction correction = choose_correction(b);
    if (b->use_audintpol && static_cast<uint64_t>(frames) + 16 >= fill && !b->fade_in_on_write) {
        rtp_aud_buf_conceal_top_up(b, frames, fill);
        fill = rtp_aud_buf_fill(b);
    }
    if (b->fade_in_on_read) {
        do_fade_in(b, b->rd);
        b->fade_in_on_read = 0;
    }

    uint32_t done = 0;
    if (fill < frames) {
        do_fade_out(b, b->wr);  // underrun: play what there is, faded out, and fade in what follows
        b->fade_in_on_read = 1;
    } else if (correction.interval != 0) {
        *correction.counter += frames;
        while (*correction.counter >= correction.interval) {
            *correction.counter -= correction.interval;
            done += apply_correction(b, channels, done, frames, correction.direction);
        }
    }
    const uint32_t available = rtp_aud_buf_fill(b);
    const uint32_t count = std::min(available, frames - done);
    copy_out(b, channels, done, count);
    done += count;
    if (done == frames) {
        after_complete_read(b, fill, frames);
    } else {
        for (uint32_t c = 0; c < b->channels; ++c) {
            std::fill(channels[c] + done, channels[c] + frames, 0.0);
        }
        rtp_aud_buf_enter_mode(b, RTP_AUD_BUF_MODE_BUFFERING);
        // Silence was played after the inserted audio: the stream starts over with what arrives next
        // instead of discarding it as already heard.
        b->inserted = 0;
    }
    return RTP_AUD_BUF_OK;
}
