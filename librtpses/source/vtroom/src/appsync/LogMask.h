#pragma once

// Keeps access tokens and room passwords out of log lines. Use on every raw JSON text and every header
// line before it is logged. Pure functions; any thread.

#include <string>

namespace VELTRANO::AppSync {

/** What a masked secret reads as in the log. */
inline constexpr const char* kLogMask = "********";

/**
 * `json` with the string value of every member named "Authorization", "authorization" or "password"
 * replaced by kLogMask. Works on the raw text, also on one that does not parse, and also on members of
 * JSON texts nested once as escaped strings ({"data":"{\"password\":\"x\"}"}). Other values (null, an
 * object) are left as they are; members inside an object are masked on their own.
 */
std::string maskSecretsInJson(const std::string& json);

/** A header line "Authorization:..." (name in any case) as "Authorization:" followed by kLogMask; any
 *  other line unchanged. */
std::string maskHeaderLine(const std::string& line);

}  // namespace VELTRANO::AppSync
