#pragma once

#include "AudioDeviceBackend.h"

#include <alsa_audio_path.h>

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

namespace VELTRANO::AudioDevice {

/**
 * Devices on ALSA: every hinted PCM that opens is one device (name and UID are the PCM name). Capture
 * and playback run in one device thread; the rate must be exact (an unsupported format otherwise), the
 * period is the buffer size. Two cards keep their own clocks: drift is not compensated. ALSA reports no
 * device changes here: the engine's Detect after a stop shows new ones.
 */
class AlsaDeviceBackend final : public IAudioDeviceBackend {
public:
    AlsaDeviceBackend() = default;
    ~AlsaDeviceBackend() override { stop(); }
    AlsaDeviceBackend(const AlsaDeviceBackend&) = delete;
    AlsaDeviceBackend& operator=(const AlsaDeviceBackend&) = delete;
    AlsaDeviceBackend(AlsaDeviceBackend&&) = delete;
    AlsaDeviceBackend& operator=(AlsaDeviceBackend&&) = delete;

    bool isAvailable() override { return true; }
    bool initialize() override { return true; }
    void finalize() override {}
    bool listDevices(std::vector<DeviceInfo>& devices) override;
    StartStatus start(RTP_SES_CTX* ctx, const StartRequest& request, StartResult* result) override;
    void stop() override { m_path.stop(); }
    std::uint32_t currentPeriod() const override { return m_path.period(); }
    void setListener(BackendListener listener) override;

    const Alsa::AlsaAudioPath& path() const { return m_path; }
    const std::string& lastError() const { return m_last_error; }

private:
    static void onPeriod(void* arg, std::uint32_t frames);

    Alsa::AlsaAudioPath m_path;
    std::string m_last_error;
    std::mutex m_listener_lock;
    BackendListener m_listener;
};

}  // namespace VELTRANO::AudioDevice
