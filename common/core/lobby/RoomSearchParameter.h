#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace VELTRANO {

/** One page of a room catalog: the token of the page after the last one read, and the page size. */
struct RoomSearchParameter {
    std::optional<std::string> nextToken;
    std::optional<std::int64_t> limit;
};

}  // namespace VELTRANO
