#pragma once

// Result codes of the room service client. 0 and negated HTTP statuses (or -1 for a transport failure)
// come from the HTTP exchange; the others are the client's own.

#include <cstdint>
#include <map>
#include <string>

namespace VELTRANO::AppSync {

inline constexpr int32_t kResultOk = 0;
inline constexpr int32_t kResultUnreadable = -1983;  // answer or its data cannot be read
inline constexpr int32_t kResultTypeError = -1984;
inline constexpr int32_t kResultMalformedRequest = -1985;
inline constexpr int32_t kResultExceedsRoomCapacity = -1986;
inline constexpr int32_t kResultAlreadyEntered = -1987;
inline constexpr int32_t kResultConflict = -1988;
inline constexpr int32_t kResultRoomNotFound = -1989;
inline constexpr int32_t kResultNotFound = -1990;
inline constexpr int32_t kResultRoomFull = -1991;
inline constexpr int32_t kResultRoomOffline = -1992;
inline constexpr int32_t kResultBlocked = -1993;
inline constexpr int32_t kResultWrongPassword = -1994;
inline constexpr int32_t kResultForbidden = -1995;
inline constexpr int32_t kResultBodyNotMade = -1997;
inline constexpr int32_t kResultTokenRefreshFailed = -1999;  // or the HTTP client is gone
inline constexpr int32_t kResultUnmatchedError = -2000;

/** Error type of an "errors" entry to code. */
extern const std::map<std::string, int32_t> errorTypeToCode;

/** Error message (a key or the service's Japanese text) to code; consulted before the type table. */
extern const std::map<std::string, int32_t> errorMessageToCode;

}  // namespace VELTRANO::AppSync
