#include "member_options.h"

#include <netc.h>

#include <option_rules.h>
#include <secret_file.h>

namespace VELTRANO::Member {

namespace {

using MemberWiring::parseInteger;
using MemberWiring::parseNumber;

bool isIpv4(const std::string& text) {
    netc_addr addr{};
    return netc_pton(NETC_AF_INET4, text.c_str(), &addr) == NETC_OK;
}

bool isHostPort(const std::string& text) {
    const size_t colon = text.rfind(':');
    uint32_t port = 0;
    return colon != std::string::npos && colon > 0 && parseInteger(text.substr(colon + 1), 1, 65535, &port);
}

bool text(const std::string& value, std::string* out) {
    *out = value;
    return !value.empty();
}

const MemberWiring::OptionRules<MemberOptions>& optionRules() {
    using O = MemberOptions;
    static const MemberWiring::OptionRules<MemberOptions> rules = {
        {"--service",
         {"host:port of the room service",
          [](const std::string& v, O* o) { return isHostPort(v) && text(v, &o->service); }}},
        {"--ca-file", {"a PEM file path", [](const std::string& v, O* o) { return text(v, &o->ca_file); }}},
        {"--client-id", {"a client id", [](const std::string& v, O* o) { return text(v, &o->client_id); }}},
        {"--user-id", {"a user id", [](const std::string& v, O* o) { return text(v, &o->user_id); }}},
        {"--token-file",
         {"a file holding the access token, readable by its owner only",
          [](const std::string& v, O* o) { return text(v, &o->token_file); }}},
        {"--room", {"a room id", [](const std::string& v, O* o) { return text(v, &o->room); }}},
        {"--password-file",
         {"a file holding the room password, readable by its owner only, or - for standard input",
          [](const std::string& v, O* o) { return text(v, &o->password_file); }}},
        {"--local-address",
         {"an IPv4 address of the loopback other than 127.0.0.1 (e.g. 127.0.0.11)",
          [](const std::string& v, O* o) {
              return isIpv4(v) && v != "127.0.0.1" && text(v, &o->local_address);
          }}},
        {"--resolve",
         {"NAME=ADDRESS (an IPv4 address)",
          [](const std::string& v, O* o) {
              const size_t eq = v.find('=');
              if (eq == std::string::npos || eq == 0 || !isIpv4(v.substr(eq + 1))) {
                  return false;
              }
              o->host_addresses.emplace_back(v.substr(0, eq), v.substr(eq + 1));
              return true;
          }}},
        {"--tone",
         {"a frequency in Hz from 20 to 20000",
          [](const std::string& v, O* o) { return parseNumber(v, 20, 20000, &o->tone_hz); }}},
        {"--tone-amplitude",
         {"a linear amplitude from 0 to 1",
          [](const std::string& v, O* o) { return parseNumber(v, 0, 1, &o->tone_amplitude); }}},
        {"--seconds",
         {"a number of seconds from 0.5 to 3600",
          [](const std::string& v, O* o) { return parseNumber(v, 0.5, 3600, &o->seconds); }}},
        {"--frames",
         {"frames per cycle from 16 to 2048",
          [](const std::string& v, O* o) { return parseInteger(v, 16, 2048, &o->frames); }}},
        {"--rate",
         {"44100 or 48000",
          [](const std::string& v, O* o) {
              return parseInteger(v, 44100, 48000, &o->rate_hz) &&
                     (o->rate_hz == 44100 || o->rate_hz == 48000);
          }}},
        {"--codec",
         {"0 (linear 16-bit), 1 (G.711 mu-law), 2 (ICF), 3 (ICF low 3 bits) or 4 (mu-law ICF)",
          [](const std::string& v, O* o) { return parseInteger(v, 0, 4, &o->codec); }}},
        {"--output", {"a WAV file path", [](const std::string& v, O* o) { return text(v, &o->output); }}},
        {"--expect-members",
         {"the room's member count including this one, 1 to 11",
          [](const std::string& v, O* o) { return parseInteger(v, 1, 11, &o->expect_members); }}},
        {"--join-timeout",
         {"a number of seconds from 1 to 600",
          [](const std::string& v, O* o) { return parseNumber(v, 1, 600, &o->join_timeout_s); }}},
        {"--cert-key-bits",
         {"1024, 2048 or 4096",
          [](const std::string& v, O* o) {
              return parseInteger(v, 1024, 4096, &o->cert_key_bits) &&
                     (o->cert_key_bits == 1024 || o->cert_key_bits == 2048 || o->cert_key_bits == 4096);
          }}},
        {"--recvbuf-floor-ms",
         {"milliseconds from 0 to 500",
          [](const std::string& v, O* o) { return parseInteger(v, 0, 500, &o->recvbuf_floor_ms); }}},
        {"--partner-tone",
         {"CLIENT=HZ (a frequency from 20 to 20000)",
          [](const std::string& v, O* o) {
              const size_t eq = v.find('=');
              double hz = 0;
              if (eq == std::string::npos || eq == 0 || !parseNumber(v.substr(eq + 1), 20, 20000, &hz)) {
                  return false;
              }
              o->partner_tones.emplace_back(v.substr(0, eq), hz);
              return true;
          }}},
        {"--log-folder",
         {"a folder path", [](const std::string& v, O* o) { return text(v, &o->log_folder); }}},
        {"--jitter-ms",
         {"milliseconds from 0 to 500",
          [](const std::string& v, O* o) {
              return (o->impairs = true) && parseInteger(v, 0, 500, &o->jitter_ms);
          }}},
        {"--drop-percent",
         {"a percentage from 0 to 50",
          [](const std::string& v, O* o) {
              return (o->impairs = true) && parseInteger(v, 0, 50, &o->drop_percent);
          }}},
        {"--record", {"a WAV file path", [](const std::string& v, O* o) { return text(v, &o->record); }}},
        {"--report-every",
         {"a number of seconds from 1 to 3600",
          [](const std::string& v, O* o) { return parseNumber(v, 1, 3600, &o->report_every_s); }}},
    };
    return rules;
}

}  // namespace

std::string memberUsage(const char* program) {
    return std::string("usage: ") + program +
           " --service HOST:PORT --client-id ID --user-id ID --token-file FILE --room ID [options]\n"
           "One member of a room of the room service: it joins the room, hears every partner and writes\n"
           "its own output to a WAV file. One line per partner reports how it was added, its delays and "
           "loss.\n"
           "  --service HOST:PORT      the room service (HTTPS and real-time endpoint)\n"
           "  --ca-file FILE           extra CA for the service and rendezvous certificates\n"
           "  --client-id ID, --user-id ID\n"
           "  --token-file FILE        the access token: a file only its owner may read (mode 0600), read\n"
           "                           again on every refresh the service asks for\n"
           "  --room ID                the room to join (as owner with --owner)\n"
           "  --password-file FILE     the room's password: a file only its owner may read (mode 0600),\n"
           "                           or - for one line of standard input\n"
           "  --local-address A        this process's own loopback address, e.g. 127.0.0.11 (keeps UPnP "
           "off)\n"
           "  --resolve NAME=ADDRESS   a host name (the rendezvous server's) that resolves to ADDRESS\n"
           "  --tone HZ                this member's input tone (default 1000), --tone-amplitude A (0.1)\n"
           "  --seconds S              output written once every expected partner is added (default 10)\n"
           "  --frames N               frames per audio cycle (default 256), --rate 44100|48000\n"
           "  --codec 0..4             own codec (default 0, linear 16-bit)\n"
           "  --output FILE            WAV of this member's output (default: a new temporary folder)\n"
           "  --expect-members N       members of the room including this one; fails when one is missing\n"
           "  --join-timeout S         how long to wait for the join and the partners (default 60)\n"
           "  --hold                   after the output, stay in the room until SIGINT or SIGTERM\n"
           "  --cert-key-bits B, --log-folder DIR\n"
           "  --recvbuf-floor-ms MS    lowest initial receive buffer (default 0: the engine's own sizing)\n"
           "  --partner-tone ID=HZ     the tone partner ID plays: its breaks after the fade-in are counted\n"
           "  --jitter-ms J            once every partner is added, delay each datagram to a partner by a\n"
           "                           random 0..J ms (not those to the service or a --resolve address),\n"
           "                           --drop-percent P: lose P % of them\n"
           "  --impair-join            the loss and jitter from the first datagram on, the join included\n"
           "  --record FILE            the session recording, from the output's start to the leave\n"
           "  --report-every S         while held: partner figures and tones every S seconds\n"
           "SIGINT or SIGTERM leave the room; SIGUSR1 reports the tones of the latest output. Exit\n"
           "status: 0 done, 1 the join failed or an expected partner was never added, 2 bad options,\n"
           "3 the engine left the room by itself while it was held.\n";
}

bool parseMemberOptions(int argc, char** argv, MemberOptions* options, std::string* error) {
    const auto& rules = optionRules();
    for (int i = 1; i < argc; ++i) {
        const std::string name = argv[i];
        if (name == "--help" || name == "-h") {
            options->help = true;
            return true;
        }
        if (name == "--owner") {
            options->owner = true;
            continue;
        }
        if (name == "--hold") {
            options->hold = true;
            continue;
        }
        if (name == "--password") {
            *error = MemberWiring::passwordOnCommandLineRefusal(name, "--password-file");
            return false;
        }
        if (name == "--impair-join") {
            options->impair_join = true;
            continue;
        }
        if (!MemberWiring::applyOption(rules, argc, argv, &i, options, error)) {
            return false;
        }
    }
    const std::pair<const char*, const std::string*> required[] = {
        {"--service", &options->service}, {"--client-id", &options->client_id},
        {"--user-id", &options->user_id}, {"--token-file", &options->token_file},
        {"--room", &options->room},
    };
    for (const auto& [name, value] : required) {
        if (value->empty()) {
            *error = std::string(name) + " is required";
            return false;
        }
    }
    if (!options->password_file.empty() &&
        !MemberWiring::readSecretFile(options->password_file, "password", MemberWiring::kRoomPasswordMaxBytes,
                                      &options->password, error)) {
        return false;
    }
    // The token file is read again on every refresh, so standard input cannot stand for it; it is read
    // once here, with the password file's checks, so that a file others may read stops the program
    // before anything starts.
    if (options->token_file == MemberWiring::kSecretFromStandardInput) {
        *error = "--token-file takes a file: the access token is read again from it on every refresh";
        return false;
    }
    std::string token;
    const bool has_token = MemberWiring::readSecretFile(options->token_file, "access token",
                                                        MemberWiring::kAccessTokenMaxBytes, &token, error);
    MemberWiring::wipeSecret(token);
    return has_token;
}

}  // namespace VELTRANO::Member
