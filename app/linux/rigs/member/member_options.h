#pragma once

// Command line of veltrano-member.

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace VELTRANO::Member {

struct MemberOptions {
    std::string service;  // host:port of the room service (HTTPS and its real-time endpoint)
    std::string ca_file;  // extra CA the service and rendezvous certificates are checked against
    std::string client_id;
    std::string user_id;
    std::string token_file;  // the access token; read again when the service asks for a refresh
    std::string room;
    std::string password;       // read from password_file; empty: a room without one
    std::string password_file;  // "-": standard input
    std::string local_address;  // this process's own loopback address (127.0.0.11 ...); empty: unchanged
    std::vector<std::pair<std::string, std::string>> host_addresses;  // --resolve NAME=ADDRESS
    double tone_hz = 1000.0;
    double tone_amplitude = 0.1;  // each member's share, so that nine partners mixed do not clip
    double seconds = 10.0;        // output written, counted from the moment every expected partner was added
    uint32_t frames = 256;        // per audio cycle
    uint32_t rate_hz = 48000;
    uint32_t codec = 0;
    std::string output;           // WAV of this member's main output; empty: a file in a new temporary folder
    uint32_t expect_members = 0;  // members of the room including this one; 0: no wait for partners
    double join_timeout_s = 60.0;
    uint32_t cert_key_bits = 0;  // 0: the engine's own key size
    // Lowest initial receive buffer in ms; 0 keeps the engine's own sizing, which follows the measured
    // spread of arrivals.
    uint32_t recvbuf_floor_ms = 0;
    // The tone each partner plays (client id, Hz): its breaks in the output are counted after the
    // partners' fade-in.
    std::vector<std::pair<std::string, double>> partner_tones;
    std::string log_folder;  // empty: the output's folder
    // Loss and jitter on every datagram sent to a partner (not to the servers), as a lossy path would add.
    uint32_t jitter_ms = 0;
    uint32_t drop_percent = 0;
    bool impairs = false;       // --jitter-ms or --drop-percent given
    bool impair_join = false;   // impaired from the first datagram on, not once every partner is added
    std::string record;         // the session recording, started with the output; empty: none
    double report_every_s = 0;  // while held: partner figures and tones every so many seconds; 0: never
    bool owner = false;         // join as the room's owner
    bool hold = false;          // after the output: stay in the room until SIGINT or SIGTERM
    bool help = false;
};

/** Usage text, for --help and after an error. */
std::string memberUsage(const char* program);

/** Parses the arguments. False with a one-line reason in *error for an unknown option, a missing or
 *  malformed value, a value out of range, a missing required option, a password given on the command
 *  line, or a password file that cannot be read or that others may read. Reads the password file. */
bool parseMemberOptions(int argc, char** argv, MemberOptions* options, std::string* error);

}  // namespace VELTRANO::Member
