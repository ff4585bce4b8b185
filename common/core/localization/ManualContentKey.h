#pragma once

#include "KeyedEnum.h"

#include <cstdint>

namespace VELTRANO {

/** The pages of the manual. */
enum class ManualContentKey : std::int32_t {
    top = 0,
    audioDevice = 1,
    midiControl = 2,
    soundQuality = 3,
};

VELTRANO_KEYED_ENUM_ITERATION(ManualContentKey, 4)

}  // namespace VELTRANO
