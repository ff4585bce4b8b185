#pragma once

#include <UserSearchParameter.h>
#include <WebResponse.h>

#include <string>
#include <vector>

namespace VELTRANO {

/**
 * The community's way to the web service: user search, favourites, blocks, reports and profiles. Each
 * operation returns whether the request was queued; the callback of a queued request runs on the web client's
 * worker thread. Main thread.
 */
class CommunityAccessDelegate {
public:
    virtual ~CommunityAccessDelegate() = default;

    virtual bool searchUsers(const UserSearchParameter& parameter, WebResultCallback callback) = 0;
    virtual bool searchRecommendedUsers(const RecommendedUserSearchParameter& parameter,
                                        WebResultCallback callback) = 0;
    /** Adds the user to the list when `is_add`, else removes the user from it. */
    virtual bool favorUser(const std::string& user_id, bool is_add, WebResultCallback callback) = 0;
    /** Adds the user to the list when `is_add`, else removes the user from it. */
    virtual bool blockUser(const std::string& user_id, bool is_add, WebResultCallback callback) = 0;
    virtual bool reportUser(const ReportParameter& parameter, WebResultCallback callback) = 0;
    virtual bool downloadProfile(const std::string& user_id, WebResultCallback callback) = 0;
    virtual bool downloadBasicProfiles(const std::vector<std::string>& user_ids,
                                       WebResultCallback callback) = 0;

protected:
    CommunityAccessDelegate() = default;
    CommunityAccessDelegate(const CommunityAccessDelegate&) = default;
    CommunityAccessDelegate& operator=(const CommunityAccessDelegate&) = default;
    CommunityAccessDelegate(CommunityAccessDelegate&&) = default;
    CommunityAccessDelegate& operator=(CommunityAccessDelegate&&) = default;
};

}  // namespace VELTRANO
