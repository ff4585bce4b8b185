#pragma once

#include <cstdint>
#include <string>

namespace VELTRANO {

/** How a nominated room is to be entered: its id, the entry mode (3 a temporary entry) and the flow. */
struct ReceptionParameter {
    std::string id{};
    std::uint32_t mode = 0;
    std::uint32_t flow = 0;
};

}  // namespace VELTRANO
