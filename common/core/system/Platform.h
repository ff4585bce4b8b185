#pragma once

#include <cstdint>

namespace VELTRANO {

/** The platforms the core knows, by their fixed numbers. */
enum class Platform : int32_t {
    win = 0,
    mac = 1,
    ios = 2,
    android = 3,
    linux = 4,
};

}  // namespace VELTRANO
