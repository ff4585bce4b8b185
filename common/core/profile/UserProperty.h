#pragma once

#include "PartParameter.h"
#include "ProfileParameter.h"
#include "UserStatus.h"

#include <Country.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace cereal {
class JSONOutputArchive;
}  // namespace cereal

namespace VELTRANO {

/** A profile's social-network linkage as the engine reads it: whether its nickname and avatar show there
 *  and here. Not part of the record's JSON. */
struct SocialNetworkLinkage {
    bool isNicknameLinked = false;
    bool isNicknameShown = false;
    bool isAvatarLinked = false;
    bool isAvatarShown = false;
};

/** One user as the service knows them. */
struct UserProperty {
    std::string userId;
    std::string idProvider;
    ProfileParameter parameter;
    std::optional<PartParameter> lastPlayedPart;
    std::optional<std::vector<std::string>> customPartHistory;
    std::optional<UserStatus> status;
    std::optional<bool> isFavoredByMe;
    std::optional<bool> isBlockedByMe;
    std::optional<std::vector<std::string>> favoriteUsers;
    std::optional<std::vector<std::string>> blockedUsers;
    std::int64_t updatedAt = 0;
    std::int64_t version = 0;
    std::optional<SocialNetworkLinkage> linkage;

    /** The country of the identity provider: "hvid-jp" JP, "hvid-kr" KR, any other none. */
    std::optional<Country> getCountry() const;

    /**
     * "userId", "idProvider", "parameter", "updatedAt", "version"; then, when present, "lastPlayedPart",
     * "customPartHistory", "status", "isFavoredByMe", "isBlockedByMe", "favoriteUsers", "blockedUsers".
     */
    void save(cereal::JSONOutputArchive& archive) const;
};

}  // namespace VELTRANO
