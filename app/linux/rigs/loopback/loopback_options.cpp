/*
 * Turns the command line into a LoopbackOptions and supplies the usage text. Options that take a
 * value are looked up in a table pairing a description of the accepted value with a parser that
 * stores it, while --help, --clicks and the audio options are handled ahead of that table. Rules
 * that involve more than one option wait until all arguments are read, so the order on the command
 * line doesn't affect them.
 */
#include "loopback_options.h"

#include <option_rules.h>

namespace VELTRANO::Loopback {

namespace {

using MemberWiring::parseInteger;
using MemberWiring::parseNumber;

// Built once, on the first call, and shared afterwards. Each parser writes straight into the
// options and returns whether the value was accepted; the path entries store the string and refuse
// an empty one in the same expression.
const MemberWiring::OptionRules<LoopbackOptions>& optionRules() {
    static const MemberWiring::OptionRules<LoopbackOptions> rules = {
        {"--seconds",
         {"a number of seconds from 0.5 to 3600",
          [](const std::string& v, LoopbackOptions* o) { return parseNumber(v, 0.5, 3600, &o->seconds); }}},
        {"--codec",
         {"0 (linear 16-bit), 1 (G.711 mu-law), 2 (ICF), 3 (ICF low 3 bits) or 4 (mu-law ICF)",
          [](const std::string& v, LoopbackOptions* o) { return parseInteger(v, 0, 4, &o->codec); }}},
        {"--rate",
         {"44100 or 48000",
          [](const std::string& v, LoopbackOptions* o) {
              // The range alone would let 46000 through, so the two permitted rates are also
              // compared exactly.
              return parseInteger(v, 44100, 48000, &o->rate_hz) &&
                     (o->rate_hz == 44100 || o->rate_hz == 48000);
          }}},
        {"--frames",
         {"frames per cycle from 16 to 2048",
          [](const std::string& v, LoopbackOptions* o) { return parseInteger(v, 16, 2048, &o->frames); }}},
        {"--tone",
         {"a frequency in Hz from 20 to 20000",
          [](const std::string& v, LoopbackOptions* o) { return parseNumber(v, 20, 20000, &o->tone_hz); }}},
        {"--input",
         {"a WAV file path",
          [](const std::string& v, LoopbackOptions* o) { return !(o->input = v).empty(); }}},
        {"--output",
         {"a WAV file path",
          [](const std::string& v, LoopbackOptions* o) { return !(o->output = v).empty(); }}},
        {"--backing-track",
         {"a WAV file path (44100 Hz, stereo, 16-bit)",
          [](const std::string& v, LoopbackOptions* o) { return !(o->backing_track = v).empty(); }}},
        {"--backing-start-ms",
         {"milliseconds from 0 to 600000",
          [](const std::string& v, LoopbackOptions* o) {
              return parseInteger(v, 0, 600000, &o->backing_start_ms);
          }}},
        {"--record",
         {"a WAV file path",
          [](const std::string& v, LoopbackOptions* o) { return !(o->record = v).empty(); }}},
        {"--join-timeout",
         {"a number of seconds from 1 to 600",
          [](const std::string& v, LoopbackOptions* o) {
              return parseNumber(v, 1, 600, &o->join_timeout_s);
          }}},
        {"--cert-key-bits",
         {"an RSA key size from 1024 to 4096",
          [](const std::string& v, LoopbackOptions* o) {
              // The default of 0, which keeps the engine's own key size, lies outside this range,
              // so it is reached only by leaving the option out.
              return parseInteger(v, 1024, 4096, &o->cert_key_bits);
          }}},
        {"--jitter-ms",
         {"milliseconds from 0 to 500",
          [](const std::string& v, LoopbackOptions* o) {
              // The assignment is there for its effect and always yields true, so the parse still
              // decides the result. Naming the option is enough to switch the relay on, even with
              // a value of 0.
              return (o->use_relay = true) && parseInteger(v, 0, 500, &o->jitter_ms);
          }}},
        {"--drop-percent",
         {"a percentage from 0 to 50",
          [](const std::string& v, LoopbackOptions* o) {
              // Switches the relay on in the same way, so either impairment option works without
              // the other.
              return (o->use_relay = true) && parseInteger(v, 0, 50, &o->drop_percent);
          }}},
        {"--impair-from",
         {"seconds from 0 to 3600",
          [](const std::string& v, LoopbackOptions* o) {
              // Only the range is tested here; the comparison with --impair-to comes after the
              // loop, since that option may not have been read yet.
              return parseNumber(v, 0, 3600, &o->impair_from_s);
          }}},
        {"--impair-to",
         {"seconds from 0 to 3600",
          [](const std::string& v, LoopbackOptions* o) { return parseNumber(v, 0, 3600, &o->impair_to_s); }}},
        {"--recvbuf-ms",
         {"milliseconds from 0 to 500",
          [](const std::string& v, LoopbackOptions* o) {
              // 0 is accepted and equals the default, leaving the sizing to the engine.
              return parseInteger(v, 0, 500, &o->recvbuf_floor_ms);
          }}},
        {"--log-folder",
         {"a folder path",
          [](const std::string& v, LoopbackOptions* o) { return !(o->log_folder = v).empty(); }}},
    };
    return rules;
}

}  // namespace

// The defaults quoted here are typed by hand and must be changed together with the initial values
// in LoopbackOptions. The audio options bring their own text, appended at the end.
std::string loopbackUsage(const char* program) {
    return std::string("usage: ") + program +
           " [options]\n"
           "Runs a room of two members in this process over loopback: plays a tone or a WAV file into\n"
           "member 1 and writes what member 2 hears to a 16-bit stereo WAV file.\n"
           "\n"
           "  --seconds S          audio to write, counted once both members were added (default 10)\n"
           "  --codec N            0 linear 16-bit, 1 G.711 mu-law, 2 ICF, 3 ICF low 3 bits, 4 mu-law ICF\n"
           "                       (default 0)\n"
           "  --rate HZ            44100 or 48000 (default 48000)\n"
           "  --frames N           frames per audio cycle, 16 to 2048 (default 128)\n"
           "  --tone HZ            play a sine of HZ into member 1 (default 1000)\n"
           "  --input WAV          play WAV into member 1 instead (its rate must be --rate)\n"
           "  --output WAV         member 2's output (default: member2.wav in a new temporary folder)\n"
           "  --backing-track WAV  play WAV (44100 Hz stereo 16-bit) at member 1 as its backing track\n"
           "  --backing-start-ms M start it M ms into the session (default 4000, after the fade-in)\n"
           "  --record WAV         record member 2's session with the session recorder\n"
           "  --recvbuf-ms M       lowest initial receive buffer in ms, 0 for the engine's own sizing\n"
           "                       (default 0)\n"
           "  --join-timeout S     fail when a member is not added within S seconds (default 30)\n"
           "  --cert-key-bits N    RSA key size of the session certificates (default: the engine's;\n"
           "                       smaller keys start faster)\n"
           "  --log-folder DIR     folder of the internal log (default: the output's temporary folder)\n"
           "  --jitter-ms J        route the members' media through a relay that delays each datagram\n"
           "                       by 0 to J ms (0 to 500)\n"
           "  --drop-percent P     ... and drops P percent of them (0 to 50)\n"
           "  --impair-from S      impair only from S seconds into the session (default 0)\n"
           "  --impair-to S        ... until S seconds (default: the end)\n"
           "  --clicks             play a click every 250 ms instead of the tone and print the one-way\n"
           "                       latency measured in member 2's output (stand-in audio only)\n"
           "  --help               this text\n"
           "\n"
           "Exit status: 0 success, 1 the session failed (a member was not added), 2 bad options.\n" +
           loopbackAudioUsage();
}

// Options are stored as they are read, so after a false return the struct may be partly filled.
// --help doesn't end the parsing: a bad argument after it still makes the call fail, with help
// already set if it came first.
bool parseLoopbackOptions(int argc, char** argv, LoopbackOptions* options, std::string* error) {
    // tone_hz starts at 1000, so its value can't tell whether --tone was given; this flag can.
    bool has_tone = false;
    for (int i = 1; i < argc; ++i) {
        const std::string name = argv[i];
        if (name == "--help" || name == "-h") {
            options->help = true;
            continue;
        }
        if (name == "--clicks") {
            options->clicks = true;
            continue;
        }
        // Negative means an error, 0 that the argument is not an audio option, and a positive
        // result the number of arguments used.
        const int audio_taken = parseAudioOption(argc, argv, i, &options->audio, error);
        if (audio_taken < 0) {
            return false;
        }
        if (audio_taken > 0) {
            // One less than the count, because the loop adds the last step: with i at 3 and two
            // arguments used, i becomes 4 here and 5 on the next round.
            i += audio_taken - 1;
            continue;
        }
        // i is passed by address so that the value following the option can be stepped over. The
        // name was copied beforehand, so the test for --tone below still sees the option itself.
        if (!MemberWiring::applyOption(optionRules(), argc, argv, &i, options, error)) {
            return false;
        }
        has_tone = has_tone || name == "--tone";
    }
    if (has_tone && !options->input.empty()) {
        *error = "--tone and --input exclude each other";
        return false;
    }
    if (options->clicks && (has_tone || !options->input.empty())) {
        *error = "--clicks excludes --tone and --input";
        return false;
    }
    if (options->clicks) {
        // Member 1's input and member 2's output must run on one frame clock: the stand-in's.
        if (options->audio.mode != AudioMode::automatic && options->audio.mode != AudioMode::standin) {
            *error = "--clicks needs both members on the stand-in (--audio standin)";
            return false;
        }
        options->audio.mode = AudioMode::standin;
    }
    if (!checkAudioOptions(options->audio, error)) {
        return false;
    }
    // Equal times are refused as well, as the span would be empty. With the default end of 1e9,
    // --impair-from alone passes, but --impair-to 0 fails against the default start of 0.
    if (options->impair_to_s <= options->impair_from_s) {
        *error = "--impair-to must come after --impair-from";
        return false;
    }
    // An empty output stands for a file in a new temporary folder and is left out of the
    // comparison; otherwise it would match any of the other paths left empty.
    const std::string& out = options->output;
    if (!out.empty() && (out == options->record || out == options->input || out == options->backing_track)) {
        *error = "--output must name a file of its own";
        return false;
    }
    // The clash between --record and --output is already caught above. --input and --backing-track
    // may name the same file, since both are only played.
    if (!options->record.empty() &&
        (options->record == options->input || options->record == options->backing_track)) {
        *error = "--record must name a file of its own";
        return false;
    }
    return true;
}

}  // namespace VELTRANO::Loopback
