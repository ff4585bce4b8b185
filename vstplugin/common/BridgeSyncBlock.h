#pragma once

// The plug-ins' sync block, shared only between bridge instances on the machine (never the application):
//
//   offset 0   u8   active flag of slot 0 (the effect)       set by slot 0 before each of its blocks,
//   offset 1   u8   active flag of slot 1 (the instrument)   cleared by the other slot after each of its
//   offset 2   2    padding                                   blocks
//   offset 4   u32  counter snapshot of slot 0: the application cycle counter it consumed last
//   offset 8   u32  counter snapshot of slot 1
//
// Guarded by its own semaphore (count 1), held by an instance from before its block's exchange until
// after it; every field is also read and written with atomic operations, since a crashed instance may
// leave the semaphore taken and others then decide without it.

#include <cstddef>
#include <cstdint>

struct BridgeSyncBlock {
    uint8_t active[2];
    uint8_t padding[2];
    uint32_t snapshot[2];
};
static_assert(sizeof(BridgeSyncBlock) == 12);
static_assert(offsetof(BridgeSyncBlock, snapshot) == 4);

inline constexpr uint32_t kBridgeSyncBlockBytes = 12;
inline constexpr const char* kVstSyncName = "vt_vst_sync2";
inline constexpr const char* kVstSyncSemName = "vt_vst_sync_sem2";
inline constexpr const char* kInternalSyncName = "vt_vst_lsync2";
inline constexpr const char* kInternalSyncSemName = "vt_vst_lsync_sem2";
