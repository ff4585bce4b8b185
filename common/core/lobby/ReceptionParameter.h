#pragma once

#include <cereal/archives/json.hpp>

#include <cstdint>
#include <optional>
#include <string>

namespace VELTRANO {

/** Where a nomination came from; 3 is a join link opened through the application's address scheme. */
using ReceptionFlow = std::uint32_t;

/** What nominates a room: its id, how it is to be entered (0 to 3) and where the nomination came from. */
struct ReceptionParameter {
    struct Key {
        static constexpr const char* mode = "mode";
        static constexpr const char* flow = "flow";
    };
    static constexpr std::uint32_t kLargestMode = 3;
    static constexpr ReceptionFlow kLargestFlow = 3;
    static constexpr ReceptionFlow kJoinLinkFlow = 3;

    std::string id;
    /** 3 asks for a temporary entry; 0 to 2 are the pages' and pass through unchanged. */
    std::uint32_t mode = 0;
    /** The room's name as the nominator knows it: only for a room no catalog holds; never written. */
    std::optional<std::string> name;
    ReceptionFlow flow = 0;

    /** {"id", "mode", "flow"}; nothing at all (so an empty text) when the mode or flow is above 3. */
    void save(cereal::JSONOutputArchive& archive) const {
        if (mode > kLargestMode || flow > kLargestFlow) {
            return;
        }
        archive(cereal::make_nvp("id", id), cereal::make_nvp(Key::mode, mode),
                cereal::make_nvp(Key::flow, flow));
    }
};

}  // namespace VELTRANO
