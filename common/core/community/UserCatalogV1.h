#pragma once

#include "UserCatalog.h"
#include "UserSearchMetaData.h"
#include "UserV1.h"

#include <memory>
#include <vector>

namespace VELTRANO {

/** A user list as the web service sends it. */
struct UserCatalogV1 {
    std::vector<UserV1> users;
    UserSearchMetaData meta;

    /** "users" (each element read as a user and kept, whole or not), then "meta"; false when either is
     *  missing. */
    bool load(cereal::JSONInputArchive& archive);

    /** The application's form, same order and meta. */
    std::unique_ptr<UserCatalog> userCatalogV2() const;
};

}  // namespace VELTRANO
