// The bridge block as the plug-in side (another process) leaves it: header fields (byte count, rate,
// latencies, duplicate flag, mode text) and the input slot, taken by one cycle of the I/O thread with an
// engine port that checks what the cycle hands on. The input is the 152-byte header, then slot 0's
// first bytes.
#include "smem_bridge.h"
#include "smem_io.h"
#include "smem_io_cycle_internal.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

uint32_t g_rate = 0;

uint32_t prepareStart(RTP_SES_CTX*) {
    return 0;
}
uint32_t setDelayFuncs(RTP_SES_CTX*, const RTP_SES_DEV_DELAYFUNCS*) {
    return 0;
}
uint32_t setHostFormat(RTP_SES_CTX*, const RTP_AUD_FMT*) {
    return 0;
}
uint32_t setFormat(RTP_SES_CTX*, const RTP_SES_DEV_AUDIO_FORMAT& fmt) {
    if (fmt.rate < SMEM_IO_MIN_RATE || fmt.rate > SMEM_IO_MAX_RATE) {
        std::abort();
    }
    g_rate = fmt.rate;
    return 0;
}
uint32_t setRecordFormat(RTP_SES_CTX*, const RTP_AUD_FMT*) {
    return 0;
}
uint32_t capture(RTP_SES_CTX*, const unsigned char* pcm, uint32_t frames) {
    if (pcm == nullptr || frames == 0 || frames * SMEM_BRIDGE_FRAME_BYTES > SMEM_IO_MAX_CYCLE_BYTES) {
        std::abort();
    }
    volatile unsigned char sink = pcm[frames * SMEM_BRIDGE_FRAME_BYTES - 1];
    (void)sink;
    return 0;
}
uint32_t render(RTP_SES_CTX*, RTP_SES_DEV_RENDER_BUF* buf) {
    if (buf->frames == 0 || buf->frames * SMEM_BRIDGE_FRAME_BYTES > SMEM_IO_MAX_CYCLE_BYTES) {
        std::abort();
    }
    std::memset(buf->main, 0, buf->frames * SMEM_BRIDGE_FRAME_BYTES);
    buf->record_frames = buf->frames;
    return 0;
}
int writeRecord(const void* pcm, uint32_t bytes) {
    return pcm != nullptr && bytes <= SMEM_BRIDGE_SLOT_BYTES ? 0 : (std::abort(), -1);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    const SMEM_IO_ENGINE_PORT port{prepareStart,    setDelayFuncs, setHostFormat, setFormat,   setFormat,
                                   setRecordFormat, capture,       render,        writeRecord, nullptr};
    if (smem_io_SetEnginePort(&port) != 0 || smem_io_init() != 0) {
        std::abort();
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static std::vector<unsigned char> block(SMEM_BRIDGE_BLOCK_SIZE);
    std::memset(block.data() + SMEM_BRIDGE_HEADER_OFFSET, 0, sizeof(BridgeBlockHeader));
    const size_t header_bytes = std::min(size, sizeof(BridgeBlockHeader));
    std::memcpy(block.data() + SMEM_BRIDGE_HEADER_OFFSET, data, header_bytes);
    const size_t slot_bytes = std::min<size_t>(size - header_bytes, SMEM_BRIDGE_SLOT_BYTES);
    std::memcpy(block.data(), data + header_bytes, slot_bytes);
    (void)smem_io_RunCycle(block.data());
    (void)smem_io_getintval();
    (void)smem_io_GetRenderDelay();
    (void)smem_io_GetCaptureDelay();
    return 0;
}
