#include "platform_audio.h"
#include "platform_audio_internal.h"

#include <atomic>

namespace {

// One driver runs per process in the programs that use these readers; the engine's delay readers take
// no argument, so the values are process-wide.
std::atomic<uint32_t> g_interval_ms{0};

uint32_t reportedInterval() {
    return g_interval_ms.load(std::memory_order_relaxed);
}

}  // namespace

uint32_t platform_audio_IntervalMs(uint32_t rate_hz, uint32_t frames) {
    if (rate_hz == 0) {
        return 0;
    }
    return static_cast<uint32_t>((uint64_t{rate_hz} / 2 + uint64_t{frames} * 1000) / rate_hz);
}

void platform_audio_PublishInterval(uint32_t rate_hz, uint32_t frames) {
    g_interval_ms.store(frames == 0 ? 0 : platform_audio_IntervalMs(rate_hz, frames),
                        std::memory_order_relaxed);
}

// The stand-in buffers one cycle on each side.
uint32_t platform_audio_GetRenderDelay(void) {
    return reportedInterval();
}

uint32_t platform_audio_GetCaptureDelay(void) {
    return reportedInterval();
}

uint32_t platform_audio_GetInternalDelay(void) {
    return 0;
}

uint32_t platform_audio_GetInterval(void) {
    return reportedInterval();
}

RTP_SES_DEV_DELAYFUNCS platform_audio_DelayFuncs(void) {
    return {platform_audio_GetRenderDelay, platform_audio_GetCaptureDelay, platform_audio_GetInternalDelay,
            platform_audio_GetInterval};
}
