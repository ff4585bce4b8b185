/*
 * Turns the command line into a filled HeadlessOptions through a table that maps each option name
 * to a description of its range and a function that stores the value. The table is built once:
 * shared options first, then the same set for each instance with its number added to the name.
 * Parsing works on a local copy, in two passes: first the words of argv, then the password files,
 * defaults and checks across instances. The second pass needs the first one finished, because the
 * number of instances may be given last. The caller's options are written only when everything
 * succeeded.
 */
#include "headless_options.h"

#include <option_rules.h>
#include <secret_file.h>

namespace VELTRANO::Headless {

namespace {

using MemberWiring::parseInteger;
using MemberWiring::parseNumber;
using Rules = MemberWiring::OptionRules<HeadlessOptions>;

// Stores the value even when it is empty, but returns false then, so a rule built on it reports an
// empty text as a bad value.
bool setText(std::string* field, const std::string& value) {
    *field = value;
    return !value.empty();
}

// The options every instance has, named with the instance's number at the end ("--room2").
void addInstanceRules(Rules& rules, std::size_t index) {
    // Options count instances from 1 while the vector counts from 0: index 1 gives "--room2".
    const std::string n = std::to_string(index + 1);
    const auto text = [&](const std::string& name, const std::string& range,
                          std::string InstanceOptions::*field) {
        // The stored function captures the index and the member pointer by value because it
        // outlives this call. The outer lambda may capture by reference, since it is used only
        // while this function runs.
        rules["--" + name + n] = {range, [index, field](const std::string& v, HeadlessOptions* o) {
                                      return setText(&(o->instance[index].*field), v);
                                  }};
    };
    text("folder", "a folder path", &InstanceOptions::folder);
    text("client-id", "a client id", &InstanceOptions::client_id);
    text("user-id", "a user id", &InstanceOptions::user_id);
    text("nickname", "a nickname", &InstanceOptions::nickname);
    text("room", "a room id", &InstanceOptions::room);
    text("password-file",
         "a file holding the room's password, readable by its owner only, or - for standard input",
         &InstanceOptions::password_file);
    text("output", "a WAV file path", &InstanceOptions::output_wav);
    text("recordings", "a folder path", &InstanceOptions::recordings);
    text("preferences", "a JSON object of preference keys", &InstanceOptions::preferences_json);
    // The flag starts at 0 and only an exact 1 makes an owner. A given 0 therefore leaves the same
    // state as no option at all.
    rules["--owner" + n] = {"0 or 1", [index](const std::string& v, HeadlessOptions* o) {
                                std::uint32_t flag = 0;
                                const bool is_ok = parseInteger(v, 0, 1, &flag);
                                o->instance[index].is_owner = flag == 1;
                                return is_ok;
                            }};
    // A refused choice leaves the instance's input as it was, because parseInputChoice writes its
    // result only on success.
    rules["--input" + n] = {"silence, tone[:HZ] or wav:PATH",
                            [index](const std::string& v, HeadlessOptions* o) {
                                return parseInputChoice(v, &o->instance[index].input);
                            }};
}

const Rules& optionRules() {
    // Built on the first call and kept for the life of the process, so the returned reference
    // stays valid.
    static const Rules rules = [] {
        Rules r = {
            {"--instances",
             {"1 or 2",
              [](const std::string& v, HeadlessOptions* o) { return parseInteger(v, 1, 2, &o->instances); }}},
            {"--rate",
             {"44100 or 48000",
              [](const std::string& v, HeadlessOptions* o) {
                  // The range alone is not enough: 46000 passes the first test and is refused by
                  // the second. The field already holds the refused number by then, which does no
                  // harm because parsing fills a local copy.
                  return parseInteger(v, 44100, 48000, &o->rate_hz) &&
                         (o->rate_hz == 44100 || o->rate_hz == 48000);
              }}},
            {"--frames",
             {"64, 128, 256 or 512 frames per cycle",
              [](const std::string& v, HeadlessOptions* o) {
                  // Same two steps as for the rate: 100 lies within 64 to 512 but is not one of
                  // the four sizes.
                  return parseInteger(v, 64, 512, &o->frames) &&
                         (o->frames == 64 || o->frames == 128 || o->frames == 256 || o->frames == 512);
              }}},
            {"--loss",
             {"a percentage from 0 to 50",
              [](const std::string& v, HeadlessOptions* o) {
                  return parseInteger(v, 0, 50, &o->loss_percent);
              }}},
            {"--script",
             {"a script file path",
              [](const std::string& v, HeadlessOptions* o) { return setText(&o->script, v); }}},
            {"--cert-key-bits",
             {"an RSA key size from 2048 to 4096",
              [](const std::string& v, HeadlessOptions* o) {
                  // A size of 0 cannot be given here. It stays the mark of "not given", on which
                  // the program decides whether to set the key size at all.
                  return parseInteger(v, 2048, 4096, &o->cert_key_bits);
              }}},
        };
        // Both sets are registered whatever --instances says, since that option may come later.
        // With one instance "--room2 x" is accepted and then has no effect.
        addInstanceRules(r, 0);
        addInstanceRules(r, 1);
        return r;
    }();
    return rules;
}

}  // namespace

// Collects the choice in a local value and copies it out at the end, so a false return leaves *out
// untouched.
bool parseInputChoice(const std::string& text, InputChoice* out) {
    InputChoice choice;
    if (text == "silence") {
        choice.kind = InputChoice::Kind::silence;
    } else if (text == "tone") {
        choice.kind = InputChoice::Kind::tone;
    } else if (text.rfind("tone:", 0) == 0) {
        choice.kind = InputChoice::Kind::tone;
        // The prefix "tone:" has five characters, so "tone:440" hands "440" to the parser. A plain
        // "tone" skips this step and keeps the default of 1000 Hz.
        if (!parseNumber(text.substr(5), 20, 20000, &choice.tone_hz)) {
            return false;
        }
    } else if (text.rfind("wav:", 0) == 0 && text.size() > 4) {
        // The length test in the condition refuses a bare "wav:", so a wav choice has a path of at
        // least one character. The path is not opened here.
        choice.kind = InputChoice::Kind::wav;
        choice.wav_path = text.substr(4);
    } else {
        return false;
    }
    *out = choice;
    return true;
}

// Returns false at the first problem, with *options unchanged. Steps that can fail therefore must
// stay before the final move.
bool parseHeadlessOptions(int argc, char** argv, HeadlessOptions* options, std::string* error) {
    HeadlessOptions parsed;
    // Starts at 1 because argv[0] is the program's name. The position goes to applyOption by
    // address, so that it can step over an option's value.
    for (int at = 1; at < argc; ++at) {
        const std::string name = argv[at];
        // Parsing goes on after the help flag, so a bad option later in the line still makes the
        // call fail.
        if (name == "--help" || name == "-h") {
            parsed.show_help = true;
            continue;
        }
        if (name == "--muted") {
            parsed.start_muted = true;
            continue;
        }
        // "--password" has ten characters, so substr(10) keeps the instance number: "--password2"
        // leads to a hint at "--password-file2".
        if (name == "--password1" || name == "--password2") {
            *error = MemberWiring::passwordOnCommandLineRefusal(name, "--password-file" + name.substr(10));
            return false;
        }
        if (!MemberWiring::applyOption(optionRules(), argc, argv, &at, &parsed, error)) {
            return false;
        }
    }
    for (std::size_t i = 0; i < parsed.instance.size(); ++i) {
        InstanceOptions& instance = parsed.instance[i];
        const std::string n = std::to_string(i + 1);
        // An instance that does not run gets no defaults and its password file is not read.
        // Otherwise a "-" for instance 2 would take a line of standard input that belongs to the
        // commands.
        if (i >= parsed.instances) {
            continue;
        }
        // Instances are visited in order, so when both passwords come from standard input,
        // instance 1 takes the first line.
        if (!instance.password_file.empty() &&
            !MemberWiring::readSecretFile(instance.password_file, "password",
                                          MemberWiring::kRoomPasswordMaxBytes, &instance.password, error)) {
            return false;
        }
        // The defaults for ids and nickname carry the number and so differ between instances. The
        // default room is the same for both, which brings them together when no room is given.
        if (instance.client_id.empty()) {
            instance.client_id = "client-" + n;
        }
        if (instance.user_id.empty()) {
            instance.user_id = "user-" + n;
        }
        if (instance.nickname.empty()) {
            instance.nickname = "member-" + n;
        }
        if (instance.room.empty()) {
            instance.room = "headless-room";
        }
    }
    // Must follow the defaults: "--client-id1 client-2" alone collides with the id that instance 2
    // gets by default.
    if (parsed.instances == 2 && parsed.instance[0].client_id == parsed.instance[1].client_id) {
        *error = "the two instances need distinct client ids";
        return false;
    }
    // Without an owner given, instance 1 owns the room.
    if (!parsed.instance[0].is_owner && !parsed.instance[1].is_owner) {
        // Also reached after an explicit "--owner1 0" when instance 2 is no owner either. Two
        // owners are accepted and left as they are.
        parsed.instance[0].is_owner = true;
    }
    *options = std::move(parsed);
    return true;
}

std::string headlessUsage() {
    return R"(usage: veltrano-headless [options]
The application without a window: one or two instances, each an engine with its model, stand-in core
and audio driver, members of one in-process test room. Commands come from --script or standard input.
  --instances N         1 or 2 (default 1)
  --rate HZ             44100 or 48000 (default 48000)
  --frames N            frames per audio cycle: 64, 128, 256 or 512 (default 128)
  --loss P              datagrams dropped each way between the two, percent (default 0)
  --script FILE         the commands (default: standard input)
  --cert-key-bits N     RSA key size of the session certificates (2048 to 4096)
  --muted               start with the own input muted
Per instance (N is 1 or 2):
  --folderN DIR         settings folder: usage.jsonl, _log (instance 1), recordings by default
  --client-idN ID  --user-idN ID  --nicknameN NAME  --roomN ID
  --password-fileN FILE
                        the room's password: a file only its owner may read (mode 0600), or - for one
                        line of standard input (instance 1's first; then the commands, without --script)
  --ownerN 0|1          makes the room's owner (default: instance 1)
  --inputN SRC          silence, tone[:HZ] or wav:PATH (default silence)
  --outputN FILE        the main output as a 16-bit stereo WAV file
  --recordingsN DIR     where `record` puts its files
  --preferencesN JSON   a JSON object of preference keys
Commands, each optionally prefixed by @1 or @2 (default @1):
  get P W [ENTITY]      one JSON line with the widget's value, text and view state
  do P W [VALUE] [--entity E] [--tx N] [--force]
                        acts on the widget: nothing, an integer, true/false or a "text"
  watch [P...]          one JSON line per change of these panels (none: every panel)
  dump P                one JSON line per widget of the panel
  expect P W V [--timeout MS] [--entity E]
                        waits until the value (or text) is V, or >=N, <=N, >N, <N, !=N,
                        entity:ID or view:N; a failure ends the program with status 1
  mark NAME             one JSON line per instance: milliseconds, frames rendered, process CPU ms
  wait MS               waits
  join owner|member|limited, leave, volume I V, pan I V, mute [I], buffer I V, quality I ROW,
  mic V, mainout V, track PATH|stop, record [PATH], alarm on|off, settings open|close,
  suspend, resume, loss P, quit       (I is the console index: panel 2 + I)
)";
}

}  // namespace VELTRANO::Headless
