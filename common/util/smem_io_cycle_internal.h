#pragma once
// One audio cycle of the smem_io thread on a given block, without the thread and the semaphore: the
// header check, the engine calls through the current port and the header's latencies. For the fuzz
// target of the bridge block header, which the other process of the block writes.
#include <cstdint>

/** Runs the I/O thread's cycle on `block` (SMEM_BRIDGE_BLOCK_SIZE bytes). False when it was skipped. */
bool smem_io_RunCycle(unsigned char* block);
