/*
 * Turns the audio arguments of the command line into a LoopbackAudioOptions and turns down
 * combinations that contradict each other. parseAudioOption looks at one argument position and
 * returns how far the caller has to advance, so the caller's loop can mix these options with its
 * own. checkAudioOptions judges the options against each other and therefore belongs after the
 * last argument, since the arguments may come in any order. Both report failure through a one-line
 * text in *error and leave printing it to the caller.
 */
#include "loopback_audio_options.h"

#include <smem_bridge.h>

namespace VELTRANO::Loopback {

namespace {

// Splits at commas and adds to what the list already holds, which is how a repeated option
// accumulates. Empty items are dropped: "a,,b," adds a and b.
void appendList(const std::string& text, std::vector<std::string>* out) {
    size_t start = 0;
    // start may equal the size after a trailing comma; substr then gives an empty item and the
    // loop ends, as no further comma is found.
    while (start <= text.size()) {
        const size_t comma = text.find(',', start);
        const std::string item =
            text.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
        if (!item.empty()) {
            out->push_back(item);
        }
        if (comma == std::string::npos) {
            break;
        }
        start = comma + 1;
    }
}

// Compares against plain ASCII ranges, so the locale has no influence on which tags pass.
bool isTag(const std::string& tag) {
    if (tag.empty() || tag.size() > SMEM_MAX_INSTANCE_TAG) {
        return false;
    }
    for (char c : tag) {
        if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' ||
              c == '-')) {
            return false;
        }
    }
    return true;
}

}  // namespace

// Each failing path returns before it stores anything, so after -1 the options are as they were
// before the call.
int parseAudioOption(int argc, char** argv, int index, LoopbackAudioOptions* options, std::string* error) {
    const std::string name = argv[index];
    if (name == "--echo") {
        options->echo = true;
        return 1;
    }
    // Foreign names leave here with 0 before the value check, so an option of the caller's own is
    // not reported as lacking a value.
    if (name != "--audio" && name != "--jack-in" && name != "--jack-out" && name != "--instance" &&
        name != "--member2") {
        return 0;
    }
    if (index + 1 >= argc) {
        *error = name + " needs a value";
        return -1;
    }
    // The next argument is the value whatever it looks like: "--audio --echo" fails with the bad
    // value '--echo' and does not switch the echo on.
    const std::string value = argv[index + 1];
    if (name == "--audio") {
        if (value == "auto") {
            options->mode = AudioMode::automatic;
        } else if (value == "jack") {
            options->mode = AudioMode::jack;
        } else if (value == "standin") {
            options->mode = AudioMode::standin;
        } else if (value == "vst") {
            options->mode = AudioMode::vst;
        } else {
            *error = "bad value '" + value + "' for --audio: expected auto, jack, standin or vst";
            return -1;
        }
    } else if (name == "--member2") {
        if (value != "jack" && value != "standin") {
            *error = "bad value '" + value + "' for --member2: expected jack or standin";
            return -1;
        }
        // Assigned for both values, so a later "--member2 standin" takes back an earlier
        // "--member2 jack".
        options->member2_jack = value == "jack";
    } else if (name == "--instance") {
        if (!isTag(value)) {
            *error = "bad value '" + value + "' for --instance: expected 1 to 32 of A-Z a-z 0-9 _ -";
            return -1;
        }
        options->instance = value;
    } else {
        std::vector<std::string>& list = name == "--jack-in" ? options->jack_in : options->jack_out;
        appendList(value, &list);
        if (list.empty()) {
            *error = name + " needs at least one port name";
            return -1;
        }
    }
    return 2;
}

bool checkAudioOptions(const LoopbackAudioOptions& options, std::string* error) {
    const bool may_use_jack = options.mode == AudioMode::jack || options.mode == AudioMode::automatic;
    if (!may_use_jack && (!options.jack_in.empty() || !options.jack_out.empty())) {
        *error = "--jack-in and --jack-out need --audio jack or auto";
        return false;
    }
    if (options.jack_in.size() > 3) {
        *error = "--jack-in connects at most 3 ports (in_1 to in_3)";
        return false;
    }
    if (options.jack_out.size() > 2) {
        *error = "--jack-out connects at most 2 ports (out_1, out_2)";
        return false;
    }
    if (options.member2_jack && options.mode != AudioMode::jack) {
        *error = "--member2 jack needs --audio jack";
        return false;
    }
    if (options.echo && options.mode == AudioMode::standin) {
        *error = "--echo needs member 1 on --audio jack, auto or vst";
        return false;
    }
    return true;
}

// The text starts with a line break so that it can follow other usage lines. It repeats the
// defaults and limits in words, so a change to them has to be made here too.
std::string loopbackAudioUsage() {
    return "\n"
           "Audio path of member 1:\n"
           "  --audio MODE         standin (default): both members on the driver stand-in;\n"
           "                       jack: member 1 is the JACK client \"VELTRANO\" (in_1, in_2, out_1, "
           "out_2),\n"
           "                       its audio through the bridge block and the I/O thread, member 2 on the\n"
           "                       stand-in plays the tone or WAV; --frames is asked of the server;\n"
           "                       auto: jack when a JACK server answers, else standin (it says which);\n"
           "                       vst: member 1 on the VST-mode bridge block, fed by a plug-in side\n"
           "  --jack-in P1[,P2]    connect these ports to VELTRANO:in_1, in_2 (a third one to in_3)\n"
           "  --jack-out P1[,P2]   connect VELTRANO:out_1, out_2 to these ports\n"
           "  --echo               member 2 sends back what it hears instead of the tone or WAV\n"
           "  --member2 jack       member 2 as a second client \"VELTRANO-2\" of the same JACK server "
           "(out_1,\n"
           "                       out_2 carry its output); without --echo it plays the tone and member 1's\n"
           "                       outputs are looped to its inputs, so the tone crosses the network twice\n"
           "  --instance TAG       tag of the internal bridge names, so that two programs never share one\n";
}

}  // namespace VELTRANO::Loopback
