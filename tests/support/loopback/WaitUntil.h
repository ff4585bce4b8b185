#pragma once

#include <chrono>
#include <functional>

namespace VELTRANO::TestLoopback {

/** The deadline most loopback tests give a peer to answer: generous, so slow CI machines still pass. */
inline constexpr std::chrono::milliseconds kDefaultDeadline = std::chrono::seconds(5);

/**
 * Polls `done` every `poll` until it holds or `deadline` passes; true when it held. Checks once more at
 * the deadline, so a condition met during the last sleep still counts.
 */
bool waitUntil(const std::function<bool()>& done, std::chrono::milliseconds deadline = kDefaultDeadline,
               std::chrono::milliseconds poll = std::chrono::milliseconds(1));

}  // namespace VELTRANO::TestLoopback
