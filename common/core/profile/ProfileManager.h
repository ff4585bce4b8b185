#pragma once

#include "AvatarCatalog.h"
#include "IProfile.h"
#include "Profile.h"
#include "ProfileManagerDependency.h"

#include <BroadcastProvider.h>
#include <Dictionary.h>
#include <ProfileAccessDelegate.h>
#include <WidgetBroadcastProvider.h>
#include <WidgetManager.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace VELTRANO {

/**
 * The signed-in user's own profile, the avatar catalogs, the genre, product and part dictionaries and
 * the session history of users met. Downloads them through the access delegate, keeps the profile by
 * version and announces changes as widgets of the profile panel (18) and bus key 8.
 *
 * Threads: operations and getters from any thread; download answers run on the web client's worker. One
 * non-recursive mutex guards the held data; widget broadcasts and bus posts happen after it is released.
 */
class ProfileManager final : public std::enable_shared_from_this<ProfileManager>,
                             public IProfile,
                             public BroadcastProvider,
                             public WidgetBroadcastProvider {
public:
    static constexpr std::int32_t kPanel = 18;
    struct Widget {
        static constexpr std::int64_t avatarCatalog = 1;
        static constexpr std::int64_t specialAvatarCatalog = 2;
        static constexpr std::int64_t partDictionary = 3;
        static constexpr std::int64_t genreDictionary = 4;
        static constexpr std::int64_t productDictionary = 5;
        static constexpr std::int64_t profileStatus = 6;
        static constexpr std::int64_t userId = 8;
        static constexpr std::int64_t favoriteGenres = 13;
        static constexpr std::int64_t favoriteProducts = 14;
        static constexpr std::int64_t sessionHistory = 24;
    };
    /** The widgets announced, in this order, when the profile was replaced. */
    static constexpr std::int64_t kProfileWidgets[] = {9,  15, 10, 11, 12, 20, 21, 22,
                                                       16, 17, 18, 19, 25, 26, 23};

    /** The dependency and the access delegate are held weakly. */
    ProfileManager(const std::shared_ptr<ProfileManagerDependency>& dependency,
                   const std::shared_ptr<ProfileAccessDelegate>& access,
                   const std::shared_ptr<WidgetManager>& widgets);
    ~ProfileManager() override = default;
    ProfileManager(const ProfileManager&) = delete;
    ProfileManager& operator=(const ProfileManager&) = delete;
    ProfileManager(ProfileManager&&) = delete;
    ProfileManager& operator=(ProfileManager&&) = delete;

    /** Subscribes keys 6, 7, 10, 11, 9 (download the profile) and 26 (download the activities). */
    void initialize() override;
    void finalize() override;

    // ProfileDataSource
    std::string getAvatarCatalog() const override;
    std::string getSpecialAvatarCatalog() const override;
    std::vector<std::string> getAvailableParts() const override;
    std::vector<std::string> getAvailableGenres() const override;
    std::vector<std::string> getAvailableProducts() const override;
    std::string getPartDictionary() const override;
    std::string getGenreDictionary() const override;
    std::string getProductDictionary() const override;
    LoadingStatus getProfileStatus() const override;
    Profile getProfile() const override;
    std::string getUserId() const override;
    std::optional<ProfileVisibility> getVisibility() const override;
    std::optional<Avatar> getAvatar() const override;
    std::optional<std::string> getAvatarJson() const override;
    std::optional<std::string> getNickname() const override;
    std::optional<std::string> getIntroduction() const override;
    std::optional<bool> isBeginner() const override;
    std::optional<std::vector<std::string>> getFavoriteGenres() const override;
    std::optional<std::vector<std::string>> getFavoriteProducts() const override;
    std::optional<std::vector<std::string>> getFavoriteUsers() const override;
    std::optional<std::vector<std::string>> getBlockedUsers() const override;
    std::optional<bool> isLinkedTwitter() const override;
    std::optional<bool> isLinkedNickname() const override;
    std::optional<bool> isLinkedAvatar() const override;
    std::optional<bool> isEnabledAutoTweet() const override;
    std::optional<std::string> getTwitterName() const override;
    std::optional<std::string> getInstagramName() const override;
    std::optional<std::string> getFacebookUri() const override;
    std::optional<PartParameter> getPartParameter() const override;
    std::string getPart() const override;
    std::string getCustomPart() const override;
    std::optional<std::string> getCurrentStatusJsonString() const override;
    std::shared_ptr<const SessionHistory> getSessionHistory() const override;
    std::optional<std::string> getSessionHistoryJsonString() const override;
    bool isFavorite(const std::string& user_id) const override;
    bool isBlocked(const std::string& user_id) const override;

    // ProfileDelegate
    /**
     * Sets the held profile's user id and announces widget 8. Another id than the held one first drops
     * the previous user's profile (back to the default, version -1) and session history.
     */
    void setUserId(const std::string& user_id) override;
    bool downloadAvatarCatalog() override;
    bool downloadSpecialAvatarCatalog() override;
    bool downloadGenreDictionary() override;
    bool downloadProductDictionary() override;
    bool downloadPartDictionary() override;
    /** Status loading (widget 6) and the request; a request the web client refused puts the status back
     *  to idle at once and answers false, as does a missing access delegate (status unchanged). */
    bool downloadProfile() override;
    bool downloadPart() override;
    bool downloadActivities() override;

private:
    template <typename Value, typename Read>
    Value read(Read&& reader) const {
        std::lock_guard<std::mutex> lock(m_mutex);
        return reader(m_profile);
    }
    void setStatus(LoadingStatus status);
    bool handleProfile(const WebResponse& response);
    bool decodeProfile(const std::string& body);
    void setProfile(Profile profile);
    /** Reads `body` into the held record (under the mutex, nothing half replaced), then announces it. */
    template <typename Record>
    bool decodeInto(const std::string& body, Record ProfileManager::*member, std::int64_t widget);
    template <typename Record>
    bool requestList(bool (ProfileAccessDelegate::*request)(WebResultCallback),
                     Record ProfileManager::*member, std::int64_t widget,
                     void (ProfileManager::*after)() = nullptr);
    /** Keeps the favourites the dictionary still offers; caller holds nothing. */
    void sanitizeFavorites(Dictionary ProfileManager::*dictionary,
                           std::optional<std::vector<std::string>> ProfileParameter::*favorites,
                           std::int64_t widget);
    void sanitizeFavoriteGenres();
    void sanitizeFavoriteProducts();
    bool handleActivities(const WebResponse& response);

    std::weak_ptr<ProfileManagerDependency> m_dependency;
    std::weak_ptr<ProfileAccessDelegate> m_access;
    mutable std::mutex m_mutex;
    Profile m_profile;
    std::shared_ptr<const SessionHistory> m_session_history;
    std::atomic<LoadingStatus> m_status{LoadingStatus::idle};
    AvatarCatalog m_avatar_catalog;
    SpecialAvatarCatalog m_special_avatar_catalog;
    Dictionary m_part_dictionary{"parts"};
    Dictionary m_genre_dictionary{"genres"};
    Dictionary m_product_dictionary{"products"};
};

}  // namespace VELTRANO
