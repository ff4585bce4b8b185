#pragma once

// The audio-path options of veltrano-loopback: which driver feeds member 1 and how the JACK path is
// connected.

#include <cstdint>
#include <string>
#include <vector>

namespace VELTRANO::Loopback {

enum class AudioMode {
    standin,    // both members on the audio driver stand-in (the default)
    automatic,  // JACK when a server answers, else the stand-in
    jack,       // member 1 on JACK through the bridge block and the I/O thread
    vst,        // member 1 on the VST-mode bridge block, fed by whoever plays the plug-in side
};

struct LoopbackAudioOptions {
    AudioMode mode = AudioMode::standin;
    std::vector<std::string> jack_in;   // ports connected to VELTRANO:in_1, in_2, ... in order
    std::vector<std::string> jack_out;  // ports fed from VELTRANO:out_1, out_2 in order
    bool echo = false;                  // member 2 sends back what it hears instead of the tone or WAV
    // Member 2 as a second JACK client of the same server ("VELTRANO-2"), on the server's clock, instead
    // of on the stand-in.
    bool member2_jack = false;
    std::string instance;  // tag of the internal bridge names
};

/**
 * Parses one audio option at argv[index]. Returns the number of arguments it took (1 or 2), 0 when
 * argv[index] is no audio option, -1 with a one-line reason in *error for a bad or missing value.
 * --jack-in and --jack-out take a comma-separated list of port names and may repeat.
 */
int parseAudioOption(int argc, char** argv, int index, LoopbackAudioOptions* options, std::string* error);

/** Checks the options together; false with *error (e.g. --jack-in without JACK). */
bool checkAudioOptions(const LoopbackAudioOptions& options, std::string* error);

/** The usage lines of the audio options. */
std::string loopbackAudioUsage();

}  // namespace VELTRANO::Loopback
