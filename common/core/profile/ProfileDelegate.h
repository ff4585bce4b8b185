#pragma once

#include <string>

namespace VELTRANO {

/**
 * The own profile's write side: the user id the account sets and the downloads the core asks for at each
 * login. Each download answers whether the web client took the request. setUserId from any thread, the
 * downloads from the main thread or the bus.
 */
class ProfileDelegate {
public:
    virtual ~ProfileDelegate() = default;

    /** The signed-in member's user id (the account's login and logout set it; "" when none). */
    virtual void setUserId(const std::string& user_id) = 0;
    virtual bool downloadAvatarCatalog() = 0;
    virtual bool downloadSpecialAvatarCatalog() = 0;
    virtual bool downloadGenreDictionary() = 0;
    virtual bool downloadProductDictionary() = 0;
    virtual bool downloadPartDictionary() = 0;
    virtual bool downloadProfile() = 0;
    virtual bool downloadPart() = 0;
    virtual bool downloadActivities() = 0;

protected:
    ProfileDelegate() = default;
    ProfileDelegate(const ProfileDelegate&) = default;
    ProfileDelegate& operator=(const ProfileDelegate&) = default;
    ProfileDelegate(ProfileDelegate&&) = default;
    ProfileDelegate& operator=(ProfileDelegate&&) = default;
};

}  // namespace VELTRANO
