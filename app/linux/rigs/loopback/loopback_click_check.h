#pragma once

// The measured one-way latency: member 1 plays a click train, member 2's output is searched for each
// click. Both members run on the one stand-in driver, one cycle after the other, so member 1's input and
// member 2's output are counted on the same frame clock.

#include <platform_audio.h>
#include <platform_audio_wav_sink.h>

#include <ClickLatency.h>

#include <atomic>
#include <cstddef>
#include <cstdint>

namespace VELTRANO::Loopback {

/** Source and sink run on the audio driver's thread; figures() may be read from any thread. */
class ClickCheck final {
public:
    /** A click every 250 ms; clicks in the first `judge_from_s` of the output file (the newcomer's
     *  fade-in) are not counted. */
    ClickCheck(PlatformAudio::WavFileSink* file, uint32_t rate_hz, double amplitude, double judge_from_s);
    ClickCheck(const ClickCheck&) = delete;
    ClickCheck& operator=(const ClickCheck&) = delete;
    ClickCheck(ClickCheck&&) = delete;
    ClickCheck& operator=(ClickCheck&&) = delete;
    ~ClickCheck() = default;

    /** Member 1's input. */
    IPlatformAudioSource* source() { return &m_source; }
    /** Member 2's output: into the file and through the finder. */
    IPlatformAudioSink* sink() { return &m_sink; }

    /** The clicks found so far and their latencies. */
    AudioAnalysis::ClickLatencyFigures figures() const;

private:
    class Source final : public IPlatformAudioSource {
    public:
        explicit Source(ClickCheck& owner) : m_owner(owner) {}
        void read(double* interleaved, uint32_t frames) override;

    private:
        ClickCheck& m_owner;
    };
    class Sink final : public IPlatformAudioSink {
    public:
        explicit Sink(ClickCheck& owner) : m_owner(owner) {}
        void write(const double* interleaved, uint32_t frames) override;

    private:
        ClickCheck& m_owner;
    };

    PlatformAudio::WavFileSink* m_file;
    uint32_t m_rate_hz;
    AudioAnalysis::ClickTrain m_train;    // driver thread
    AudioAnalysis::ClickFinder m_finder;  // driver thread
    uint64_t m_judge_after_frames;        // of the output file
    bool m_is_file_started = false;       // driver thread
    Source m_source{*this};
    Sink m_sink{*this};
    // The finder's latencies up to here are complete; its list never grows past its first capacity.
    std::atomic<size_t> m_published{0};
};

}  // namespace VELTRANO::Loopback
