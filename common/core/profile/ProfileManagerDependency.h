#pragma once

#include <memory>

namespace VELTRANO {

class NavigatorDelegate;

/** What the profile manager asks of the core: the navigator, to ask for a missing nickname. */
class ProfileManagerDependency {
public:
    virtual ~ProfileManagerDependency() = default;
    /** The navigator's write side, or none. */
    virtual std::shared_ptr<NavigatorDelegate> navigatorDelegate() const = 0;

protected:
    ProfileManagerDependency() = default;
    ProfileManagerDependency(const ProfileManagerDependency&) = default;
    ProfileManagerDependency& operator=(const ProfileManagerDependency&) = default;
    ProfileManagerDependency(ProfileManagerDependency&&) = default;
    ProfileManagerDependency& operator=(ProfileManagerDependency&&) = default;
};

}  // namespace VELTRANO
