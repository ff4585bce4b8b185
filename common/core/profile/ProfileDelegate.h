#pragma once

#include <string>

namespace VELTRANO {

/** The own profile's write side: the downloads the core asks for at each login, and the user id the
 *  account sets. Main thread, but for setUserId, which any thread may call. */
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
