#pragma once

#include "KeyedEnumUtility.h"

#include <cstdint>

namespace VELTRANO {

/** Whether a room stays ("active", 0) or is about to be archived ("willArchive", 1). */
enum class RoomLifecycle : std::int32_t {
    active = 0,
    willArchive = 1,
};

VELTRANO_KEYED_ENUM_ITERATION(RoomLifecycle, 2)

inline constexpr KeyedEnum<RoomLifecycle, 2>::Texts kRoomLifecycleKeys = {"active", "willArchive"};
using RoomLifecycleUtility = KeyedEnumUtility<RoomLifecycle, 2, kRoomLifecycleKeys>;

}  // namespace VELTRANO
