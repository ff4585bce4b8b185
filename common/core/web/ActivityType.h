#pragma once

#include <KeyedEnum.h>

#include <cstdint>

namespace VELTRANO {

/** The kind of an entry of the member's activity history. */
enum class ActivityType : std::int32_t {
    createRoom = 0,
    enterRoom = 1,
    exitRoom = 2,
    connectUser = 3,
};

VELTRANO_KEYED_ENUM_ITERATION(ActivityType, 4)

}  // namespace VELTRANO
