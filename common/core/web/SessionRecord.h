#pragma once

#include <cstdint>
#include <set>
#include <string>

namespace VELTRANO {

/** One past session of the member's activity history: when, in which room, with whom. */
struct SessionRecord {
    std::int64_t timestamp = 0;
    std::string roomName;
    /** Unique, in ascending byte order. */
    std::set<std::string> userIds;
};

}  // namespace VELTRANO
