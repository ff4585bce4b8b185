/*
 * Lists the ALSA PCMs as devices and runs the bridge exchange on a chosen capture and playback
 * pair through m_path. A start stops the running path, turns the request into path options, and
 * maps the path's error to the status the driver reports. Period changes come back through
 * onPeriod, which shares m_listener with setListener under m_listener_lock.
 */
#include "AlsaDeviceBackend.h"

#include <algorithm>
#include <cstddef>
#include <utility>

namespace VELTRANO::AudioDevice {

bool AlsaDeviceBackend::listDevices(std::vector<DeviceInfo>& devices) {
    devices.clear();
    for (const Alsa::PcmInfo& pcm : Alsa::listPcms()) {
        devices.push_back({pcm.name, pcm.name, pcm.capture_channels, pcm.playback_channels});
    }
    return true;
}

StartStatus AlsaDeviceBackend::start(RTP_SES_CTX* ctx, const StartRequest& request, StartResult* result) {
    m_path.stop();
    m_last_error.clear();
    Alsa::AlsaAudioOptions options;
    options.capture_pcm = request.input_uid;
    options.playback_pcm = request.output_uid;
    options.rate = request.rate;
    options.period_frames = request.buffer_frames;
    options.input_map = request.input_map;
    // The playback PCM is the output device alone: the input device's slots have no place on it.
    const auto first = static_cast<std::ptrdiff_t>(
        std::min<std::size_t>(request.input_device_outputs, request.output_map.size()));
    // With input_device_outputs 2, the map {-1, -1, 0, 1, -1, -1} loses its first two slots here
    // and its two trailing unused ones below, leaving {0, 1}. A map with no used slot ends up
    // empty.
    options.output_map.assign(request.output_map.begin() + first, request.output_map.end());
    // Only up to the last used channel is asked of the PCM (a card may give more; those stay silent).
    while (!options.output_map.empty() && options.output_map.back() < 0) {
        options.output_map.pop_back();
    }
    options.period_listener = onPeriod;
    options.period_listener_arg = this;
    SMEM_IO_STARTRESULT started{};
    if (!m_path.start(ctx, options, &started, &m_last_error)) {
        switch (m_path.lastError()) {
            case Alsa::AlsaStartError::rate_refused:
            case Alsa::AlsaStartError::format_refused:
                return StartStatus::unsupportedFormat;
            case Alsa::AlsaStartError::open_failed:
                return StartStatus::deviceMissing;
            default:
                return StartStatus::failed;
        }
    }
    if (result != nullptr) {
        result->rate = started.rate;
        result->period_frames = m_path.period();
    }
    return StartStatus::ok;
}

void AlsaDeviceBackend::setListener(BackendListener listener) {
    std::lock_guard<std::mutex> guard(m_listener_lock);
    m_listener = std::move(listener);
}

void AlsaDeviceBackend::onPeriod(void* arg, std::uint32_t frames) {
    auto* self = static_cast<AlsaDeviceBackend*>(arg);
    // Held during the call, so once setListener returns the old listener no longer runs. The mutex
    // is not recursive: a listener must not call setListener from inside its notice.
    std::lock_guard<std::mutex> guard(self->m_listener_lock);
    if (self->m_listener.period_changed) {
        self->m_listener.period_changed(frames);
    }
}

}  // namespace VELTRANO::AudioDevice
