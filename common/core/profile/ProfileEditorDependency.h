#pragma once

#include <memory>

namespace VELTRANO {

class NavigatorDelegate;

/** What the profile editor asks of the core: the navigator, to open the link address and clear the
 *  should-edit flag. */
class ProfileEditorDependency {
public:
    virtual ~ProfileEditorDependency() = default;
    /** The navigator's write side, or none. */
    virtual std::shared_ptr<NavigatorDelegate> navigatorDelegate() const = 0;

protected:
    ProfileEditorDependency() = default;
    ProfileEditorDependency(const ProfileEditorDependency&) = default;
    ProfileEditorDependency& operator=(const ProfileEditorDependency&) = default;
    ProfileEditorDependency(ProfileEditorDependency&&) = default;
    ProfileEditorDependency& operator=(ProfileEditorDependency&&) = default;
};

}  // namespace VELTRANO
