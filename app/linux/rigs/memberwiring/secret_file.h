#pragma once

// A secret the programs take (a room password, an access token) never stands on their command line,
// where every user of the machine reads it (ps, /proc/PID/cmdline): it comes from a file that only its
// owner may read, or from standard input.

#include <cstddef>
#include <string>

namespace VELTRANO::MemberWiring {

/** The path that names standard input. */
inline constexpr const char* kSecretFromStandardInput = "-";

/** The longest room password, in bytes. */
inline constexpr std::size_t kRoomPasswordMaxBytes = 127;

/** The longest access token, in bytes (signed tokens run to a few kilobytes). */
inline constexpr std::size_t kAccessTokenMaxBytes = 8192;

/**
 * Reads the secret `what` ("password", "access token") from `path`, or one line of standard input when `path`
 * is "-". A file must be a regular file of the process's own user that neither group nor others may read or
 * write (mode 0600 or stricter). The text is one line of at most `max_bytes` bytes, not empty, without a
 * NUL byte; one trailing newline ("\n" or "\r\n") is not part of it. Standard input is read one byte at
 * a time up to its first newline, so that what follows stays for the caller (the commands of a script);
 * each "-" takes the next line.
 *
 * Any thread; blocks on standard input until a line or its end comes. True with the text in *secret;
 * false with a one-line reason in *error that names the file but never holds the text, *secret
 * untouched. The copies made while reading are wiped.
 */
bool readSecretFile(const std::string& path, const std::string& what, std::size_t max_bytes,
                    std::string* secret, std::string* error);

/** Overwrites `secret` and empties it, so that no copy outlives its use. */
void wipeSecret(std::string& secret);

/** The refusal of an option that took a password on the command line: "<option> puts the password where
 *  every user can read it: use <replacement> FILE (or - for standard input)". */
std::string passwordOnCommandLineRefusal(const std::string& option, const std::string& replacement);

}  // namespace VELTRANO::MemberWiring
