#pragma once

#include <cstdint>

/*
 * Audio receive buffer: a fixed table of 40 buffers addressed by index, each holding one ring of
 * double samples (-1.0 to 1.0) per channel. The receiving thread writes decoded packets, the render side
 * reads exactly the frames it needs; the buffer waits for its target fill before playing, smooths the
 * fill back into a band around the target and against clock drift by dropping or inserting single
 * samples (the band judged on the fill over the recent reads, which packets spread in time do not move,
 * so that their swing of single reads is never corrected), fades around underruns, and with
 * concealment enabled fills losses with synthetic audio and cross-fades overlapping packets. A packet
 * that finds no room under the buffer's limit is stored whole: the oldest unread audio is dropped for
 * it, down to the target, with a cross-fade over the join, and counted (rtp_aud_buf_getoverflowcnt).
 *
 * Threads: the module keeps no lock. One buffer is written by one thread and read by another; the
 * caller serialises all calls on one buffer (the audio session's buffer lock). Different buffers are
 * independent; init, create, delete and end must not run at the same time as each other.
 * No call blocks; reading and writing never allocate. Sample buffers passed in belong to the caller
 * and are read or written during the call only.
 */

/** Result codes (family 0xFAAA...., shared with the audio RTP session). */
#define RTP_AUD_BUF_RESULTS(X)                                                                      \
    X(RTP_AUD_BUF_OK, 0x00000000u, "success")                                                       \
    X(RTP_AUD_BUF_ERR_REFUSED, 0xFAAA0001u, "refused for now (buffering) or bad length or pointer") \
    X(RTP_AUD_BUF_ERR_PARAM, 0xFAAA0002u, "bad argument, unknown index or free buffer")             \
    X(RTP_AUD_BUF_ERR_NO_RESOURCE, 0xFAAA0004u, "no free buffer or out of memory")

enum : uint32_t {
#define RTP_AUD_BUF_ENUM(name, value, text) name = value,
    RTP_AUD_BUF_RESULTS(RTP_AUD_BUF_ENUM)
#undef RTP_AUD_BUF_ENUM
};

/** Name of a result code ("RTP_AUD_BUF_OK", ...); "RTP_AUD_BUF_UNKNOWN" for any other value. */
const char* rtp_aud_buf_ErrorName(uint32_t result);
/** Message text of a result code; "unknown result" for any other value. */
const char* rtp_aud_buf_ErrorText(uint32_t result);

/** Buffers in the table. */
inline constexpr uint32_t RTP_AUD_BUF_COUNT = 40;
/** Channels one buffer holds at most. */
inline constexpr uint32_t RTP_AUD_BUF_MAX_CHANNELS = 8;
/** Frames the 16-bit entry points convert per step (longer calls are handled in steps). */
inline constexpr uint32_t RTP_AUD_BUF_PCM_FRAMES = 2048;

/** Buffer modes. */
inline constexpr uint32_t RTP_AUD_BUF_MODE_STEADY = 0;
inline constexpr uint32_t RTP_AUD_BUF_MODE_DRAINING = 1;   // fill reached `high`: drop samples
inline constexpr uint32_t RTP_AUD_BUF_MODE_FILLING = 2;    // fill fell to `low`: insert samples
inline constexpr uint32_t RTP_AUD_BUF_MODE_BUFFERING = 3;  // at start and after an underrun
// Not entered by the buffer: a packet without room drops the oldest audio instead of being refused. The
// number stays reserved so that the modes keep their values.
inline constexpr uint32_t RTP_AUD_BUF_MODE_FULL = 4;

/** Creation parameters. */
struct RTP_AUD_BUF_PRM {
    uint32_t max_delay;     // largest delay in ms the buffer will be set to; not 0
    uint32_t rate;          // sampling rate in Hz; not 0
    uint8_t channels;       // 1 to 8
    uint8_t bits;           // 8, 16, 24 or 32 (checked only)
    uint8_t use_adjust;     // non-zero: drop or insert samples while the fill is outside the band
    uint8_t use_audintpol;  // non-zero: loss concealment, fades around losses, cross-fades of overlaps
};

/** Marks every buffer free, releasing rings left from before. Call once at module start. Always 0. */
uint32_t rtp_aud_buf_init();
/** Frees every ring of every buffer. Always 0. */
uint32_t rtp_aud_buf_end();

/**
 * Takes the lowest free buffer, sized for `prm->max_delay`, in mode 3 (buffering).
 * @return the index 0 to 39; RTP_AUD_BUF_ERR_PARAM for a null record, max_delay or rate 0, channels
 *         outside 1..8, bits not 8/16/24/32, or a delay too large in samples;
 *         RTP_AUD_BUF_ERR_NO_RESOURCE when all 40 are in use or memory runs out (nothing kept then).
 */
uint32_t rtp_aud_buf_create(const RTP_AUD_BUF_PRM* prm);

/** Frees the buffer. @return 0 or RTP_AUD_BUF_ERR_PARAM (bad index or free buffer). */
uint32_t rtp_aud_buf_delete(uint32_t index);

/**
 * Sets the target delay in ms and the band around it (the ring keeps its size).
 * @return 0; RTP_AUD_BUF_ERR_PARAM for a bad index, a delay of 0 or above max_delay (nothing changed).
 */
uint32_t rtp_aud_buf_setdelay(uint32_t index, uint32_t delay_ms);

/** Stores the render interval in ms (used by getstate). @return 0 or RTP_AUD_BUF_ERR_PARAM. */
uint32_t rtp_aud_buf_setinterval(uint32_t index, uint32_t interval_ms);

/**
 * Writes the mode to *mode; in mode 3 with enough buffered to play one render interval on top of the
 * target it writes 0 (ready) and restarts the drift measurement.
 * @return 0 or RTP_AUD_BUF_ERR_PARAM (bad index, free buffer, null `mode`).
 */
uint32_t rtp_aud_buf_getstate(uint32_t index, uint32_t* mode);

/** Samples of concealment inserted by the write path and by the read path.
 *  @return 0 or RTP_AUD_BUF_ERR_PARAM (bad index, free buffer, null pointer). */
uint32_t rtp_aud_buf_getintpolcnt(uint32_t index, uint32_t* added, uint32_t* got);
/** Clears both concealment counters. @return 0 or RTP_AUD_BUF_ERR_PARAM. */
uint32_t rtp_aud_buf_clearintpolcnt(uint32_t index);

/** Overflows since creation: `cuts` times a packet found no room under the limit and the oldest unread
 *  audio was dropped for it, `dropped` samples per channel in all. Not cleared by
 *  rtp_aud_buf_clearintpolcnt. @return 0 or RTP_AUD_BUF_ERR_PARAM (bad index, free buffer, null pointer). */
uint32_t rtp_aud_buf_getoverflowcnt(uint32_t index, uint32_t* cuts, uint32_t* dropped);

/**
 * Writes interleaved host-order 16-bit samples (`byte_count` bytes), each divided by 32767. `gap_bytes`
 * is the signed distance in bytes from the end of the previous packet (positive after a loss, negative
 * for an overlap). With `history_only` the packet only feeds the concealment histories.
 * @return as rtp_aud_buf_add; RTP_AUD_BUF_ERR_REFUSED for a byte count that is not whole frames, an
 *         odd gap or null samples.
 */
uint32_t rtp_aud_buf_add_L16(uint32_t index, const int16_t* samples, uint32_t byte_count, int32_t gap_bytes,
                             uint8_t history_only);

/**
 * Writes one packet to both paths and converts it once: the same as rtp_aud_buf_add_L16 with
 * `history_only` and `history_gap_bytes`, then, unless `gap_bytes` is null, without it and `*gap_bytes`.
 * @return the write's result, or the history's without a write; refusals as rtp_aud_buf_add_L16, before
 *         either path is fed.
 */
uint32_t rtp_aud_buf_add_L16_paths(uint32_t index, const int16_t* samples, uint32_t byte_count,
                                   int32_t history_gap_bytes, const int32_t* gap_bytes);

/**
 * Writes `frames` frames, one pointer per channel, `gap` frames after the end of what was written before.
 * Without room under the limit the oldest unread audio is dropped for the packet (see the top).
 * @return 0 (also when the packet lies wholly in the past); RTP_AUD_BUF_ERR_REFUSED for null channel
 *         pointers; RTP_AUD_BUF_ERR_PARAM for a bad index or free buffer.
 */
uint32_t rtp_aud_buf_add(uint32_t index, const double* const* channels, uint32_t frames, int32_t gap);

/** Feeds a packet to the concealment histories only. @return 0, RTP_AUD_BUF_ERR_REFUSED for null
 *  channel pointers, or RTP_AUD_BUF_ERR_PARAM. */
uint32_t rtp_aud_buf_add_intpol(uint32_t index, const double* const* channels, uint32_t frames, int32_t gap);

/**
 * Reads `byte_count` bytes of interleaved host-order 16-bit samples: x * 32767 truncated toward zero,
 * limited to the 16-bit range.
 * @return as rtp_aud_buf_get; RTP_AUD_BUF_ERR_REFUSED for a byte count that is not whole frames or a
 *         null output.
 */
uint32_t rtp_aud_buf_get_L16(uint32_t index, int16_t* samples, uint32_t byte_count);

/**
 * Reads `count` frames of the buffer's `channels` into `frames`, interleaved, as they are kept (full scale
 * 1.0, not rounded to 16 bits), for a reader that mixes in doubles.
 * @return as rtp_aud_buf_get; RTP_AUD_BUF_ERR_REFUSED for a null output or another channel count.
 */
uint32_t rtp_aud_buf_get_interleaved(uint32_t index, double* frames, uint32_t channels, uint32_t count);

/**
 * The smallest delay in ms whose fill band keeps at least `margin_ms` buffered at its lower edge: the
 * buffer corrects its fill only once it leaves the band around the target, so a fill that rests at the
 * lower edge is all the time a late packet has. Never below `margin_ms`; 0 when it cannot be had.
 */
uint32_t rtp_aud_buf_delay_for_margin(uint32_t margin_ms);

/**
 * Reads exactly `frames` frames into one output pointer per channel; an underrun is completed with
 * silence and returns the buffer to buffering.
 * @return 0; RTP_AUD_BUF_ERR_REFUSED while buffering below the target (output untouched) or for a null
 *         output pointer; RTP_AUD_BUF_ERR_PARAM for a bad index or free buffer.
 */
uint32_t rtp_aud_buf_get(uint32_t index, double* const* channels, uint32_t frames);
