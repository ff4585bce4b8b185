#pragma once

#include <KeyedEnum.h>

#include <cstdint>

namespace VELTRANO {

/** The web-service environment the launch options select. */
enum class ApiEnvironment : std::int32_t {
    prod = 0,
    stg = 1,
    beta = 2,
};

VELTRANO_KEYED_ENUM_ITERATION(ApiEnvironment, 3)

}  // namespace VELTRANO
