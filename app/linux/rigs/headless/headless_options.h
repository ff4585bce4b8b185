#pragma once

// The command line of veltrano-headless: the room (one or two instances), the audio format, the loss
// between the two, and per instance its folders, identity, room entry and audio.

#include <cstdint>
#include <string>
#include <vector>

namespace VELTRANO::Headless {

/** What an instance plays into its engine. */
struct InputChoice {
    enum class Kind { silence, tone, wav };
    Kind kind = Kind::silence;
    double tone_hz = 1000.0;
    std::string wav_path;
};

struct InstanceOptions {
    /** The settings folder: the usage records, the internal log ("_log") of instance 1, defaults for
     *  the recordings. Made when missing; empty: a folder of the program's own temporary folder. */
    std::string folder;
    std::string client_id;
    std::string user_id;
    std::string nickname;
    std::string room;
    /** The room's password, read from `password_file` (never from the command line, which every user of
     *  the machine can read). Never printed; empty: the room has none. */
    std::string password;
    /** A file only its owner may read, or "-" for a line of standard input. */
    std::string password_file;
    bool is_owner = false;
    InputChoice input;
    /** The main output as a 16-bit stereo WAV file; empty: discarded. */
    std::string output_wav;
    /** Where the `record` shortcut puts its files; empty: the settings folder. */
    std::string recordings;
    /** A flat JSON object of preference keys; empty: the defaults. */
    std::string preferences_json;
};

struct HeadlessOptions {
    std::uint32_t instances = 1;
    std::uint32_t rate_hz = 48000;
    std::uint32_t frames = 128;
    /** Datagrams dropped each way between the two instances, in percent (the relay runs with two). */
    std::uint32_t loss_percent = 0;
    /** The command script; empty: standard input. */
    std::string script;
    /** RSA key size of the session certificates; 0: the engine's own. */
    std::uint32_t cert_key_bits = 0;
    bool start_muted = false;
    std::vector<InstanceOptions> instance{2};
    bool show_help = false;
};

/** Parses argv and reads the password files; false with the reason in *error (also for a password given
 *  on the command line). Fills what was not given (ids, nicknames, room). */
bool parseHeadlessOptions(int argc, char** argv, HeadlessOptions* options, std::string* error);

/** The --help text. */
std::string headlessUsage();

/** An input choice from "silence", "tone[:HZ]" or "wav:PATH"; false for anything else. */
bool parseInputChoice(const std::string& text, InputChoice* out);

}  // namespace VELTRANO::Headless
