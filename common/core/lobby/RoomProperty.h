#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace VELTRANO {

/** What a room's owner set: name, description and capacity, each possibly unset. */
struct RoomParameter {
    std::optional<std::string> name;
    std::optional<std::string> description;
    /** The largest number of members. */
    std::optional<std::int32_t> capacity;
};

/** One room as the engine reads it. */
struct RoomProperty {
    std::string id;
    RoomParameter parameter;
    /** The stored lock flag: entering needs a password. */
    bool isLocked = false;
};

}  // namespace VELTRANO
