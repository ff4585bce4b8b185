#pragma once

// A sink that writes a stream's main output into a 16-bit stereo WAV file. The driver thread only
// converts and copies into a ring; a writer thread of the sink writes the file.

#include "platform_audio.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

struct sf_private_tag;

namespace VELTRANO::PlatformAudio {

class WavFileSink final : public IPlatformAudioSink {
public:
    /**
     * Creates (or truncates) `path` as a WAV file of 16-bit stereo at `rate_hz` that will take at most
     * `limit_frames` frames, and starts the writer. Returns PLATFORM_AUDIO_OK with *out set;
     * PLATFORM_AUDIO_ERR_BADPARAM (rate 0, limit 0); PLATFORM_AUDIO_ERR_FILE when the file cannot be
     * made (text in *error); PLATFORM_AUDIO_ERR_NORESOURCE when the writer cannot start. Any thread.
     */
    static uint32_t create(const std::string& path, uint32_t rate_hz, uint64_t limit_frames,
                           std::unique_ptr<WavFileSink>* out, std::string* error);

    /** Finishes the file if finish() was not called (its result is then lost). */
    ~WavFileSink() override;
    WavFileSink(const WavFileSink&) = delete;
    WavFileSink& operator=(const WavFileSink&) = delete;
    WavFileSink(WavFileSink&&) = delete;
    WavFileSink& operator=(WavFileSink&&) = delete;

    /** Blocks written before arm() are discarded; from then on they are kept. Any thread. */
    void arm() { m_armed.store(true, std::memory_order_release); }

    /** Driver thread: converts (clipping to 16 bits) and queues up to the limit. */
    void write(const double* interleaved, uint32_t frames) override;

    /** Frames taken since arm(), and frames lost because the writer fell behind. Any thread. */
    uint64_t framesTaken() const { return m_taken.load(std::memory_order_acquire); }
    uint64_t framesDropped() const { return m_dropped.load(std::memory_order_relaxed); }
    bool isFull() const { return framesTaken() >= m_limit_frames; }
    uint64_t limitFrames() const { return m_limit_frames; }
    /** Frames the writer has handed to the file so far. Any thread. */
    uint64_t framesFiled() const { return m_read.load(std::memory_order_acquire); }

    /**
     * Writes what is queued and closes the file. Call after the driver stopped. Returns
     * PLATFORM_AUDIO_OK; PLATFORM_AUDIO_ERR_FILE when a write or the close failed: the file is then
     * removed and *error says why. A second call returns the first call's result.
     */
    uint32_t finish(std::string* error);

private:
    WavFileSink(std::string path, uint64_t limit_frames, size_t ring_frames);
    void writerMain();
    /** Writer thread: writes what the ring holds. @return false after a failed write. */
    bool drain();

    std::string m_path;
    uint64_t m_limit_frames;
    sf_private_tag* m_file = nullptr;
    std::vector<int16_t> m_ring;  // interleaved stereo
    size_t m_ring_frames;
    std::atomic<uint64_t> m_written{0};  // frames the driver put into the ring
    std::atomic<uint64_t> m_read{0};     // frames the writer took out
    std::atomic<uint64_t> m_taken{0};
    std::atomic<uint64_t> m_dropped{0};
    std::atomic<bool> m_armed{false};
    std::atomic<bool> m_stop{false};
    std::mutex m_stop_mutex;  // with the signal, wakes the writer at finish()
    std::condition_variable m_stop_signal;
    bool m_write_failed = false;  // writer thread, then finish()
    bool m_finished = false;
    uint32_t m_result = PLATFORM_AUDIO_OK;
    std::string m_error;
    std::thread m_writer;
};

}  // namespace VELTRANO::PlatformAudio
