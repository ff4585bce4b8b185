#pragma once

#include <UserSearchParameter.h>

#include <string>

namespace VELTRANO {

/**
 * The community's action side. Main thread. Outcomes reach the pages as widgets of the community panel
 * (22); a changed cached user also as bus key 15 with the user id. The operations that answer a bool say
 * whether a request was handed on (or, for `fetchProfile`, the fresh cached record was used). Every
 * operation does nothing for a stand-in that holds nothing.
 */
class CommunityDelegate {
public:
    virtual ~CommunityDelegate() = default;

    virtual void setQuery(const std::string& query) { (void)query; }
    virtual void setPage(std::int64_t page) { (void)page; }
    /** The first page, or with `next` the page after the one shown. */
    virtual void search(bool next) { (void)next; }
    virtual void searchRandom() {}
    virtual void clearSearchContext() {}
    virtual void reloadFavoriteUsers() {}
    virtual void reloadBlockedUsers() {}
    virtual bool favorUser(const std::string& user_id, bool favor) {
        (void)user_id, (void)favor;
        return false;
    }
    virtual bool blockUser(const std::string& user_id, bool block) {
        (void)user_id, (void)block;
        return false;
    }
    /** The pages' form: {"userId", "reason" (a page key), "details"}. */
    virtual bool reportUser(const std::string& json) {
        (void)json;
        return false;
    }
    virtual bool reportUser(const ReportParameter& parameter) {
        (void)parameter;
        return false;
    }
    /** Shows a user's full profile: the cached one while fresh, unless `force`, else a download. */
    virtual bool fetchProfile(const std::string& user_id, bool force) {
        (void)user_id, (void)force;
        return false;
    }
    virtual void validateReportReason(const std::string& text) { (void)text; }
    virtual void validateReportDetails(const std::string& text) { (void)text; }

protected:
    CommunityDelegate() = default;
    CommunityDelegate(const CommunityDelegate&) = default;
    CommunityDelegate& operator=(const CommunityDelegate&) = default;
    CommunityDelegate(CommunityDelegate&&) = default;
    CommunityDelegate& operator=(CommunityDelegate&&) = default;
};

}  // namespace VELTRANO
