#pragma once

// The device layer under the device driver: a backend lists the devices of one audio system (JACK,
// ALSA, or a fake in tests) and runs the application's bridge exchange on the chosen devices. The driver
// keeps the panel logic; the backend only opens, runs and closes.

#include <rtp_ses.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace VELTRANO::AudioDevice {

/** One usable device, in the order the audio system lists them. */
struct DeviceInfo {
    std::string name;
    std::string uid;
    std::uint32_t input_channels = 0;
    std::uint32_t output_channels = 0;
};

/** Why a start failed; the driver shows 21, 19 and 20 for the three failures. */
enum class StartStatus : std::uint32_t {
    ok = 0,
    unsupportedFormat,  // rate or sample format refused
    deviceMissing,      // device or port missing or gone
    failed,             // anything else
};

/** What the driver asks a backend to run. */
struct StartRequest {
    std::string input_uid;
    std::string output_uid;
    bool single_device = true;  // input and output are one device
    std::uint32_t rate = 44100;
    std::uint32_t buffer_frames = 64;
    /** Device input channel (from 0) per bridge input channel: 2 or 3 entries. */
    std::vector<std::int32_t> input_map;
    /** One slot per output channel of the bound devices (the input device's outputs first when the
     *  devices differ, then the output device's): 0 left, 1 right, -1 unused. */
    std::vector<std::int32_t> output_map;
    /** Slots of `output_map` that belong to the input device (0 for a single device). */
    std::uint32_t input_device_outputs = 0;
};

struct StartResult {
    std::uint32_t rate = 0;           // the session rate the I/O module reports
    std::uint32_t period_frames = 0;  // the period the device runs
};

/**
 * Notices from a backend, called on any of its threads (never while the driver waits for the backend
 * on the main thread). The driver hands them to the main thread.
 */
struct BackendListener {
    std::function<void()> devices_changed;
    std::function<void(std::uint32_t frames)> period_changed;
};

/** An audio system. Main thread for every call; notices come through the listener. */
class IAudioDeviceBackend {
public:
    virtual ~IAudioDeviceBackend() = default;

    /** Whether the audio system can be used now (JACK: a server answers; none is ever started). */
    virtual bool isAvailable() = 0;
    /** Prepares the backend when its driver became current (JACK: watches registrations). */
    virtual bool initialize() = 0;
    virtual void finalize() = 0;
    /** The devices; false when the list cannot be read (the driver keeps an empty table then). */
    virtual bool listDevices(std::vector<DeviceInfo>& devices) = 0;
    /** Binds the devices, sets rate and period, makes the connections and starts the I/O thread on
     *  `ctx` in internal mode. Blocks until the first cycle ran (about 2 s at most). */
    virtual StartStatus start(RTP_SES_CTX* ctx, const StartRequest& request, StartResult* result) = 0;
    virtual void stop() = 0;
    /** The period the device runs now; 0 when stopped. Any thread. */
    virtual std::uint32_t currentPeriod() const = 0;
    virtual void setListener(BackendListener listener) = 0;

protected:
    IAudioDeviceBackend() = default;
    IAudioDeviceBackend(const IAudioDeviceBackend&) = default;
    IAudioDeviceBackend& operator=(const IAudioDeviceBackend&) = default;
    IAudioDeviceBackend(IAudioDeviceBackend&&) = default;
    IAudioDeviceBackend& operator=(IAudioDeviceBackend&&) = default;
};

}  // namespace VELTRANO::AudioDevice
