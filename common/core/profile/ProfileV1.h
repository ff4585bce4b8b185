#pragma once

#include "Avatar.h"
#include "PartParameter.h"
#include "Profile.h"
#include "ProfileParameter.h"
#include "UserStatus.h"

#include <cstdint>
#include <string>
#include <vector>

namespace cereal {
class JSONInputArchive;
}  // namespace cereal

namespace VELTRANO {

/** Whether a room the user creates is posted to the linked network. */
struct AutoTweet {
    struct Key {
        static constexpr const char* roomCreated = "roomCreated";
    };
    bool roomCreated = false;
};

/** The own profile as the web service sends it ("users/me/profile"). */
struct ProfileV1 {
    struct Key {
        static constexpr const char* userId = "userId";
        static constexpr const char* idProvider = "idProvider";
        static constexpr const char* nickname = "nickname";
        static constexpr const char* profileText = "profileText";
        static constexpr const char* publishStatus = "publishStatus";
        static constexpr const char* avatar = "avatar";
        static constexpr const char* socialLinks = "socialLinks";
        static constexpr const char* profileLinked = "profileLinked";
        static constexpr const char* autoTweet = "autoTweet";
        static constexpr const char* favoriteProducts = "favoriteProducts";
        static constexpr const char* favoriteGenres = "favoriteGenres";
        static constexpr const char* favoriteUsers = "favoriteUsers";
        static constexpr const char* blockedUsers = "blockedUsers";
        static constexpr const char* isBeginner = "isBeginner";
        static constexpr const char* lastPlayedPart = "lastPlayedPart";
        static constexpr const char* customPartHistory = "customPartHistory";
        static constexpr const char* languages = "languages";
        static constexpr const char* currentState = "currentState";
        static constexpr const char* updatedAt = "updatedAt";
        static constexpr const char* version = "version";
    };
    std::string userId;
    std::string idProvider;
    std::string nickname;
    std::string profileText;
    std::string publishStatus;
    Avatar avatar;
    SocialLink socialLinks;
    ProfileLink profileLinked;
    AutoTweet autoTweet;
    std::vector<std::string> favoriteProducts;
    std::vector<std::string> favoriteGenres;
    std::vector<std::string> favoriteUsers;
    std::vector<std::string> blockedUsers;
    bool isBeginner = false;
    PartParameter lastPlayedPart;
    std::vector<std::string> customPartHistory;
    std::vector<std::string> languages;
    UserStatus currentState;
    std::int64_t updatedAt = 0;
    std::int64_t version = 0;

    /**
     * Reads every member but "customPartHistory" in declaration order as one group: the first missing or
     * mistyped one ends it (a text list keeps its length, empty from the bad element on) and answers false
     * with the rest at their defaults. Then "customPartHistory" on its own, and true. Never throws.
     */
    bool serialize(cereal::JSONInputArchive& archive);
    void load(cereal::JSONInputArchive& archive) { serialize(archive); }

    /** The application's form of the profile. */
    Profile profileV2() const;
};

}  // namespace VELTRANO
