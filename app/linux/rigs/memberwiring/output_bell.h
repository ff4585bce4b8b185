#pragma once

// A stream's output on its way to a WAV file, watched for the program's own thread: the driver thread
// rings the program's bell once the file has taken the frame the program waits for, so that thread
// sleeps until then instead of looking at the file again and again.

#include "doorbell.h"

#include <platform_audio.h>
#include <platform_audio_wav_sink.h>

#include <atomic>
#include <cstdint>
#include <limits>

namespace VELTRANO::MemberWiring {

class OutputBell final : public IPlatformAudioSink {
public:
    /** `inner` takes every block and writes it into `file`, directly or through checks of its own. */
    OutputBell(IPlatformAudioSink* inner, const PlatformAudio::WavFileSink* file, const Doorbell* bell)
        : m_inner(inner), m_file(file), m_bell(bell) {}

    /** Rings once when the file has taken `frames` frames since it was armed, in place of the mark set
     *  before; a mark already reached rings at the next block. Any thread. */
    void ringAt(uint64_t frames) { m_mark.store(frames, std::memory_order_release); }

    /** Driver thread: hands the block on, then looks at the mark. Does not allocate. */
    void write(const double* interleaved, uint32_t frames) override;

private:
    static constexpr uint64_t kNoMark = std::numeric_limits<uint64_t>::max();

    IPlatformAudioSink* m_inner;
    const PlatformAudio::WavFileSink* m_file;
    const Doorbell* m_bell;
    std::atomic<uint64_t> m_mark{kNoMark};
};

}  // namespace VELTRANO::MemberWiring
