#pragma once

// The main panel's widgets that the program's shortcuts and its join press.

#include <cstdint>

namespace VELTRANO::Headless::MainWidget {

inline constexpr std::int32_t kPanel = 0;
inline constexpr std::int32_t kNickname = 2;
inline constexpr std::int32_t kOwnMute = 3;
inline constexpr std::int32_t kMicVolume = 6;
inline constexpr std::int32_t kTrackPath = 10;
inline constexpr std::int32_t kTrackStop = 11;
inline constexpr std::int32_t kTrackPlay = 12;
inline constexpr std::int32_t kMainOut = 20;
inline constexpr std::int32_t kRoomPassword = 22;
inline constexpr std::int32_t kJoinOwner = 24;  // then 25 member, 26 time limited
inline constexpr std::int32_t kLeave = 27;
inline constexpr std::int32_t kLinkedRoomPassword = 44;
inline constexpr std::int32_t kAlarm = 54;
inline constexpr std::int32_t kUserId = 58;
inline constexpr std::int32_t kRecord = 59;
inline constexpr std::int32_t kRecordName = 60;
inline constexpr std::int32_t kRoomId = 75;

}  // namespace VELTRANO::Headless::MainWidget
