#pragma once

#include "rtp_aud_buf.h"

#include <aud_intpol.h>

#include <cstdint>

/** Longest concealment one search produces, per channel. */
inline constexpr uint32_t RTP_AUD_BUF_CONCEAL_MAX = AUD_INTPOL_HISTORY;
/** Samples of a received packet kept as the reference for the next concealment. */
inline constexpr uint32_t RTP_AUD_BUF_XFADE_MAX = 512;

/** Lowest and highest fill after a read over a stretch of reads. */
struct RTP_AUD_BUF_FILL_RANGE {
    uint32_t lowest;
    uint32_t highest;
};

/** One receive buffer. Counts are samples per channel unless stated. */
struct RTP_AUD_BUF {
    uint32_t mode;  // RTP_AUD_BUF_MODE_...
    uint32_t max_delay;
    uint32_t rate;
    uint8_t channels;
    uint8_t use_adjust;
    uint8_t use_audintpol;
    double* chan[RTP_AUD_BUF_MAX_CHANNELS];  // one ring of `size` samples per channel; chan[0] null: free
    uint32_t rd;
    uint32_t wr;
    uint32_t size;    // limit at creation + 1
    uint32_t target;  // fill aimed at: the set delay in samples
    uint32_t low;
    uint32_t high;
    uint32_t limit;  // largest fill accepted
    uint32_t interval_ms;
    uint32_t mode_since;    // tick in ms when mode 0 was last entered
    uint32_t adj_interval;  // modes 1 and 2: samples read between two corrections
    uint32_t adj_count;
    double drift_ratio;  // smoothed samples read / samples written
    int32_t drift_step;  // samples read between drift corrections: + inserts, - drops, 0 none
    uint32_t drift_count;
    uint32_t written;  // samples written (gaps included) since the last reset
    uint32_t read;
    uint32_t written_window;  // written since the last drift update
    // The fill after each read over the recent reads, in two halves of a window: packets that arrive
    // spread in time swing the fill of single reads, while the fill the buffer keeps in its band is the
    // one that holds over the whole window.
    RTP_AUD_BUF_FILL_RANGE span_now;     // the reads of the current half
    RTP_AUD_BUF_FILL_RANGE span_before;  // those of the half before (the current one's until there is one)
    uint32_t span_read;                  // samples read in the current half

    // Concealment.
    AUD_INTPOL hist[RTP_AUD_BUF_MAX_CHANNELS];         // audio received since the last loss
    AUD_INTPOL hist_backup[RTP_AUD_BUF_MAX_CHANNELS];  // the history as it was before the last loss
    double conceal_out[RTP_AUD_BUF_MAX_CHANNELS][RTP_AUD_BUF_CONCEAL_MAX];
    uint32_t conceal_len[RTP_AUD_BUF_MAX_CHANNELS];
    double conceal_stage[RTP_AUD_BUF_MAX_CHANNELS][RTP_AUD_BUF_CONCEAL_MAX];  // synthetic audio kept
    uint32_t conceal_avail;
    uint32_t conceal_pos;
    uint32_t conceal_failures;  // consecutive attempts without usable output
    uint32_t inserted;          // synthetic samples of the read path no packet has accounted for yet
    double xfade_hist[RTP_AUD_BUF_MAX_CHANNELS][RTP_AUD_BUF_XFADE_MAX];
    uint32_t xfade_len;
    // Work history made from the ring's own recent audio, searched when neither history is long enough
    // (packets arriving out of order restart `hist` at every gap and leave no backup).
    AUD_INTPOL ring_hist;

    double pcm_in[RTP_AUD_BUF_MAX_CHANNELS][RTP_AUD_BUF_PCM_FRAMES];
    double pcm_out[RTP_AUD_BUF_MAX_CHANNELS][RTP_AUD_BUF_PCM_FRAMES];
    uint8_t fade_in_on_write;
    uint8_t fade_in_on_read;
    uint32_t intpol_add;
    uint32_t intpol_get;
    // Packets that found no room under `limit`: the oldest unread audio was dropped for them.
    uint32_t overflow_cuts;     // times audio was dropped
    uint32_t overflow_dropped;  // samples per channel dropped
};

/** The buffer at `index` when it is in use, else null. */
RTP_AUD_BUF* rtp_aud_buf_lookup(uint32_t index);

/** Clock of the mode changes, milliseconds; rtp_md_get_tick unless a test sets another (null restores). */
typedef uint32_t (*RTP_AUD_BUF_TICK_FUNC)();
void rtp_aud_buf_set_tick_source(RTP_AUD_BUF_TICK_FUNC tick);
uint32_t rtp_aud_buf_now();

/** Fill thresholds for a delay. */
struct RTP_AUD_BUF_THRESHOLDS {
    uint32_t target;
    uint32_t low;
    uint32_t high;
    uint32_t limit;
};
/** False when the delay is too large in samples. */
bool rtp_aud_buf_compute_thresholds(uint32_t rate, uint32_t delay_ms, RTP_AUD_BUF_THRESHOLDS* out);

/** Samples read between two drift corrections for a smoothed read/write ratio (sign: + inserts). */
int32_t rtp_aud_buf_drift_step(double drift_ratio);

/** Concealment sizes for a rate. */
struct RTP_AUD_BUF_CONCEAL_SIZES {
    uint32_t unit;      // reference unit U
    uint32_t shortest;  // shortest usable reference
    uint32_t most;      // most samples synthesised per search
};
RTP_AUD_BUF_CONCEAL_SIZES rtp_aud_buf_conceal_sizes(uint32_t rate);

// Ring operations (rtp_aud_buf_ring.cpp).
uint32_t rtp_aud_buf_fill(const RTP_AUD_BUF* b);
/** Appends up to n samples per channel from src[c] + offset (src null: silence), as far as `limit`
 *  allows; returns the count written. */
uint32_t do_write(RTP_AUD_BUF* b, const double* const* src, uint32_t offset, uint32_t n);
/** Fades in 5 ms from ring position p, or up to `wr`. */
void do_fade_in(RTP_AUD_BUF* b, uint32_t p);
/** Fades out the 5 ms before ring position e, or from `rd`. */
void do_fade_out(RTP_AUD_BUF* b, uint32_t e);
/** Cross-fades src[c][0..L) into the L = min(fill, n) samples before ring position e. */
void do_cross_fade(RTP_AUD_BUF* b, uint32_t e, const double* const* src, uint32_t n);
/** Makes room under `limit` for `count` samples about to be written: drops the oldest unread audio
 *  down to the target (or the cross-fade length), joined by a cross-fade, and counts it. Returns the
 *  samples of the packet that still cannot fit (to be skipped at its start), 0 normally. */
uint32_t rtp_aud_buf_make_room(RTP_AUD_BUF* b, uint32_t count);
/** Ring index `back` samples before `pos`. */
uint32_t rtp_aud_buf_ring_back(const RTP_AUD_BUF* b, uint32_t pos, uint32_t back);
/** Drops what is staged for later concealment. */
void rtp_aud_buf_empty_staging(RTP_AUD_BUF* b);
/** Mode change with its side effects (tick of mode 0, correction interval of modes 1 and 2). */
void rtp_aud_buf_enter_mode(RTP_AUD_BUF* b, uint32_t mode);

// Fill over the recent reads (rtp_aud_buf_fill_span.cpp).
/** Starts the window over with the fill after one read. */
void rtp_aud_buf_span_restart(RTP_AUD_BUF* b, uint32_t fill);
/** Adds the fill after a read of `frames`. */
void rtp_aud_buf_span_note(RTP_AUD_BUF* b, uint32_t fill, uint32_t frames);
/** Lowest and highest fill after a read within the window. */
RTP_AUD_BUF_FILL_RANGE rtp_aud_buf_span(const RTP_AUD_BUF* b);

// Write path (rtp_aud_buf_write.cpp).
/** Fades the tail out and marks the packet for a fade-in, with `silence_or_skip` samples of silence
 *  written between them (positive) or skipped at the packet start (negative, at most the packet). */
void rtp_aud_buf_close_gap(RTP_AUD_BUF* b, int64_t silence_or_skip, uint32_t frames, uint32_t* offset);

// Concealment (rtp_aud_buf_conceal.cpp).
void init_audpol_obj(RTP_AUD_BUF* b, bool clear_backup);
/** Whether the ring's own recent audio is searched when both histories fall short (packets out of order
 *  restart the history at every gap): not at all, for a gap a packet closes, or for the read path, which
 *  then keeps a longer leftover. */
enum RTP_AUD_BUF_RING_USE { RTP_AUD_BUF_RING_NONE, RTP_AUD_BUF_RING_GAP, RTP_AUD_BUF_RING_READ };
/** Synthesises want - ref samples after cross-fading ref samples; returns the samples written. */
uint32_t get_audpol(RTP_AUD_BUF* b, uint32_t ref, uint32_t want,
                    RTP_AUD_BUF_RING_USE ring = RTP_AUD_BUF_RING_NONE);
/** Best alignment (-8..8) of an overlapping packet with the buffer's tail. */
int32_t get_best_cross_fade_offset(const RTP_AUD_BUF* b, int32_t gap, const double* packet0, uint32_t frames);
/** Read path: tops a nearly empty buffer up with concealment. */
void rtp_aud_buf_conceal_top_up(RTP_AUD_BUF* b, uint32_t frames, uint32_t fill);
/** Write path: reconciles a packet's gap with the audio the read path inserted. `offset` grows by the
 *  samples skipped at the packet start; returns the gap left. */
int64_t rtp_aud_buf_conceal_reconcile(RTP_AUD_BUF* b, uint32_t frames, int64_t gap, uint32_t* offset);
/** Write path: fills a gap with concealment; returns the gap still open (negative: overshoot). */
int64_t rtp_aud_buf_conceal_fill_gap(RTP_AUD_BUF* b, uint32_t frames, int64_t gap);
/** Write path: cross-fades an overlapping packet onto the tail and skips the overlap. */
void rtp_aud_buf_conceal_overlap(RTP_AUD_BUF* b, const double* const* packet, int64_t gap, uint32_t frames,
                                 uint32_t* offset);
/** Write path: keeps the tail of what was just written as the next concealment reference. */
void rtp_aud_buf_conceal_keep_reference(RTP_AUD_BUF* b, const double* const* packet, uint32_t offset,
                                        uint32_t written);
