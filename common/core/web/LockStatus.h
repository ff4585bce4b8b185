#pragma once

#include <KeyedEnum.h>

#include <cstdint>

namespace VELTRANO {

/** The password state of a room ("unlocked" is 0). */
enum class LockStatus : std::int32_t {
    unlocked = 0,
    locked = 1,
};

VELTRANO_KEYED_ENUM_ITERATION(LockStatus, 2)

}  // namespace VELTRANO
