#pragma once

#include <cstdint>
#include <optional>
#include <string>

/**
 * Named deployment parameters: secrets, server names and extra trust that an installation supplies.
 * Nothing is compiled in: the values come from a deployment settings file, a flat JSON object of
 * name to text. The file is the one named by the environment variable VELTRANO_DEPLOYMENT_FILE, or the
 * one set with setDeploymentFile (tests and programs). No file, an unreadable one or a name it does not
 * hold gives an empty text, so a missing secret fails closed where it is used.
 *
 * Every function may be called from any thread.
 */
namespace qlconstparam {

/** The value of the named parameter; empty for an empty or unknown name. Never throws. */
std::string GetParam(const std::string& name);

/**
 * The named parameter as a whole positive decimal number (digits only, no sign or blank, at most
 * 2^63 - 1); none when it is missing or anything else, so the caller's default holds. Never throws.
 */
std::optional<std::uint64_t> GetPositiveParam(const std::string& name);

/**
 * Reads parameters from this file from now on (empty: back to the environment's file). The file is
 * read again at the next GetParam, so a test may rewrite it and set the same path again.
 */
void setDeploymentFile(const std::string& path);

}  // namespace qlconstparam

namespace VELTRANO {

/**
 * Process-wide debug flag for local networks: 0 (the default) in every normal run. When set, the
 * rendezvous client refuses the production server name; it never weakens any other check.
 */
int32_t debugModeForLocalNetwork();
void setDebugModeForLocalNetwork(int32_t value);

}  // namespace VELTRANO
