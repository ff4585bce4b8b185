#pragma once

#include <memory>

namespace VELTRANO {

class ProfileDataSource;
class ProfileDelegate;
class ProfileEditorDataSource;
class ProfileEditorDelegate;

/** What the "Profile" and "ProfileEditor" services read of the core, anew on every call. Main thread. */
class ProfileContextDataSource {
public:
    virtual ~ProfileContextDataSource() = default;

    /** The profile manager's sides; empty while there is none. */
    virtual std::shared_ptr<ProfileDataSource> profileDataSource() const = 0;
    virtual std::shared_ptr<ProfileDelegate> profileDelegate() const = 0;
    /** The profile editor's sides; empty while there is none. */
    virtual std::shared_ptr<ProfileEditorDataSource> profileEditorDataSource() const = 0;
    virtual std::shared_ptr<ProfileEditorDelegate> profileEditorDelegate() const = 0;

protected:
    ProfileContextDataSource() = default;
    ProfileContextDataSource(const ProfileContextDataSource&) = default;
    ProfileContextDataSource& operator=(const ProfileContextDataSource&) = default;
    ProfileContextDataSource(ProfileContextDataSource&&) = default;
    ProfileContextDataSource& operator=(ProfileContextDataSource&&) = default;
};

}  // namespace VELTRANO
