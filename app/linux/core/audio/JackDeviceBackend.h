#pragma once

#include "AudioDeviceBackend.h"

#include <jack_audio_path.h>
#include <platform_jack.h>

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

namespace VELTRANO::AudioDevice {

/**
 * Devices on a JACK server: every other client with audio ports is one device (its name is the name and
 * the UID; its output ports are the device's inputs, its input ports the device's outputs, in the
 * server's order). There is one client and one clock, so no aggregate and no drift: the channel maps
 * become connections to our client's ports. The rate is the server's (another one is refused as an
 * unsupported format); the period is asked of the server at start. A small watch client, active from
 * `initialize` to `finalize`, reports client and port registrations. No server is ever started.
 */
class JackDeviceBackend final : public IAudioDeviceBackend {
public:
    /** `server_name` empty: JACK_DEFAULT_SERVER or the default server. */
    explicit JackDeviceBackend(std::string client_name = "VELTRANO", std::string server_name = {});
    ~JackDeviceBackend() override;
    JackDeviceBackend(const JackDeviceBackend&) = delete;
    JackDeviceBackend& operator=(const JackDeviceBackend&) = delete;
    JackDeviceBackend(JackDeviceBackend&&) = delete;
    JackDeviceBackend& operator=(JackDeviceBackend&&) = delete;

    bool isAvailable() override;
    bool initialize() override;
    void finalize() override;
    bool listDevices(std::vector<DeviceInfo>& devices) override;
    StartStatus start(RTP_SES_CTX* ctx, const StartRequest& request, StartResult* result) override;
    void stop() override;
    std::uint32_t currentPeriod() const override { return m_period.load(std::memory_order_relaxed); }
    void setListener(BackendListener listener) override;

    /** The audio path while running (tests read its client and ports). */
    const Jack::JackAudioPath& path() const { return m_path; }
    /** The text of the last failure, empty after a good start. */
    const std::string& lastError() const { return m_last_error; }
    /** After a start whose period in force is not the one asked (PipeWire kept its own): why. Empty
     *  otherwise. The same text goes to the internal log. */
    const std::string& periodNote() const { return m_period_note; }

private:
    struct ClientPorts {
        std::string client;
        std::vector<std::string> outputs;  // give signal: the device's inputs
        std::vector<std::string> inputs;   // take signal: the device's outputs
    };
    std::vector<ClientPorts> readClients(PLATFORM_JACK_CLIENT* reader) const;
    /** An open client to read the graph with: the watch client, or a short-lived one (which the
     *  watch never sees: there is none then). `ask_server` as for `dropDeadWatch`. */
    PLATFORM_JACK_CLIENT* openReader(bool ask_server, bool* is_temporary);
    bool isOwnClient(const std::string& name) const;
    bool serverGone() const;
    /** Closes the watch client once its server is gone (after JACK's notice of that). With
     *  `ask_server` a probe client also finds a server whose notice has not come yet; that probe is a
     *  registration the watch reports, so code that runs on those reports must not ask. */
    void dropDeadWatch(bool ask_server);
    static void onRegistration(void* arg);
    static void onPeriod(void* arg, std::uint32_t frames);
    static void onShutdown(void* arg, const char* reason);

    const std::string m_client_name;
    const std::string m_server_name;
    Jack::JackAudioPath m_path;
    PLATFORM_JACK_CLIENT* m_watch = nullptr;
    std::atomic<std::uint32_t> m_period{0};
    /** One of our clients was told that its server went away, and no client has opened since. */
    bool m_server_lost = false;
    std::string m_last_error;
    std::string m_period_note;
    std::mutex m_listener_lock;
    BackendListener m_listener;
};

}  // namespace VELTRANO::AudioDevice
