#pragma once

#include "KeyedEnumUtility.h"

#include <cstdint>

namespace VELTRANO {

/** Who may find a room: "private" (0) or "public" (1). (The words themselves are C++ keywords.) */
enum class RoomVisibility : std::int32_t {
    privateRoom = 0,
    publicRoom = 1,
};

VELTRANO_KEYED_ENUM_ITERATION(RoomVisibility, 2)

inline constexpr KeyedEnum<RoomVisibility, 2>::Texts kRoomVisibilityKeys = {"private", "public"};
using RoomVisibilityUtility = KeyedEnumUtility<RoomVisibility, 2, kRoomVisibilityKeys>;

}  // namespace VELTRANO
