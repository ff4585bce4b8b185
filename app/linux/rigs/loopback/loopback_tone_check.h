#pragma once

// When member 1 plays the test tone, how member 2's output follows it: a sine-continuity count of breaks
// and silent windows over the output file, and, once the file is full, the delay from member 1's input
// to member 2's output, measured by switching the tone off and timing where it ends in the output.

#include <platform_audio.h>
#include <platform_audio_wav_sink.h>

#include <SineContinuity.h>
#include <doorbell.h>

#include <atomic>
#include <cstdint>
#include <memory>

namespace VELTRANO::Loopback {

struct ToneCheckFigures {
    uint64_t windows = 0;  // 10 ms windows judged
    uint64_t breaks = 0;
    uint64_t silent = 0;
    bool has_delay = false;
    double delay_ms = 0.0;
};

/** Both ends of the measurement. The source and sink run on the audio driver's thread; figures() and
 *  isDone() may be read from any thread. */
class ToneCheck final {
public:
    /** `judge_from_s`: output seconds before which nothing is judged (the newcomer's fade-in). `done` is
     *  rung once, from the driver thread, when isDone() turns true. */
    ToneCheck(std::unique_ptr<IPlatformAudioSource> tone, PlatformAudio::WavFileSink* file, uint32_t rate_hz,
              double frequency_hz, double amplitude, double judge_from_s, const MemberWiring::Doorbell* done);
    ToneCheck(const ToneCheck&) = delete;
    ToneCheck& operator=(const ToneCheck&) = delete;
    ToneCheck(ToneCheck&&) = delete;
    ToneCheck& operator=(ToneCheck&&) = delete;
    ~ToneCheck() = default;

    /** Member 1's input: the tone until the output file is full, silence after it. */
    IPlatformAudioSource* source() { return &m_source; }
    /** Member 2's output: into the file, and through the analysis. */
    IPlatformAudioSink* sink() { return &m_sink; }

    /** True once the tone has been seen to end in the output (or the wait for it is over). */
    bool isDone() const { return m_is_done.load(std::memory_order_acquire); }
    ToneCheckFigures figures() const;

private:
    /** Driver thread. `delay_frames` -1: the wait for the tone's end is over without it. */
    void finish(int64_t delay_frames);

    class Source final : public IPlatformAudioSource {
    public:
        explicit Source(ToneCheck& owner) : m_owner(owner) {}
        void read(double* interleaved, uint32_t frames) override;

    private:
        ToneCheck& m_owner;
    };
    class Sink final : public IPlatformAudioSink {
    public:
        explicit Sink(ToneCheck& owner) : m_owner(owner) {}
        void write(const double* interleaved, uint32_t frames) override;

    private:
        ToneCheck& m_owner;
    };

    std::unique_ptr<IPlatformAudioSource> m_tone;
    PlatformAudio::WavFileSink* m_file;
    const MemberWiring::Doorbell* m_done;
    uint32_t m_rate_hz;
    AudioAnalysis::SineContinuity m_analysis;  // driver thread
    Source m_source{*this};
    Sink m_sink{*this};
    bool m_is_file_started = false;  // driver thread
    // The output frame (counted from the file's first) at which the input went silent; -1 before.
    std::atomic<int64_t> m_stop_frame{-1};
    std::atomic<uint64_t> m_windows{0};
    std::atomic<uint64_t> m_breaks{0};
    std::atomic<uint64_t> m_silent{0};
    std::atomic<int64_t> m_delay_frames{-1};
    std::atomic<bool> m_is_done{false};
};

}  // namespace VELTRANO::Loopback
