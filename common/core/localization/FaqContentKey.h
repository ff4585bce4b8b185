#pragma once

#include "KeyedEnum.h"

#include <cstdint>

namespace VELTRANO {

/** The sections of the FAQ. */
enum class FaqContentKey : std::int32_t {
    top = 0,
    deviceError = 1,
};

VELTRANO_KEYED_ENUM_ITERATION(FaqContentKey, 2)

}  // namespace VELTRANO
