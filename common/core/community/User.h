#pragma once

#include <UserProperty.h>

#include <chrono>
#include <cstdint>

namespace cereal {
class JSONOutputArchive;
}  // namespace cereal

namespace VELTRANO {

/** A user as a cache entry or a room carries them: the property and whether it is known yet. */
struct User {
    struct Key {
        static constexpr const char* property = "property";
        static constexpr const char* isLoading = "isLoading";
        static constexpr const char* exists = "exists";
    };
    /** A download of this user's full profile is under way. */
    bool isLoading = false;
    /** The web service knows the user. */
    bool exists = false;
    UserProperty property;
    /** When the record was made from a web answer; never written. */
    std::chrono::time_point<std::chrono::system_clock, std::chrono::microseconds> fetchedAt{};

    /** 1 (full) when the answer carried the linked account, else 0 (basic). */
    std::int32_t levelOfDetail() const { return property.parameter.profileLink ? 1 : 0; }

    /** "property", "isLoading", "exists". */
    void save(cereal::JSONOutputArchive& archive) const;
};

}  // namespace VELTRANO
