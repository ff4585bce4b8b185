#pragma once

// The audio paths of veltrano-loopback other than the plain stand-in: member 1 on JACK (the JACK client
// "VELTRANO" feeding the I/O thread through the internal bridge block) or on the VST-mode bridge block,
// member 2 on the driver stand-in (one I/O module per process), playing the tone or WAV or, with --echo,
// sending back what it hears.

#include "loopback_options.h"

#include <platform_audio.h>
#include <rtp_ses.h>

#include <cstdio>
#include <memory>
#include <string>

namespace VELTRANO::Loopback {

/** Before the session: turns --audio auto into jack or standin and, for JACK, takes the server's session
 *  rate as --rate; says what it chose on `out`. Main thread. False with *error when JACK was asked for
 *  and no server answers. */
bool resolveAudioPath(LoopbackOptions* options, std::FILE* out, std::string* error);

class LoopbackAudioPath final {
public:
    LoopbackAudioPath();
    ~LoopbackAudioPath();
    LoopbackAudioPath(const LoopbackAudioPath&) = delete;
    LoopbackAudioPath& operator=(const LoopbackAudioPath&) = delete;
    LoopbackAudioPath(LoopbackAudioPath&&) = delete;
    LoopbackAudioPath& operator=(LoopbackAudioPath&&) = delete;

    /**
     * Starts member 2's stand-in driver (returned in *standin, which the caller stops) and member 1's
     * path. `source` is the tone or WAV, `sink` member 2's output; `member2_records` hands member 2's
     * record blocks to the recorder. Main thread. False with *error; then nothing runs.
     */
    bool start(const LoopbackOptions& options, RTP_SES_CTX* member1, RTP_SES_CTX* member2,
               IPlatformAudioSource* source, IPlatformAudioSink* sink, bool member2_records,
               PLATFORM_AUDIO_DRIVER** standin, std::FILE* out, std::string* error);

    /** Stops member 1's path (the caller stops the stand-in). Safe when not started. */
    void stop();

    /** Empty while the path is sound; the reason once it failed (the JACK server went away). */
    std::string problem() const;

private:
    struct State;
    std::unique_ptr<State> m_state;
};

}  // namespace VELTRANO::Loopback
