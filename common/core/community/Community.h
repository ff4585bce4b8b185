#pragma once

#include "CommunityDependency.h"
#include "ICommunity.h"
#include "User.h"
#include "UserCatalog.h"
#include "UserFilter.h"

#include <BroadcastProvider.h>
#include <CommunityAccessDelegate.h>
#include <Platform.h>
#include <WidgetBroadcastProvider.h>
#include <WidgetManager.h>

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

namespace VELTRANO {

/**
 * The core's manager of other users: the keyword search in pages of 24, the recommended users, the
 * signed-in user's favourite and blocked users as catalogs, reports, and a cache of user records whose full
 * profiles are reused for 60 s. Every change is a widget of the community panel (22); a changed cached user
 * is also bus key 15 with the user id.
 *
 * Threads: the operations on the main thread; web answers on the web client's worker. One non-recursive
 * mutex guards the catalogs, the page number and the cache; it is never held across a web request, a JSON
 * comparison, a broadcast or a post. Statuses are atomic. When the signed-in user changes, everything of
 * the previous user is dropped and answers to requests made before are ignored.
 */
class Community final : public std::enable_shared_from_this<Community>,
                        public ICommunity,
                        public BroadcastProvider,
                        public WidgetBroadcastProvider {
public:
    static constexpr std::int32_t kPanel = 22;
    static constexpr std::int64_t kPageSize = 24;
    static constexpr std::int64_t kFreshSeconds = 60;
    static constexpr std::size_t kMaxReportDetailsBytes = 16384;

    struct Widget {
        static constexpr std::int64_t query = 1;
        static constexpr std::int64_t page = 2;
        static constexpr std::int64_t searchedStatus = 3;
        static constexpr std::int64_t searchNext = 4;
        static constexpr std::int64_t clearSearch = 5;
        static constexpr std::int64_t searchedCatalog = 6;
        static constexpr std::int64_t randomStatus = 7;
        static constexpr std::int64_t randomCatalog = 8;
        static constexpr std::int64_t favoriteStatus = 9;
        static constexpr std::int64_t favoriteCatalog = 10;
        static constexpr std::int64_t blockedStatus = 11;
        static constexpr std::int64_t blockedCatalog = 12;
        static constexpr std::int64_t favored = 13;
        static constexpr std::int64_t blocked = 14;
        static constexpr std::int64_t reported = 15;
        static constexpr std::int64_t reportReason = 16;
        static constexpr std::int64_t reportDetails = 17;
        static constexpr std::int64_t canReport = 18;
        static constexpr std::int64_t fetchProfile = 19;
        static constexpr std::int64_t user = 20;
    };

    enum class CatalogType : std::int32_t { favorite = 0, blocked = 1 };

    using TimePoint = std::chrono::time_point<std::chrono::system_clock, std::chrono::microseconds>;

    /** Test seam: the wall clock the cache ages records by (the system clock when empty). */
    struct Seam {
        std::function<TimePoint()> now;
    };

    /** The cache's hash and equality by user id, also over a bare id for look-ups. */
    struct UserHasher {
        using is_transparent = void;
        std::size_t operator()(const User& user) const { return (*this)(user.property.userId); }
        std::size_t operator()(std::string_view user_id) const {
            return std::hash<std::string_view>()(user_id);
        }
    };
    struct UserEquality {
        using is_transparent = void;
        static std::string_view id(const User& user) { return user.property.userId; }
        static std::string_view id(std::string_view user_id) { return user_id; }
        template <typename Left, typename Right>
        bool operator()(const Left& left, const Right& right) const {
            return id(left) == id(right);
        }
    };

    /** Recommended users asked for by platform: 3 on the phones, 6 elsewhere and without a platform. */
    static std::int64_t randomCatalogSize(const std::optional<Platform>& platform);

    /** The dependency and the access delegate are held weakly. */
    Community(const std::shared_ptr<CommunityDependency>& dependency,
              const std::shared_ptr<CommunityAccessDelegate>& access,
              const std::shared_ptr<WidgetManager>& widgets, std::optional<Platform> platform = std::nullopt,
              Seam seam = {});
    ~Community() override = default;
    Community(const Community&) = delete;
    Community& operator=(const Community&) = delete;
    Community(Community&&) = delete;
    Community& operator=(Community&&) = delete;

    /** Sets the random catalog size from a platform value of the table; any other leaves it. */
    void configureRandomCatalogSize(Platform platform);
    std::int64_t getRandomCatalogSize() const { return m_random_catalog_size; }

    /** Subscribes bus key 8 (the own profile decoded) and key 1 (the signed-in user's state). */
    void initialize() override;
    void finalize() override;

    // CommunityDataSource
    std::string getSearchedCatalogJsonString() const override;
    std::string getRandomCatalogJsonString() const override;
    std::string getFavoriteUserCatalogJsonString() const override;
    std::string getBlockedUserCatalogJsonString() const override;
    std::optional<User> getUser(const std::string& user_id) const override;
    std::string getUserJsonString(const std::string& user_id) const override;
    LoadingStatus getSearchedCatalogStatus() const override { return m_searched_status; }
    LoadingStatus getRandomCatalogStatus() const override { return m_random_status; }
    LoadingStatus getFavoriteUsersCatalogStatus() const override { return m_favorite_status; }
    LoadingStatus getBlockedUsersCatalogStatus() const override { return m_blocked_status; }
    std::int32_t getReportReasonValidation() const override;
    std::int32_t getReportDetailsValidation() const override;
    bool canReport() const override;
    std::string getQuery() const override { return m_filter.query; }
    std::int64_t getPage() const override;

    // CommunityDelegate
    void setQuery(const std::string& query) override;
    void setPage(std::int64_t page) override;
    /**
     * Nothing for an empty query, for `next` after the last page, or without the access delegate. A failed
     * or unreadable answer puts the page number back to the last page received, so that the next
     * `search(true)` asks for the page that failed again.
     */
    void search(bool next) override;
    void searchRandom() override;
    void clearSearchContext() override;
    void reloadFavoriteUsers() override;
    void reloadBlockedUsers() override;
    bool favorUser(const std::string& user_id, bool favor) override;
    bool blockUser(const std::string& user_id, bool block) override;
    bool reportUser(const std::string& json) override;
    bool reportUser(const ReportParameter& parameter) override;
    bool fetchProfile(const std::string& user_id, bool force) override;
    void validateReportReason(const std::string& text) override;
    void validateReportDetails(const std::string& text) override;

    /** Always downloads the full profile; a user not cached starts from a catalog's entry, loading. */
    bool downloadProfile(const std::string& user_id);
    /** The basic profiles of the users met in sessions. */
    void downloadSessionHistoryUsers();
    void downloadBasicProfiles(const std::vector<std::string>& user_ids);
    /**
     * Puts `user` into the cache unless a record of a higher level of detail is held; the same content
     * only moves `fetchedAt`. A change is widget 20, key 15 and the catalogs holding the user.
     */
    void updateUserCache(const User& user);
    /** Sets the flags given in every catalog's entry of the user and the cached record. */
    void updateCatalogs(const std::string& user_id, std::optional<bool> favored, std::optional<bool> blocked);

    static std::unique_ptr<UserCatalog> decodeCatalog(const std::string& text);
    static std::unique_ptr<User> decodeUser(const std::string& text);

private:
    using Cache = std::unordered_set<User, UserHasher, UserEquality>;
    struct Slot;

    TimePoint now() const;
    bool isCurrent(std::uint64_t generation) const { return m_generation.load() == generation; }
    void setStatus(std::atomic<LoadingStatus>& status, std::int64_t widget, LoadingStatus value);
    bool isAllSearched() const;
    bool handleSearch(std::uint64_t generation, std::int64_t page, const WebResponse& response);
    /** The page number back to the last page received, when it still is the failed request's. */
    void rewindPage(std::int64_t failed_page);
    bool handleRandom(std::uint64_t generation, const WebResponse& response);
    void onProfileUpdated();
    void downloadBasicProfiles(CatalogType type);
    bool handleCatalog(std::uint64_t generation, CatalogType type, const WebResponse& response);
    bool handleFullProfile(std::uint64_t generation, const std::string& user_id, User loading,
                           const WebResponse& response);
    /** Drops everything of the signed-in user: catalogs, cache, reload flags, report state. */
    void forgetUser();
    /** The catalog slots in the order of their widgets: searched, random, favourite, blocked. */
    std::vector<std::unique_ptr<UserCatalog>*> catalogs();
    const User* findListed(const std::string& user_id) const;

    std::weak_ptr<CommunityDependency> m_dependency;
    std::weak_ptr<CommunityAccessDelegate> m_access;
    Seam m_seam;
    mutable std::mutex m_mutex;
    std::unique_ptr<UserCatalog> m_searched;
    UserFilter m_filter;
    std::unique_ptr<UserCatalog> m_random;
    std::unique_ptr<UserCatalog> m_favorite;
    std::unique_ptr<UserCatalog> m_blocked;
    std::atomic<LoadingStatus> m_searched_status{LoadingStatus::idle};
    std::atomic<LoadingStatus> m_random_status{LoadingStatus::idle};
    std::atomic<LoadingStatus> m_favorite_status{LoadingStatus::idle};
    std::atomic<LoadingStatus> m_blocked_status{LoadingStatus::idle};
    Cache m_cache;
    std::int64_t m_random_catalog_size = 6;
    std::atomic<std::int32_t> m_reason_validation{0};
    std::string m_reason_text;
    std::atomic<std::int32_t> m_details_validation{0};
    std::string m_details_text;
    bool m_is_favorite_reload = false;
    bool m_is_blocked_reload = false;
    /** Counts sign-in changes: an answer to a request of an earlier user is dropped. */
    std::atomic<std::uint64_t> m_generation{0};
};

}  // namespace VELTRANO
