#pragma once

#include <cstddef>
#include <string>

namespace VELTRANO2 {

/** The longest address the application takes from outside; longer ones are dropped. */
constexpr std::size_t kMaxOpenedUriBytes = 64 * 1024;

/** The address's scheme (the text before its first ":", letters first); "" when it has none. Any thread. */
std::string uriScheme(const std::string& uri);

/**
 * Whether an opened address may reach the core: of the scheme "veltrano2" and at most 64 KiB. Each
 * refusal writes one log line naming only the scheme: the address itself may carry a room password
 * or a login code and is never logged. Main thread.
 */
bool acceptOpenedUri(const std::string& uri);

/** Whether the address is a join link (its command is "joingroup"). Any thread. */
bool isJoinLink(const std::string& uri);

/** Whether following a join link would leave a session the person is joining or in (states 3 and 4). */
bool joinLeavesSession(long long session_state);

}  // namespace VELTRANO2
