#pragma once

#include "Avatar.h"

#include <KeyedEnumUtility.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace cereal {
class JSONInputArchive;
class JSONOutputArchive;
}  // namespace cereal

namespace VELTRANO {

/** Who sees a profile. */
enum class ProfileVisibility : std::int32_t {
    hidden = 0,
    open = 1,
};
VELTRANO_KEYED_ENUM_ITERATION(ProfileVisibility, 2)
inline constexpr KeyedEnum<ProfileVisibility, 2>::Texts kProfileVisibilityKeys = {"hidden", "open"};
/** The texts "hidden", "open". Any thread. */
using ProfileVisibilityUtility = KeyedEnumUtility<ProfileVisibility, 2, kProfileVisibilityKeys>;

/** The member's accounts on social networks, each optional. One key set in every direction. */
struct SocialLink {
    struct Key {
        static constexpr const char* twitter = "twitter";
        static constexpr const char* facebook = "facebook";
        static constexpr const char* instagram = "instagram";
    };
    std::optional<std::string> twitter;
    /** The address of the profile page there. */
    std::optional<std::string> facebook;
    std::optional<std::string> instagram;

    /** "twitter", "facebook", "instagram", each when present. */
    void save(cereal::JSONOutputArchive& archive) const;
    /** Each member on its own; a missing or mistyped one is absent. Always true. */
    bool load(cereal::JSONInputArchive& archive);
};

/** The social-network account linked to the profile: its kind and whether its nickname and image show. */
struct ProfileLink {
    struct Key {
        static constexpr const char* type = "type";
        static constexpr const char* isLinkedNickname = "linkNickname";
        static constexpr const char* isLinkedAvatar = "linkImage";
        static constexpr const char* accountName = "accountName";
    };
    std::optional<std::string> type;
    std::optional<bool> isLinkedNickname;
    std::optional<bool> isLinkedAvatar;
    /** Read, never written: the account name belongs to the other network. */
    std::optional<std::string> accountName;

    /** "type", "linkNickname", "linkImage", each when present. */
    void save(cereal::JSONOutputArchive& archive) const;
    void load(cereal::JSONInputArchive& archive);
};

/** The editable fields of a profile; only present ones are sent or written. */
struct ProfileParameter {
    struct Key {
        static constexpr const char* nickname = "nickname";
        static constexpr const char* introduction = "introduction";
        static constexpr const char* visibility = "visibility";
        static constexpr const char* isBeginner = "isBeginner";
        static constexpr const char* isEnabledAutoTweet = "isEnabledAutoTweet";
        static constexpr const char* avatar = "avatar";
        static constexpr const char* socialLinks = "socialLinks";
        static constexpr const char* favoriteProducts = "favoriteProducts";
        static constexpr const char* favoriteGenres = "favoriteGenres";
        static constexpr const char* profileLink = "profileLinked";
    };
    std::optional<std::string> nickname;
    std::optional<std::string> introduction;
    std::optional<ProfileVisibility> visibility;
    std::optional<bool> isBeginner;
    std::optional<bool> isEnabledAutoTweet;
    std::optional<Avatar> avatar;
    std::optional<SocialLink> socialLinks;
    std::optional<std::vector<std::string>> favoriteProducts;
    std::optional<std::vector<std::string>> favoriteGenres;
    std::optional<ProfileLink> profileLink;

    /**
     * The pages' form, each present field: nickname, introduction, visibility (when its text is not
     * empty), avatar, isBeginner, isEnabledAutoTweet, socialLinks, favoriteProducts, favoriteGenres,
     * profileLinked.
     */
    void save(cereal::JSONOutputArchive& archive) const;
    /**
     * Each field on its own: a missing or mistyped member leaves it absent; a list with any element that
     * is not a text stays absent as a whole; nested objects are present with what they hold. Always true.
     */
    bool load(cereal::JSONInputArchive& archive);
};

}  // namespace VELTRANO
