#pragma once

// An engine port for driver tests: the I/O cycle runs without a session engine, and every cycle renders
// what it captured into the main mix at full level (as input monitoring would), so a device's input
// comes back on its output. It also counts the cycles and keeps the last device format's rate.

#include <smem_bridge.h>
#include <smem_io.h>

#include <atomic>
#include <cstring>
#include <vector>

namespace VELTRANO::TestDrivers {

struct LoopEngineState {
    std::atomic<uint64_t> captures{0};
    std::atomic<uint32_t> format_rate{0};
    std::vector<double> last_capture = std::vector<double>(SMEM_BRIDGE_SLOT_FRAMES * 2);
};

inline LoopEngineState& loopEngineState() {
    static LoopEngineState state;
    return state;
}

inline SMEM_IO_ENGINE_PORT loopEnginePort() {
    SMEM_IO_ENGINE_PORT port{};
    port.prepare_start = [](RTP_SES_CTX*) -> uint32_t { return 0; };
    port.set_delay_funcs = [](RTP_SES_CTX*, const RTP_SES_DEV_DELAYFUNCS*) -> uint32_t { return 0; };
    port.set_host_format = [](RTP_SES_CTX*, const RTP_AUD_FMT*) -> uint32_t { return 0; };
    port.set_capture_format = [](RTP_SES_CTX*, const RTP_SES_DEV_AUDIO_FORMAT& fmt) -> uint32_t {
        loopEngineState().format_rate.store(fmt.rate);
        return 0;
    };
    port.set_render_format = [](RTP_SES_CTX*, const RTP_SES_DEV_AUDIO_FORMAT&) -> uint32_t { return 0; };
    port.set_record_format = [](RTP_SES_CTX*, const RTP_AUD_FMT*) -> uint32_t { return 0; };
    port.capture = [](RTP_SES_CTX*, const unsigned char* pcm, uint32_t frames) -> uint32_t {
        std::memcpy(loopEngineState().last_capture.data(), pcm, size_t{frames} * 16);
        loopEngineState().captures.fetch_add(1);
        return 0;
    };
    port.render = [](RTP_SES_CTX*, RTP_SES_DEV_RENDER_BUF* buf) -> uint32_t {
        std::memcpy(buf->main, loopEngineState().last_capture.data(), size_t{buf->frames} * 16);
        return 0;
    };
    port.write_record = [](const void*, uint32_t) -> int { return 0; };
    return port;
}

}  // namespace VELTRANO::TestDrivers
