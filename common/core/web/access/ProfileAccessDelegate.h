#pragma once

#include <WebResponse.h>

#include <string>

namespace VELTRANO {

/**
 * The profile manager's way to the web service: catalogs, the own profile and its activities. Each operation
 * returns whether the request was queued; the callback of a queued request runs on the web client's worker
 * thread. Main thread.
 */
class ProfileAccessDelegate {
public:
    virtual ~ProfileAccessDelegate() = default;

    virtual bool downloadAvatarCatalog(WebResultCallback callback) = 0;
    virtual bool downloadSpecialAvatarCatalog(WebResultCallback callback) = 0;
    virtual bool downloadGenreDictionary(WebResultCallback callback) = 0;
    virtual bool downloadProductDictionary(WebResultCallback callback) = 0;
    virtual bool downloadPartDictionary(WebResultCallback callback) = 0;
    virtual bool downloadMyProfile(WebResultCallback callback) = 0;
    virtual bool downloadMyActivities(WebResultCallback callback) = 0;

protected:
    ProfileAccessDelegate() = default;
    ProfileAccessDelegate(const ProfileAccessDelegate&) = default;
    ProfileAccessDelegate& operator=(const ProfileAccessDelegate&) = default;
    ProfileAccessDelegate(ProfileAccessDelegate&&) = default;
    ProfileAccessDelegate& operator=(ProfileAccessDelegate&&) = default;
};

}  // namespace VELTRANO
