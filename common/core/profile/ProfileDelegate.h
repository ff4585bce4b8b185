#pragma once

namespace VELTRANO {

/** The profile manager's downloads, as the core asks for them at each login. Main thread. */
class ProfileDelegate {
public:
    virtual ~ProfileDelegate() = default;

    virtual void downloadAvatarCatalog() = 0;
    virtual void downloadSpecialAvatarCatalog() = 0;
    virtual void downloadGenreDictionary() = 0;
    virtual void downloadProductDictionary() = 0;
    virtual void downloadPartDictionary() = 0;
    virtual void downloadProfile() = 0;
    virtual void downloadPart() = 0;
    virtual void downloadActivities() = 0;

protected:
    ProfileDelegate() = default;
    ProfileDelegate(const ProfileDelegate&) = default;
    ProfileDelegate& operator=(const ProfileDelegate&) = default;
    ProfileDelegate(ProfileDelegate&&) = default;
    ProfileDelegate& operator=(ProfileDelegate&&) = default;
};

}  // namespace VELTRANO
