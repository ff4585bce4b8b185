#pragma once

// The bridge block that the application and the workstation plug-ins share: fourteen slots of
// interleaved stereo 64-bit float frames followed by a small header, all in the machine's byte order.
//
//   offset 0        slot 0   input audio from the other side (written by the plug-in side)
//   offset 65536    slot 1   main mix                         (written by the application)
//   offset 131072   slot 2   monitor mix
//   offset 196608   slots 3..13: per-peer outputs k = 0..10 at 196608 + k * 65536
//   offset 917504   BridgeBlockHeader (152 bytes)
//   size 917656
//
// Header (offsets inside the block):
//   917504  u32  bytes put into slot 0 for this cycle (frames * 16)      plug-in side
//   917508  u32  sample rate in Hz, 0 while no audio was sent            plug-in side
//   917512  u32  input latency, whole ms                                 plug-in side
//   917516  u32  output latency, whole ms                                plug-in side
//   917520  u32  cycle counter, +1 after every finished cycle, wraps     application
//   917524  u8   duplicate-instance flag                                 set by plug-in, cleared by app
//   917525  u8   alive flag                                              plug-in side
//   917526  128  mode text, NUL padded                                   plug-in side
//   917654  2    padding
//
// Names: VST mode "vt_vst_bridge2" / semaphore "vt_vst_bridge_sem2"; internal mode (the application's
// own bridge unit) "vt_internal_bridge2" for both. Internal-mode names take an optional process-wide
// instance tag ("vt_internal_bridge2_<tag>") so that two application processes never share one
// internal block; the VST-mode names never change, since plug-ins in other programs look for them.

#include <cstddef>
#include <cstdint>

inline constexpr uint32_t SMEM_BRIDGE_SLOT_BYTES = 65536;
inline constexpr uint32_t SMEM_BRIDGE_SLOT_COUNT = 14;
inline constexpr uint32_t SMEM_BRIDGE_FRAME_BYTES = 16;  // two 64-bit float samples
inline constexpr uint32_t SMEM_BRIDGE_SLOT_FRAMES = SMEM_BRIDGE_SLOT_BYTES / SMEM_BRIDGE_FRAME_BYTES;
inline constexpr uint32_t SMEM_BRIDGE_HEADER_OFFSET = SMEM_BRIDGE_SLOT_BYTES * SMEM_BRIDGE_SLOT_COUNT;
inline constexpr uint32_t SMEM_BRIDGE_BLOCK_SIZE = 917656;
inline constexpr uint32_t SMEM_BRIDGE_MODE_TEXT = 128;
inline constexpr uint32_t SMEM_BRIDGE_INPUT_SLOT = 0;
inline constexpr uint32_t SMEM_BRIDGE_MAIN_SLOT = 1;
inline constexpr uint32_t SMEM_BRIDGE_MONITOR_SLOT = 2;
inline constexpr uint32_t SMEM_BRIDGE_FIRST_PEER_SLOT = 3;

struct BridgeBlockHeader {
    uint32_t bytes;
    uint32_t rate;
    uint32_t input_latency_ms;
    uint32_t output_latency_ms;
    uint32_t counter;
    uint8_t duplicate;
    uint8_t alive;
    char mode[SMEM_BRIDGE_MODE_TEXT];
    uint8_t padding[2];
};
static_assert(sizeof(BridgeBlockHeader) == 152);
static_assert(offsetof(BridgeBlockHeader, counter) == 16);
static_assert(offsetof(BridgeBlockHeader, duplicate) == 20);
static_assert(offsetof(BridgeBlockHeader, alive) == 21);
static_assert(offsetof(BridgeBlockHeader, mode) == 22);
static_assert(SMEM_BRIDGE_HEADER_OFFSET + sizeof(BridgeBlockHeader) == SMEM_BRIDGE_BLOCK_SIZE);

inline BridgeBlockHeader* smem_BridgeHeader(void* block) {
    return reinterpret_cast<BridgeBlockHeader*>(static_cast<unsigned char*>(block) +
                                                SMEM_BRIDGE_HEADER_OFFSET);
}

inline double* smem_BridgeSlot(void* block, uint32_t slot) {
    return reinterpret_cast<double*>(static_cast<unsigned char*>(block) +
                                     size_t{slot} * SMEM_BRIDGE_SLOT_BYTES);
}

inline constexpr const char* SMEM_VST_BRIDGE_NAME = "vt_vst_bridge2";
inline constexpr const char* SMEM_VST_BRIDGE_SEM_NAME = "vt_vst_bridge_sem2";
inline constexpr const char* SMEM_INTERNAL_BRIDGE_NAME = "vt_internal_bridge2";
inline constexpr uint32_t SMEM_MAX_INSTANCE_TAG = 32;

/** The block and semaphore names of one mode (without the "/" and the test prefix). */
struct SMEM_BRIDGE_NAMES {
    char block[96];
    char semaphore[96];
};

/** Fills *out with the names of the internal (`internal` true) or the VST-mode pair. Any thread.
 *  @return 0, or -1 for a null out. */
int32_t smem_BridgeNames(bool internal, SMEM_BRIDGE_NAMES* out);

/** Sets the process-wide instance tag of the internal-mode names: null or "" for none (the default),
 *  otherwise 1..32 characters of [A-Za-z0-9_-]. Call before the audio path starts.
 *  @return 0, or -1 for a tag that breaks these rules (the old one stays). */
int32_t smem_SetInstanceTag(const char* tag);

/** The instance tag in force ("" for none). */
const char* smem_InstanceTag(void);
