#pragma once

// Member 2 of veltrano-loopback as a second JACK client of member 1's server ("VELTRANO-2"): its audio
// cycles run in the client's process callback, on the server's clock like member 1's, so that a path
// from member 1 to member 2 and back is measured as a peer on another machine's sound card would be,
// with no second clock between them. It plays the tone or WAV, or with echo sends back what it heard in
// the previous period; out_1 and out_2 carry its main output.

#include <platform_audio.h>
#include <platform_jack.h>
#include <rtp_ses.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace VELTRANO::Loopback {

class JackMember final {
public:
    JackMember() = default;
    ~JackMember();
    JackMember(const JackMember&) = delete;
    JackMember& operator=(const JackMember&) = delete;
    JackMember(JackMember&&) = delete;
    JackMember& operator=(JackMember&&) = delete;

    /** Opens the client, gives the engine its delay readers and activates. `source` is ignored with
     *  `echo`; `sink` (may be null) takes the main output. Main thread. False with *error; then nothing
     *  runs. */
    bool start(RTP_SES_CTX* member, bool hands_over_record, IPlatformAudioSource* source,
               IPlatformAudioSink* sink, bool echo, std::string* error);
    /** Deactivates and closes the client. Safe when not started. */
    void stop();

    std::string clientName() const;
    std::string ownPort(uint32_t output_index) const;
    uint32_t period() const;
    /** Periods run, and those longer than the buffers could hold (silence then). Any thread. */
    uint64_t periods() const { return m_periods.load(std::memory_order_relaxed); }
    uint64_t skippedPeriods() const { return m_skipped.load(std::memory_order_relaxed); }
    uint64_t engineFailures() const { return m_failures.load(std::memory_order_relaxed); }
    bool hasShutdown() const { return m_shutdown.load(std::memory_order_acquire); }

private:
    static void onProcess(void* arg, const float* const* in, uint32_t in_count, float* const* out,
                          uint32_t out_count, uint32_t frames);
    static void onShutdown(void* arg, const char* reason);
    void configure(uint32_t frames);

    PLATFORM_JACK_CLIENT* m_client = nullptr;
    PLATFORM_AUDIO_ENGINE_PORT m_port{};
    IPlatformAudioSource* m_source = nullptr;
    IPlatformAudioSink* m_sink = nullptr;
    bool m_echo = false;
    uint32_t m_rate = 48000;
    uint32_t m_configured_frames = 0;  // process thread
    std::vector<double> m_capture;     // interleaved stereo, sized at start
    std::vector<double> m_main;
    std::vector<int16_t> m_record;
    std::atomic<uint64_t> m_periods{0};
    std::atomic<uint64_t> m_skipped{0};
    std::atomic<uint64_t> m_failures{0};
    std::atomic<bool> m_shutdown{false};
};

}  // namespace VELTRANO::Loopback
