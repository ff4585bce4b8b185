#pragma once

#include "User.h"

#include <Avatar.h>
#include <PartParameter.h>
#include <ProfileParameter.h>
#include <UserStatus.h>

#include <optional>
#include <string>
#include <vector>

namespace cereal {
class JSONInputArchive;
}  // namespace cereal

namespace VELTRANO {

/** Another user as the web service sends them, in a list or as a full profile. */
struct UserV1 {
    struct Key {
        static constexpr const char* userId = "userId";
        static constexpr const char* idProvider = "idProvider";
        static constexpr const char* nickname = "nickname";
        static constexpr const char* profileText = "profileText";
        static constexpr const char* publishStatus = "publishStatus";
        static constexpr const char* isBeginner = "isBeginner";
        static constexpr const char* avatar = "avatar";
        static constexpr const char* socialLinks = "socialLinks";
        static constexpr const char* favoriteProducts = "favoriteProducts";
        static constexpr const char* favoriteGenres = "favoriteGenres";
        static constexpr const char* isBlockedByMe = "isBlockedByMe";
        static constexpr const char* isFavoredByMe = "isFavoredByMe";
        static constexpr const char* currentState = "currentState";
        static constexpr const char* lastPlayedPart = "lastPlayedPart";
        static constexpr const char* profileLink = "profileLinked";
    };
    std::string userId;
    std::string idProvider;
    std::string nickname;
    std::string profileText;
    std::string publishStatus;
    bool isBeginner = false;
    Avatar avatar;
    SocialLink socialLinks;
    std::vector<std::string> favoriteProducts;
    std::vector<std::string> favoriteGenres;
    bool isBlockedByMe = false;
    bool isFavoredByMe = false;
    UserStatus currentState;
    PartParameter lastPlayedPart;
    std::optional<ProfileLink> profileLinked;

    /**
     * "userId", "nickname", "profileText", "publishStatus", "isBeginner", "avatar", "socialLinks",
     * "currentState" as one group (false at the first missing one, keeping what was read); then, each
     * at its defaults when unreadable: "idProvider", the two favourite lists together, the two flags
     * together, "lastPlayedPart", "profileLinked". True when the group was whole.
     */
    bool load(cereal::JSONInputArchive& archive);

    /** The application's form: exists, updatedAt 0, version -1, fetched now. */
    User userV2() const;
};

}  // namespace VELTRANO
