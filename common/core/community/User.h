#pragma once

#include <UserProperty.h>

namespace cereal {
class JSONOutputArchive;
}  // namespace cereal

namespace VELTRANO {

/** A user as a cache entry or a room carries them: the property and whether it is known yet. */
struct User {
    bool isLoading = false;
    bool exists = false;
    UserProperty property;

    /** "property", "isLoading", "exists". */
    void save(cereal::JSONOutputArchive& archive) const;
};

}  // namespace VELTRANO
