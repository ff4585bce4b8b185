#pragma once

// The alarm sounds the program gives its engines: each a short sine of its own frequency, so that a
// listener (or a test) tells the join, loss and error alarms apart from each other and from the music.

#include <cstdint>
#include <vector>

namespace VELTRANO::Headless {

inline constexpr double kErrorAlarmHz = 2330.0;
inline constexpr double kJoinAlarmHz = 620.0;
inline constexpr double kLossAlarmHz = 1460.0;
inline constexpr double kAlarmSeconds = 1.0;

/** A whole RIFF WAVE file: 16-bit stereo, `seconds` of a sine at `hz` with 10 ms fades at both ends. */
std::vector<std::uint8_t> sineWaveFile(std::uint32_t rate, double hz, double seconds, double amplitude);

}  // namespace VELTRANO::Headless
