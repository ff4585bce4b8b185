#pragma once

// Command line of veltrano-loopback.

#include "loopback_audio_options.h"

#include <cstdint>
#include <string>

namespace VELTRANO::Loopback {

struct LoopbackOptions {
    double seconds = 10.0;  // audio written to the output, counted from the moment both members were added
    uint32_t codec = 0;     // RTP_SES_CODEC 0..4
    uint32_t rate_hz = 48000;
    uint32_t frames = 128;      // per audio cycle
    double tone_hz = 1000.0;    // used when input is empty
    std::string input;          // WAV played into member 1
    std::string output;         // WAV of member 2's main output; empty: a file in a new temporary folder
    std::string backing_track;  // WAV played at member 1 through the backing-track player
    uint32_t backing_start_ms = 4000;  // into the session, after the newcomer's fade-in
    std::string record;                // member 2's session recording
    double join_timeout_s = 30.0;
    uint32_t cert_key_bits = 0;  // 0: the engine's own key size
    std::string log_folder;      // empty: the output's temporary folder
    // Lowest initial receive buffer in ms; the engine's default sizing is raised to it. 0 keeps the
    // engine's own sizing, which grows the buffer itself when the machine's jitter asks for more.
    uint32_t recvbuf_floor_ms = 0;
    // Media through a relay that delays each datagram by up to jitter_ms and drops drop_percent of them,
    // from impair_from_s to impair_to_s into the session.
    bool use_relay = false;
    uint32_t jitter_ms = 0;
    uint32_t drop_percent = 0;
    double impair_from_s = 0.0;
    double impair_to_s = 1e9;
    LoopbackAudioOptions audio;  // which driver feeds member 1
    // A click train instead of the tone: member 2's output is searched for each click and the measured
    // one-way latency is printed (both members on the stand-in).
    bool clicks = false;
    bool help = false;
};

/** Usage text, for --help and after an error. */
std::string loopbackUsage(const char* program);

/** Parses the arguments. Returns false with a one-line reason in *error for an unknown option, a
 *  missing or malformed value, a value out of range, or conflicting options. */
bool parseLoopbackOptions(int argc, char** argv, LoopbackOptions* options, std::string* error);

}  // namespace VELTRANO::Loopback
