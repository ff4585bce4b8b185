/*
 * Trades audio with the application through a shared block: input and format go in, a semaphore
 * post announces them, and a change of the block's counter word signals the answer.
 * bridge_SideInit must succeed before the other calls, as they use its block pointer unchecked.
 * For one piece the order is write input, write header, post, wait, read output, as
 * bridge_ExchangeSameCycle does it. The post records the counter that the wait compares against,
 * and the miss count kept in BRIDGE_SIDE lets later calls stop blocking once the application has
 * gone quiet.
 */
#include "bridge_exchange.h"

#include <algorithm>
#include <cstring>
#include <ctime>

namespace {

// The monotonic clock does not jump when the system time is set, so a wait can be neither cut
// short nor stretched by that.
int64_t nowNs() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return int64_t{ts.tv_sec} * 1000000000 + ts.tv_nsec;
}

const uint32_t* counterWord(const BRIDGE_SIDE* side) {
    return &smem_BridgeHeader(side->block)->counter;
}

// Acquire order keeps the slot reads that follow from being moved ahead of the load that saw the
// new counter.
uint32_t counterOf(const BRIDGE_SIDE* side) {
    return __atomic_load_n(counterWord(side), __ATOMIC_ACQUIRE);
}

// Mixes one to three channels into interleaved stereo. Mono goes to both sides; a third channel is
// added to both at half level, so left 0.2, right 0.4 and third 0.6 give 0.5 and 0.7. Nothing is
// clipped here.
template <typename Sample>
void writeInput(BRIDGE_SIDE* side, const Sample* const* inputs, uint32_t channels, uint32_t frames,
                uint32_t offset) {
    double* slot = smem_BridgeSlot(side->block, SMEM_BRIDGE_INPUT_SLOT);
    frames = std::min(frames, SMEM_BRIDGE_SLOT_FRAMES);
    if (inputs == nullptr || channels == 0 || channels > 3) {
        // Missing or unsupported input is written as silence; leaving the slot alone would send
        // the previous block again.
        std::fill(slot, slot + size_t{frames} * 2, 0.0);
        return;
    }
    const Sample* left = inputs[0] + offset;
    const Sample* right = channels >= 2 ? inputs[1] + offset : left;
    const Sample* third = channels == 3 ? inputs[2] + offset : nullptr;
    for (uint32_t i = 0; i < frames; ++i) {
        const double extra = third != nullptr ? 0.5 * static_cast<double>(third[i]) : 0.0;
        slot[2 * i] = static_cast<double>(left[i]) + extra;
        slot[2 * i + 1] = static_cast<double>(right[i]) + extra;
    }
}

// An invalid slot index, or the input slot, leaves left and right untouched, as do frames beyond
// the slot's capacity, so the caller cannot count on the buffers being filled.
template <typename Sample>
void readOutput(const BRIDGE_SIDE* side, uint32_t slot_index, Sample* left, Sample* right, uint32_t frames,
                uint32_t offset) {
    if (slot_index == SMEM_BRIDGE_INPUT_SLOT || slot_index >= SMEM_BRIDGE_SLOT_COUNT) {
        return;
    }
    const double* slot = smem_BridgeSlot(side->block, slot_index);
    frames = std::min(frames, SMEM_BRIDGE_SLOT_FRAMES);
    for (uint32_t i = 0; i < frames; ++i) {
        left[offset + i] = static_cast<Sample>(slot[2 * i]);
        right[offset + i] = static_cast<Sample>(slot[2 * i + 1]);
    }
}

}  // namespace

BRIDGE_WAIT_PRM bridge_WaitParamDefault(void) {
    return {20, 250000, 100};
}

// Returns -1 before touching the side if the mapping is absent or too small, or if the wait
// settings would allow no waiting at all. The side keeps the obj pointer and does not copy the
// object, so obj must outlive it.
int32_t bridge_SideInit(BRIDGE_SIDE* side, SMEM_OBJ* obj, const BRIDGE_WAIT_PRM& wait) {
    if (side == nullptr || obj == nullptr || obj->address == SMEM_MAP_FAILED || obj->address == nullptr ||
        obj->block == nullptr || obj->block->size < SMEM_BRIDGE_BLOCK_SIZE || wait.max_passes == 0 ||
        wait.pass_ns == 0) {
        return -1;
    }
    std::memset(side, 0, sizeof(*side));
    side->obj = obj;
    side->block = static_cast<unsigned char*>(obj->address);
    side->wait = wait;
    // Starting from the present counter keeps cycles finished earlier from passing as an answer.
    // Equal values also mean that no movement has been seen yet.
    side->last_counter = counterOf(side);
    side->prior_counter = side->last_counter;
    return 0;
}

void bridge_SetLatencies(BRIDGE_SIDE* side, uint32_t input_samples, uint32_t output_samples, uint32_t rate) {
    BridgeBlockHeader* header = smem_BridgeHeader(side->block);
    const auto ms = [rate](uint32_t samples) {
        // Rounds down: 441 samples at 44100 Hz give 10 ms, 448 also give 10. The product is formed
        // in 64 bits because samples * 1000 can exceed 32.
        return rate == 0 ? 0u : static_cast<uint32_t>(uint64_t{samples} * 1000 / rate);
    };
    __atomic_store_n(&header->input_latency_ms, ms(input_samples), __ATOMIC_RELAXED);
    __atomic_store_n(&header->output_latency_ms, ms(output_samples), __ATOMIC_RELAXED);
}

void bridge_WriteInput(BRIDGE_SIDE* side, const float* const* inputs, uint32_t channels, uint32_t frames,
                       uint32_t offset) {
    writeInput(side, inputs, channels, frames, offset);
}

void bridge_WriteInput(BRIDGE_SIDE* side, const double* const* inputs, uint32_t channels, uint32_t frames,
                       uint32_t offset) {
    writeInput(side, inputs, channels, frames, offset);
}

void bridge_WriteHeader(BRIDGE_SIDE* side, uint32_t frames, uint32_t rate) {
    BridgeBlockHeader* header = smem_BridgeHeader(side->block);
    // Uses the same frame limit as writeInput, so the byte count never covers more than the slot
    // holds.
    __atomic_store_n(&header->bytes, std::min(frames, SMEM_BRIDGE_SLOT_FRAMES) * SMEM_BRIDGE_FRAME_BYTES,
                     __ATOMIC_RELAXED);
    __atomic_store_n(&header->rate, rate, __ATOMIC_RELAXED);
}

void bridge_NoteCounter(BRIDGE_SIDE* side) {
    side->prior_counter = side->last_counter;
    side->last_counter = counterOf(side);
}

int32_t bridge_Post(BRIDGE_SIDE* side) {
    // Must come before the notify: an answer arriving in between would otherwise be recorded as
    // already seen, and the wait would miss it.
    bridge_NoteCounter(side);
    int32_t pending = 0;
    // A post still pending means that the last one was not taken up. Skipping keeps posts from
    // piling up while the application is away, and returning 0 lets the caller wait as usual. If
    // the count cannot be read, the post is made anyway.
    if (smem_Count(side->obj, &pending) == 0 && pending > 0) {
        ++side->skipped_posts;
        return 0;
    }
    return smem_Notify(side->obj);
}

bool bridge_WaitForCycle(BRIDGE_SIDE* side) {
    if (counterOf(side) != side->last_counter) {
        side->miss_count = 0;
        return true;
    }
    // The miss count runs on across calls. With 20 passes a call and a limit of 100, five
    // unanswered calls in a row reach it; from then on a call returns at once instead of holding
    // up the audio thread.
    if (side->miss_count >= side->wait.stall_passes) {
        // In the same-cycle order the answer comes after this check: a counter that moved since the
        // previous post shows the application is back.
        if (side->last_counter == side->prior_counter) {
            return false;
        }
        side->miss_count = 0;
    }
    for (uint32_t pass = 0; pass < side->wait.max_passes; ++pass) {
        ++side->miss_count;
        const int64_t pass_end = nowNs() + int64_t{side->wait.pass_ns};
        // The word wait may return early without a change, so the loop waits again for what is
        // left: woken after 100000 of 250000 ns, it asks for about 150000 more.
        for (int64_t left = side->wait.pass_ns; left > 0; left = pass_end - nowNs()) {
            if (smem_WaitWordChange(counterWord(side), side->last_counter, static_cast<uint32_t>(left))) {
                side->miss_count = 0;
                return true;
            }
        }
        if (side->miss_count >= side->wait.stall_passes) {
            return false;
        }
    }
    return false;
}

void bridge_ReadOutput(const BRIDGE_SIDE* side, uint32_t slot, float* left, float* right, uint32_t frames,
                       uint32_t offset) {
    readOutput(side, slot, left, right, frames, offset);
}

void bridge_ReadOutput(const BRIDGE_SIDE* side, uint32_t slot, double* left, double* right, uint32_t frames,
                       uint32_t offset) {
    readOutput(side, slot, left, right, frames, offset);
}

// Cuts a block into pieces of at most BRIDGE_MAX_PIECE_FRAMES, each a full round trip. With a
// limit of L, 2L + 10 frames go as L, L and 10. The result counts answered pieces, not frames, and
// outputs must hold two channels.
uint32_t bridge_ExchangeSameCycle(BRIDGE_SIDE* side, const float* const* inputs, uint32_t in_channels,
                                  float* const* outputs, uint32_t frames, uint32_t rate) {
    uint32_t answered = 0;
    for (uint32_t offset = 0; offset < frames; offset += BRIDGE_MAX_PIECE_FRAMES) {
        const uint32_t piece = std::min(frames - offset, BRIDGE_MAX_PIECE_FRAMES);
        bridge_WriteInput(side, inputs, in_channels, piece, offset);
        bridge_WriteHeader(side, piece, rate);
        const bool posted = bridge_Post(side) == 0;
        // A failed post skips the wait, as no answer to it can be expected, and the piece is
        // treated like one that timed out.
        if (posted && bridge_WaitForCycle(side)) {
            bridge_ReadOutput(side, SMEM_BRIDGE_MAIN_SLOT, outputs[0], outputs[1], piece, offset);
            ++answered;
        } else {
            // A cycle that did not finish may be half written: silence rather than a torn mix.
            std::fill(outputs[0] + offset, outputs[0] + offset + piece, 0.0f);
            std::fill(outputs[1] + offset, outputs[1] + offset + piece, 0.0f);
            ++side->stalled_pieces;
        }
    }
    return answered;
}
