#pragma once

// bridge_exchange: the other side of the bridge block, as a plug-in or the application's own bridge unit
// plays it. Per host block it writes the input into slot 0 and the header's byte count and rate, posts
// the block's semaphore so the application's I/O thread runs one cycle, watches the header's cycle
// counter with a bounded wait and reads the mixes back. What stays with each plug-in (its sync block, the
// duplicate check, keep-alive and launch) is not here.
//
// Two orders are offered. bridge_ExchangeSameCycle writes, posts, waits and reads in one call, so the
// host hears this block's mix (no added block of latency); it serves a host whose callback may wait a
// little. Plug-ins that must not wait before handing a block over use the parts: wait for the previous
// cycle, read its output, write the new input, post.
//
// All calls run on the host's audio thread; they allocate nothing, take no lock and wait only in
// bridge_WaitForCycle (bounded by BRIDGE_WAIT_PRM).

#include <smem.h>
#include <smem_bridge.h>

#include <cstdint>

/** Largest piece handed over in one cycle: the application processes at most 2048 frames a cycle. */
inline constexpr uint32_t BRIDGE_MAX_PIECE_FRAMES = 2048;

/** The bounded wait on the cycle counter: passes of up to pass_ns, at most max_passes per block; after
 *  stall_passes consecutive passes without the counter moving the wait is skipped (silence) until the
 *  counter moves again. A pass sleeps on the counter word itself, so the application's wake after its
 *  cycle ends it at once, where polling in short sleeps would wake every few microseconds and hear the
 *  answer up to a sleep late. */
struct BRIDGE_WAIT_PRM {
    uint32_t max_passes;
    uint32_t pass_ns;
    uint32_t stall_passes;
};
/** 20 passes of 250 us, stall after 100 passes: at most about 5 ms per block. */
BRIDGE_WAIT_PRM bridge_WaitParamDefault(void);

/** One side's state over an opened bridge block. Owned by the caller; one audio thread uses it. */
struct BRIDGE_SIDE {
    SMEM_OBJ* obj;
    unsigned char* block;
    BRIDGE_WAIT_PRM wait;
    uint32_t last_counter;
    uint32_t prior_counter;  // the counter noted before last_counter
    uint32_t miss_count;
    uint64_t stalled_pieces;  // pieces that got silence because the application did not answer in time
    uint64_t skipped_posts;   // posts left out because the previous one was still pending
};

/**
 * Binds `side` to `obj`, whose smem_Create of SMEM_BRIDGE_BLOCK_SIZE bytes succeeded; obj must outlive
 * the side. Caller's thread. @return 0; -1 for a null argument, an unmapped handle or a wait parameter
 * of 0 passes or 0 sleeps.
 */
int32_t bridge_SideInit(BRIDGE_SIDE* side, SMEM_OBJ* obj, const BRIDGE_WAIT_PRM& wait);

/** Writes the header's latencies in whole ms, truncated: samples * 1000 / rate (0 for rate 0). */
void bridge_SetLatencies(BRIDGE_SIDE* side, uint32_t input_samples, uint32_t output_samples, uint32_t rate);

/** Writes `frames` (at most SMEM_BRIDGE_SLOT_FRAMES) into slot 0 from 1 to 3 host channels: one channel
 *  feeds both sides, two are left and right, a third is added at half level to both sides. `inputs`
 *  is read from `offset` on. Other channel counts write silence. */
void bridge_WriteInput(BRIDGE_SIDE* side, const float* const* inputs, uint32_t channels, uint32_t frames,
                       uint32_t offset);
void bridge_WriteInput(BRIDGE_SIDE* side, const double* const* inputs, uint32_t channels, uint32_t frames,
                       uint32_t offset);

/** Writes the header's byte count (frames * 16) and rate. */
void bridge_WriteHeader(BRIDGE_SIDE* side, uint32_t frames, uint32_t rate);

/** Notes the counter as seen now (the point bridge_WaitForCycle waits past) and posts the semaphore,
 *  unless a post is still pending, which would only queue a cycle on stale data.
 *  @return 0 posted or left out; -1 when the post failed. */
int32_t bridge_Post(BRIDGE_SIDE* side);

/** Waits, bounded by the side's BRIDGE_WAIT_PRM, until the counter differs from the one noted by the
 *  last bridge_Post (or bridge_NoteCounter). A stalled side (stall_passes missed) does not wait; it
 *  waits again once the counter moved, seen now or between the last two notes.
 *  @return true when it moved (the outputs are this cycle's). */
bool bridge_WaitForCycle(BRIDGE_SIDE* side);

/** Notes the current counter without posting. */
void bridge_NoteCounter(BRIDGE_SIDE* side);

/** Reads `frames` of slot `slot` (1..13) into left and right from `offset` on. */
void bridge_ReadOutput(const BRIDGE_SIDE* side, uint32_t slot, float* left, float* right, uint32_t frames,
                       uint32_t offset);
void bridge_ReadOutput(const BRIDGE_SIDE* side, uint32_t slot, double* left, double* right, uint32_t frames,
                       uint32_t offset);

/**
 * One host block in the same-cycle order, in pieces of at most BRIDGE_MAX_PIECE_FRAMES: per piece write
 * the input and the header, post, wait, and read the main mix (slot 1) into outputs[0] and outputs[1];
 * a piece whose cycle did not finish in time gets silence. `outputs` has two channels.
 * @return the number of pieces that got the application's mix.
 */
uint32_t bridge_ExchangeSameCycle(BRIDGE_SIDE* side, const float* const* inputs, uint32_t in_channels,
                                  float* const* outputs, uint32_t frames, uint32_t rate);
