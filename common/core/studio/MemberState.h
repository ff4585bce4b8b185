#pragma once

#include <cstdint>

namespace VELTRANO {

/** Where a member stands in the studio: gone (or failed), entering the room, or added to the session. */
enum class MemberState : std::int32_t {
    gone = 0,
    entering = 1,
    added = 2,
};

}  // namespace VELTRANO
