#pragma once

#include <string>

namespace VELTRANO {

/** The own profile's write side as far as the account uses it. Any thread. */
class ProfileDelegate {
public:
    virtual ~ProfileDelegate() = default;

    /** The signed-in member's user id (the account's login and logout set it; "" when none). */
    virtual void setUserId(const std::string& user_id) = 0;

protected:
    ProfileDelegate() = default;
    ProfileDelegate(const ProfileDelegate&) = default;
    ProfileDelegate& operator=(const ProfileDelegate&) = default;
    ProfileDelegate(ProfileDelegate&&) = default;
    ProfileDelegate& operator=(ProfileDelegate&&) = default;
};

}  // namespace VELTRANO
