#pragma once

#include <ProfileDataSource.h>
#include <ProfileParameter.h>
#include <WebResponse.h>

#include <string>

namespace VELTRANO {

/**
 * The profile editor's way to the web service: uploads, the social-network link and deletion. Each operation
 * returns whether the request was queued; the callback of a queued request runs on the web client's worker
 * thread. Main thread.
 */
class ProfileEditorAccessDelegate {
public:
    virtual ~ProfileEditorAccessDelegate() = default;

    virtual bool uploadProfile(const ProfileParameter& parameter, WebResultCallback callback) = 0;
    virtual bool uploadPart(const PartParameter& parameter, WebResultCallback callback) = 0;
    virtual bool linkTwitter(WebResultCallback callback) = 0;
    virtual bool unlinkTwitter(WebResultCallback callback) = 0;
    virtual bool deleteProfile(WebResultCallback callback) = 0;

protected:
    ProfileEditorAccessDelegate() = default;
    ProfileEditorAccessDelegate(const ProfileEditorAccessDelegate&) = default;
    ProfileEditorAccessDelegate& operator=(const ProfileEditorAccessDelegate&) = default;
    ProfileEditorAccessDelegate(ProfileEditorAccessDelegate&&) = default;
    ProfileEditorAccessDelegate& operator=(ProfileEditorAccessDelegate&&) = default;
};

}  // namespace VELTRANO
