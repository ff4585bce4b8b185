#pragma once

#include <cstdint>

namespace cereal {
class JSONInputArchive;
class JSONOutputArchive;
}  // namespace cereal

namespace VELTRANO {

/** The paging data of a user list. */
struct UserSearchMetaData {
    struct Key {
        static constexpr const char* pageSize = "pageSize";
        static constexpr const char* page = "page";
        static constexpr const char* totalUsers = "totalUsers";
        static constexpr const char* totalPages = "totalPages";
    };
    std::int64_t pageSize = 0;
    std::int64_t page = 0;
    std::int64_t totalUsers = 0;
    std::int64_t totalPages = 0;

    void save(cereal::JSONOutputArchive& archive) const;
    /** The members in key order; false at the first missing one, keeping what was read. */
    bool load(cereal::JSONInputArchive& archive);
};

}  // namespace VELTRANO
