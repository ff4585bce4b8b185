#pragma once

#include "KeyedEnumUtility.h"

#include <cstdint>

namespace VELTRANO {

/** Whether a room is open ("online", 1) or closed ("offline", 0); also which lobby catalog is meant. */
enum class RoomStatus : std::int32_t {
    offline = 0,
    online = 1,
};

VELTRANO_KEYED_ENUM_ITERATION(RoomStatus, 2)

inline constexpr KeyedEnum<RoomStatus, 2>::Texts kRoomStatusKeys = {"offline", "online"};
using RoomStatusUtility = KeyedEnumUtility<RoomStatus, 2, kRoomStatusKeys>;

}  // namespace VELTRANO
