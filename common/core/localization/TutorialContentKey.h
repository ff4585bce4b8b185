#pragma once

#include "KeyedEnum.h"

#include <cstdint>

namespace VELTRANO {

/** The tutorials the tool pages show once. */
enum class TutorialContentKey : std::int32_t {
    welcome = 0,
    lobby = 1,
    audioSettings = 2,
    studio = 3,
};

VELTRANO_KEYED_ENUM_ITERATION(TutorialContentKey, 4)

}  // namespace VELTRANO
