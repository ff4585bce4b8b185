#pragma once

#include "Avatar.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace VELTRANO {

/** Who sees a profile. */
enum class ProfileVisibility : std::int32_t {
    hidden = 0,
    open = 1,
};

/** The service's key texts of `ProfileVisibility`. Any thread. */
class ProfileVisibilityUtility final {
public:
    ProfileVisibilityUtility() = delete;
    /** "hidden", "open"; "" for a value outside the vocabulary. */
    static std::string key(ProfileVisibility visibility) {
        switch (visibility) {
            case ProfileVisibility::hidden:
                return "hidden";
            case ProfileVisibility::open:
                return "open";
        }
        return std::string();
    }
};

/** The member's accounts on social networks, each optional. */
struct SocialLink {
    std::optional<std::string> twitter;
    std::optional<std::string> facebook;
    std::optional<std::string> instagram;
};

/** A social-network profile linked to the member's: its kind and whether its nickname and image show. */
struct ProfileLink {
    std::optional<std::string> type;
    std::optional<bool> linkNickname;
    std::optional<bool> linkImage;
};

/** The editable fields of the own profile handed to the profile upload; only present ones are sent. */
struct ProfileParameter {
    std::optional<std::string> nickname;
    std::optional<std::string> introduction;
    std::optional<ProfileVisibility> visibility;
    std::optional<bool> isBeginner;
    std::optional<bool> isEnabledAutoTweet;
    std::optional<Avatar> avatar;
    std::optional<SocialLink> socialLinks;
    std::optional<std::vector<std::string>> favoriteProducts;
    std::optional<std::vector<std::string>> favoriteGenres;
    std::optional<ProfileLink> profileLinked;
};

}  // namespace VELTRANO
