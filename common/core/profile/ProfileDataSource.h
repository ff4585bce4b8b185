#pragma once

#include "Avatar.h"
#include "PartParameter.h"
#include "Profile.h"
#include "UserProperty.h"

#include <LoadingStatus.h>
#include <SessionHistory.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace VELTRANO {

/**
 * The own profile's read side, with its catalogs, dictionaries and session history. Any thread: the
 * profile manager answers from copies taken under its lock. Every operation has an answer for a source
 * that holds nothing (nothing, empty, false, the default profile), so a stand-in names only what it holds.
 */
class ProfileDataSource {
public:
    virtual ~ProfileDataSource() = default;

    /** The catalogs' JSON for the pages. */
    virtual std::string getAvatarCatalog() const { return {}; }
    virtual std::string getSpecialAvatarCatalog() const { return {}; }
    /** The keys of the dictionaries' items, in item order. */
    virtual std::vector<std::string> getAvailableParts() const { return {}; }
    virtual std::vector<std::string> getAvailableGenres() const { return {}; }
    virtual std::vector<std::string> getAvailableProducts() const { return {}; }
    /** The dictionaries' JSON for the pages. */
    virtual std::string getPartDictionary() const { return {}; }
    virtual std::string getGenreDictionary() const { return {}; }
    virtual std::string getProductDictionary() const { return {}; }

    /** Whether a profile download is under way. */
    virtual LoadingStatus getProfileStatus() const { return LoadingStatus::idle; }
    /** A copy of the whole profile (the default, version -1, before one arrived). */
    virtual Profile getProfile() const { return Profile(); }
    /** The signed-in member's user id; empty while none is signed in. */
    virtual std::string getUserId() const { return {}; }
    virtual std::optional<ProfileVisibility> getVisibility() const { return std::nullopt; }
    virtual std::optional<Avatar> getAvatar() const { return std::nullopt; }
    /** The avatar's JSON when the profile has one. */
    virtual std::optional<std::string> getAvatarJson() const { return std::nullopt; }
    virtual std::optional<std::string> getNickname() const { return std::nullopt; }
    virtual std::optional<std::string> getIntroduction() const { return std::nullopt; }
    virtual std::optional<bool> isBeginner() const { return std::nullopt; }
    virtual std::optional<std::vector<std::string>> getFavoriteGenres() const { return std::nullopt; }
    virtual std::optional<std::vector<std::string>> getFavoriteProducts() const { return std::nullopt; }
    virtual std::optional<std::vector<std::string>> getFavoriteUsers() const { return std::nullopt; }
    virtual std::optional<std::vector<std::string>> getBlockedUsers() const { return std::nullopt; }
    /** Nothing without a linked account; else whether it is of type "twitter". */
    virtual std::optional<bool> isLinkedTwitter() const { return std::nullopt; }
    /** The linked account's flags; nothing without a linked account. */
    virtual std::optional<bool> isLinkedNickname() const { return std::nullopt; }
    virtual std::optional<bool> isLinkedAvatar() const { return std::nullopt; }
    virtual std::optional<bool> isEnabledAutoTweet() const { return std::nullopt; }
    /** The social links' names and address; nothing without social links. */
    virtual std::optional<std::string> getTwitterName() const { return std::nullopt; }
    virtual std::optional<std::string> getInstagramName() const { return std::nullopt; }
    virtual std::optional<std::string> getFacebookUri() const { return std::nullopt; }
    virtual std::optional<PartParameter> getPartParameter() const { return std::nullopt; }
    /** The last played part and own part name; "" when there is none. */
    virtual std::string getPart() const { return {}; }
    virtual std::string getCustomPart() const { return {}; }
    /** The presence's JSON when the profile has one. */
    virtual std::optional<std::string> getCurrentStatusJsonString() const { return std::nullopt; }
    /** The users met, one record per room and local day; none before the first activities arrived. */
    virtual std::shared_ptr<const SessionHistory> getSessionHistory() const { return nullptr; }
    virtual std::optional<std::string> getSessionHistoryJsonString() const { return std::nullopt; }
    /** Whether the id is listed exactly (case counts); false while the list is absent. */
    virtual bool isFavorite(const std::string& /*user_id*/) const { return false; }
    virtual bool isBlocked(const std::string& /*user_id*/) const { return false; }

protected:
    ProfileDataSource() = default;
    ProfileDataSource(const ProfileDataSource&) = default;
    ProfileDataSource& operator=(const ProfileDataSource&) = default;
    ProfileDataSource(ProfileDataSource&&) = default;
    ProfileDataSource& operator=(ProfileDataSource&&) = default;
};

}  // namespace VELTRANO
