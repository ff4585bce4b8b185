#pragma once

// The application's audio path on ALSA, for users without JACK: capture and playback of one or two PCMs
// in one device thread that plays the application's own bridge unit in internal mode: per period it reads
// the capture PCM, copies the chosen channels into the internal bridge block, lets smem_io's I/O thread
// run the cycle (bounded wait) and writes the main mix to the chosen playback channels. xruns are
// recovered and counted. Two cards run on two clocks: their drift is not compensated.
//
// One path per process (smem_io has one instance). Main thread for start and stop; the device thread
// runs at first-in-first-out priority where the system allows it.

#include <platform_alsa.h>
#include <smem_io.h>

#include <rtp_ses.h>

#include <atomic>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

namespace VELTRANO::Alsa {

struct AlsaAudioOptions {
    std::string capture_pcm;
    std::string playback_pcm;
    uint32_t rate = 48000;
    uint32_t period_frames = 64;
    /** Capture channel (from 0) per bridge input channel: 2 or 3 entries. */
    std::vector<int32_t> input_map;
    /** Playback channel per slot: 0 left, 1 right, -1 silence; the slot count is the playback channel
     *  count asked of the PCM. */
    std::vector<int32_t> output_map;
    /** Called on the device thread when the period differs from the asked one; may be null. */
    void (*period_listener)(void* arg, uint32_t frames) = nullptr;
    void* period_listener_arg = nullptr;
};

class AlsaAudioPath final {
public:
    AlsaAudioPath() = default;
    ~AlsaAudioPath();
    AlsaAudioPath(const AlsaAudioPath&) = delete;
    AlsaAudioPath& operator=(const AlsaAudioPath&) = delete;
    AlsaAudioPath(AlsaAudioPath&&) = delete;
    AlsaAudioPath& operator=(AlsaAudioPath&&) = delete;

    /**
     * Opens and configures both PCMs, links them where allowed, recreates the internal bridge names,
     * starts the device thread and then smem_io's I/O thread on `ctx` in internal mode. Main thread;
     * blocks until the first cycle ran (about 2 s at most). On failure everything is closed again and
     * `lastError` says why. With a null ctx the I/O thread still runs (tests with a replaced port).
     */
    bool start(RTP_SES_CTX* ctx, const AlsaAudioOptions& options, SMEM_IO_STARTRESULT* result,
               std::string* error);
    /** Stops the I/O thread and the device thread, closes the PCMs, removes the internal names. */
    void stop();

    bool isRunning() const { return m_thread.joinable(); }
    AlsaStartError lastError() const { return m_last_error; }
    uint32_t rate() const { return m_rate; }
    uint32_t period() const { return m_period.load(std::memory_order_relaxed); }
    SampleFormat captureFormat() const { return m_capture_format; }
    SampleFormat playbackFormat() const { return m_playback_format; }
    bool isLinked() const { return m_is_linked; }
    /** xruns recovered since the start. Any thread. */
    uint64_t xruns() const { return m_xruns.load(std::memory_order_relaxed); }
    /** Periods the device thread has run since the start. Any thread. */
    uint64_t periods() const { return m_periods.load(std::memory_order_relaxed); }

private:
    struct Device;
    void run();

    Device* m_device = nullptr;
    std::thread m_thread;
    std::atomic<bool> m_stop{false};
    bool m_io_started = false;
    AlsaStartError m_last_error = AlsaStartError::none;
    uint32_t m_rate = 0;
    std::atomic<uint32_t> m_period{0};
    SampleFormat m_capture_format = SampleFormat::none;
    SampleFormat m_playback_format = SampleFormat::none;
    bool m_is_linked = false;
    std::atomic<uint64_t> m_xruns{0};
    std::atomic<uint64_t> m_periods{0};
};

}  // namespace VELTRANO::Alsa
