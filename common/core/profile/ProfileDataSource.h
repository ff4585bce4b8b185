#pragma once

#include "Avatar.h"
#include "PartParameter.h"
#include "UserProperty.h"

#include <optional>
#include <string>

namespace VELTRANO {

/** The own profile's read side. Any thread: the profile manager reads under its lock. */
class ProfileDataSource {
public:
    virtual ~ProfileDataSource() = default;

    /** The own profile; empty before one is loaded. */
    virtual std::optional<UserProperty> getProfile() const = 0;
    /** The own profile's avatar; empty when it has none. */
    virtual std::optional<Avatar> getAvatar() const = 0;
    /** The own profile's part; empty when it has none. */
    virtual std::optional<PartParameter> getPartParameter() const = 0;
    /** The signed-in member's user id; empty while none is signed in. */
    virtual std::string getUserId() const { return {}; }

protected:
    ProfileDataSource() = default;
    ProfileDataSource(const ProfileDataSource&) = default;
    ProfileDataSource& operator=(const ProfileDataSource&) = default;
    ProfileDataSource(ProfileDataSource&&) = default;
    ProfileDataSource& operator=(ProfileDataSource&&) = default;
};

}  // namespace VELTRANO
