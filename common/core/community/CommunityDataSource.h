#pragma once

#include "User.h"

#include <LoadingStatus.h>

#include <cstdint>
#include <optional>
#include <string>

namespace VELTRANO {

/**
 * The community's read side: the catalogs' JSON for the pages, the user cache, the statuses and the report
 * state. Any thread: the community answers from copies taken under its lock. Every operation has an answer
 * for a source that holds nothing (empty, none, idle), so a stand-in names only what it holds.
 */
class CommunityDataSource {
public:
    virtual ~CommunityDataSource() = default;

    /** A catalog's JSON for the pages; "" when the catalog is absent or writing fails. */
    virtual std::string getSearchedCatalogJsonString() const { return {}; }
    virtual std::string getRandomCatalogJsonString() const { return {}; }
    virtual std::string getFavoriteUserCatalogJsonString() const { return {}; }
    virtual std::string getBlockedUserCatalogJsonString() const { return {}; }
    /** The cached record of a user; none for an empty id or a user not cached. */
    virtual std::optional<User> getUser(const std::string& user_id) const {
        (void)user_id;
        return std::nullopt;
    }
    /** The cached record's JSON; "" for an empty id, a user not cached or a failed write. */
    virtual std::string getUserJsonString(const std::string& user_id) const {
        (void)user_id;
        return {};
    }
    virtual LoadingStatus getSearchedCatalogStatus() const { return LoadingStatus::idle; }
    virtual LoadingStatus getRandomCatalogStatus() const { return LoadingStatus::idle; }
    virtual LoadingStatus getFavoriteUsersCatalogStatus() const { return LoadingStatus::idle; }
    virtual LoadingStatus getBlockedUsersCatalogStatus() const { return LoadingStatus::idle; }
    /** The text validator's codes of the last reason and details validated (0 before any). */
    virtual std::int32_t getReportReasonValidation() const { return 0; }
    virtual std::int32_t getReportDetailsValidation() const { return 0; }
    /** Both codes are 0. */
    virtual bool canReport() const { return true; }
    /** The search's query text (main thread only: the delegate's side sets it) and page number. */
    virtual std::string getQuery() const { return {}; }
    virtual std::int64_t getPage() const { return 1; }

protected:
    CommunityDataSource() = default;
    CommunityDataSource(const CommunityDataSource&) = default;
    CommunityDataSource& operator=(const CommunityDataSource&) = default;
    CommunityDataSource(CommunityDataSource&&) = default;
    CommunityDataSource& operator=(CommunityDataSource&&) = default;
};

}  // namespace VELTRANO
