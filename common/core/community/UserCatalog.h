#pragma once

#include "User.h"
#include "UserSearchMetaData.h"

#include <string>
#include <vector>

namespace VELTRANO {

/** One page of users with its paging data. */
struct UserCatalog {
    struct Key {
        static constexpr const char* users = "users";
        static constexpr const char* meta = "meta";
    };
    std::vector<User> users;
    UserSearchMetaData meta;

    /** "users" (array of users), "meta". */
    void save(cereal::JSONOutputArchive& archive) const;
    /** The record as one JSON object for the pages; "" when writing fails. */
    std::string jsonString() const;
};

}  // namespace VELTRANO
