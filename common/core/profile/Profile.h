#pragma once

#include "UserProperty.h"

namespace VELTRANO {

/** The signed-in user's own profile: a user property whose default has version -1, below any received. */
struct Profile : UserProperty {
    Profile() { version = -1; }

    /** Whether the profile has what the user must give: a nickname that is not empty. */
    bool isSufficient() const { return parameter.nickname && !parameter.nickname->empty(); }
};

}  // namespace VELTRANO
