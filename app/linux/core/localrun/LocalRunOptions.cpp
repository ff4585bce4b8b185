#include "LocalRunOptions.h"

#include <IVTRoomP2PClient.h>
#include <VTRoomP2PClientNSGM.h>
#include <netc.h>
#include <nsgm_md.h>

#include <cmath>
#include <cstdlib>

namespace VELTRANO::LocalRun {

namespace {

// The parsed address is thrown away; only whether the text can be read matters here.
bool isIpv4(const std::string& text) {
    netc_addr addr{};
    return netc_pton(NETC_AF_INET4, text.c_str(), &addr) == NETC_OK;
}

}  // namespace

bool parseOption(const std::vector<std::string>& args, std::size_t* index, Options* options,
                 std::string* error) {
    // *index must be a valid position in args; it is not checked.
    const std::string& name = args[*index];
    const bool takes_value = name == "--local-address" || name == "--resolve" || name == "--standin-tone" ||
                             name == "--standin-output";
    if (name == "--local-network-only") {
        options->local_network_only = true;
        return true;
    }
    if (name == "--standin-audio") {
        options->standin_audio = true;
        return true;
    }
    if (!takes_value) {
        // *error stays untouched here, which is how a caller tells a foreign option from one of
        // these with a bad value.
        return false;
    }
    // An empty value counts as missing, and *index still stands on the option's name.
    if (*index + 1 >= args.size() || args[*index + 1].empty()) {
        *error = name + " needs a value";
        return false;
    }
    // *index ends on the value itself: with --resolve at 0 and its value at 1 it becomes 1, so the
    // caller's loop still advances by one. It has moved even if the value is refused below.
    const std::string& value = args[++*index];
    if (name == "--local-address") {
        // 127.0.0.1 is everybody's: a member of a room on this machine needs an address of its own.
        if (!isIpv4(value) || value == "127.0.0.1") {
            *error = "--local-address needs an IPv4 address other than 127.0.0.1";
            return false;
        }
        options->local_address = value;
    } else if (name == "--resolve") {
        const std::size_t equals = value.find('=');
        if (equals == 0 || equals == std::string::npos || !isIpv4(value.substr(equals + 1))) {
            *error = "--resolve needs NAME=IPV4";
            return false;
        }
        options->host_addresses.emplace_back(value.substr(0, equals), value.substr(equals + 1));
    } else if (name == "--standin-tone") {
        char* end = nullptr;
        const double hz = std::strtod(value.c_str(), &end);
        // The whole text must be a number: "440Hz" stops at 'H' and is refused. The finite test is
        // needed for NaN, which would slip through both range comparisons.
        if (end == value.c_str() || *end != '\0' || !std::isfinite(hz) || hz <= 0.0 || hz >= 20000.0) {
            *error = "--standin-tone needs a frequency above 0 and below 20000 Hz";
            return false;
        }
        options->standin_tone_hz = hz;
        options->standin_audio = true;
    } else {
        options->standin_output = value;
        options->standin_audio = true;
    }
    return true;
}

std::string usage() {
    return "  --local-address ADDR  own IPv4 address for the network sockets (a room on this machine);\n"
           "                        implies --local-network-only\n"
           "  --resolve NAME=ADDR   resolve host NAME (the rendezvous server) to ADDR, repeatable\n"
           "  --local-network-only  never look for a gateway\n"
           "  --standin-audio       the stand-in audio driver (silence in, output discarded)\n"
           "  --standin-tone HZ     the stand-in driver's input is a tone of HZ\n"
           "  --standin-output WAV  the stand-in driver writes its main output into WAV\n";
}

QLAppDrvStandin::Options standinDriverOptions(const Options& options) {
    QLAppDrvStandin::Options audio;
    // 0 means no tone was asked for, and the driver's default input then stays.
    if (options.standin_tone_hz > 0.0) {
        audio.input = QLAppDrvStandin::Input::tone;
        audio.tone_hz = options.standin_tone_hz;
    }
    audio.output_wav = options.standin_output;
    return audio;
}

bool applyNetwork(const Options& options, std::string* error) {
    // Every address is parsed before the first setter runs, so a bad one later in the list cannot
    // leave the settings half applied.
    std::vector<std::pair<std::string, netc_addr>> hosts;
    for (const auto& [name, text] : options.host_addresses) {
        netc_addr addr{};
        if (netc_pton(NETC_AF_INET4, text.c_str(), &addr) != NETC_OK) {
            *error = "not an address: " + text;
            return false;
        }
        hosts.emplace_back(name, addr);
    }
    netc_addr local{};
    if (!options.local_address.empty() &&
        netc_pton(NETC_AF_INET4, options.local_address.c_str(), &local) != NETC_OK) {
        *error = "not an address: " + options.local_address;
        return false;
    }
    for (const auto& [name, addr] : hosts) {
        VTRoomP2PClientNSGM::setHostAddress(name, addr);
    }
    if (!options.local_address.empty()) {
        nsgm_md_set_local_addr(&local);
    }
    // An own address switches this on even when --local-network-only was not given.
    if (options.local_network_only || !options.local_address.empty()) {
        IVTRoomP2PClient::setLocalNetworkOnly(true);
    }
    return true;
}

}  // namespace VELTRANO::LocalRun
