#pragma once

#include "KeyedEnum.h"

#include <cstdint>

namespace VELTRANO {

/** The countries of the account and the lobby's filters. */
enum class Country : std::int32_t {
    JP = 0,
    KR = 1,
};

VELTRANO_KEYED_ENUM_ITERATION(Country, 2)

}  // namespace VELTRANO
