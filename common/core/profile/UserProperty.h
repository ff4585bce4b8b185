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

/** One user as the service knows them. */
struct UserProperty {
    struct Key {
        static constexpr const char* userId = "userId";
        static constexpr const char* idProvider = "idProvider";
        static constexpr const char* parameter = "parameter";
        static constexpr const char* lastPlayedPart = "lastPlayedPart";
        static constexpr const char* customPartHistory = "customPartHistory";
        static constexpr const char* status = "status";
        static constexpr const char* isFavoredByMe = "isFavoredByMe";
        static constexpr const char* isBlockedByMe = "isBlockedByMe";
        static constexpr const char* favoriteUsers = "favoriteUsers";
        static constexpr const char* blockedUsers = "blockedUsers";
        static constexpr const char* updatedAt = "updatedAt";
        static constexpr const char* version = "version";
    };
    std::string userId;
    /** The identity provider's code: "hvid-jp" or "hvid-kr". */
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

    /** The country of the identity provider: "hvid-jp" JP, "hvid-kr" KR, any other none. */
    std::optional<Country> getCountry() const;

    /**
     * "userId", "idProvider", "parameter", "updatedAt", "version"; then, when present, "lastPlayedPart",
     * "customPartHistory", "status", "isFavoredByMe", "isBlockedByMe", "favoriteUsers", "blockedUsers".
     */
    void save(cereal::JSONOutputArchive& archive) const;
};

}  // namespace VELTRANO
