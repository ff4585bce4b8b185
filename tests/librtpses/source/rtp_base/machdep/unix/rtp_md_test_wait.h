#pragma once

// Waiting helpers for the threaded rtp_md tests: deadlines, never sleeps.

#include <chrono>
#include <future>

namespace rtp_md_test {

// Long enough for a loaded 2-core sanitizer machine; only reached when something is broken.
inline constexpr std::chrono::seconds kGenerousDeadline{20};
// How long a thread is watched to see that it stays blocked.
inline constexpr std::chrono::milliseconds kStaysBlockedWindow{100};

template <typename T>
bool finishesInTime(const std::future<T>& future) {
    return future.wait_for(kGenerousDeadline) == std::future_status::ready;
}

template <typename T>
bool staysBlocked(const std::future<T>& future) {
    return future.wait_for(kStaysBlockedWindow) == std::future_status::timeout;
}

}  // namespace rtp_md_test
