#pragma once

// The settings a run on one machine needs, which are never defaults: each member process on its own
// loopback address, the rendezvous server's name resolved to a local address, no gateway looked for,
// and the stand-in audio driver's tone and output file for tests.

#include <QLAppDrvStandin.h>

#include <cstddef>
#include <string>
#include <utility>
#include <vector>

namespace VELTRANO::LocalRun {

struct Options {
    /** The process's own IPv4 address (127.0.0.2 and up); empty: the system's choice. */
    std::string local_address;
    /** Host names resolved to IPv4 addresses (the rendezvous server's among them), in order. */
    std::vector<std::pair<std::string, std::string>> host_addresses;
    bool local_network_only = false;
    /** The stand-in audio driver is used. */
    bool standin_audio = false;
    /** Its input: a tone of this frequency (Hz); 0: silence. */
    double standin_tone_hz = 0.0;
    /** Its main output written into this WAV file; empty: discarded. */
    std::string standin_output;
};

/**
 * Reads the option at args[*index] when it is one of these ("--local-address ADDR", "--resolve NAME=ADDR",
 * "--local-network-only", "--standin-audio", "--standin-tone HZ", "--standin-output WAV"), moving *index
 * past its value: true. False for any other option (nothing changed), or with the reason in *error when
 * the option is ours but its value is not good.
 */
bool parseOption(const std::vector<std::string>& args, std::size_t* index, Options* options,
                 std::string* error);

/** The --help lines of these options. */
std::string usage();

/** The stand-in driver's settings: the tone as input when one is given, the output file. */
QLAppDrvStandin::Options standinDriverOptions(const Options& options);

/**
 * Sets the network part before any room or rendezvous traffic: the managers' and media sockets' own
 * address (which keeps the process on the local network), the host names, and "local network only".
 * False with the reason when an address cannot be read (nothing set then).
 */
bool applyNetwork(const Options& options, std::string* error);

}  // namespace VELTRANO::LocalRun
