#pragma once

#include "Avatar.h"

#include <KeyedEnum.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace cereal {
class JSONOutputArchive;
}  // namespace cereal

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
    static std::string key(ProfileVisibility visibility) { return Vocabulary::text(kKeys, visibility); }
    static std::optional<ProfileVisibility> value(const std::string& text) {
        return Vocabulary::value(kKeys, text);
    }

private:
    using Vocabulary = KeyedEnum<ProfileVisibility, 2>;
    static constexpr Vocabulary::Texts kKeys = {"hidden", "open"};
};

/** The member's accounts on social networks, each optional. */
struct SocialLink {
    std::optional<std::string> twitter;
    std::optional<std::string> facebook;
    std::optional<std::string> instagram;

    /** "twitter", "facebook", "instagram", each when present. */
    void save(cereal::JSONOutputArchive& archive) const;
};

/** A social-network profile linked to the member's: its kind and whether its nickname and image show. */
struct ProfileLink {
    std::optional<std::string> type;
    /** JSON "linkNickname". */
    std::optional<bool> isLinkedNickname;
    /** JSON "linkImage". */
    std::optional<bool> isLinkedAvatar;

    void save(cereal::JSONOutputArchive& archive) const;
};

/** The editable fields of a profile; only present ones are sent or written. */
struct ProfileParameter {
    std::optional<std::string> nickname;
    std::optional<std::string> introduction;
    std::optional<ProfileVisibility> visibility;
    std::optional<Avatar> avatar;
    std::optional<bool> isBeginner;
    std::optional<bool> isEnabledAutoTweet;
    std::optional<SocialLink> socialLinks;
    std::optional<std::vector<std::string>> favoriteProducts;
    std::optional<std::vector<std::string>> favoriteGenres;
    std::optional<ProfileLink> profileLinked;

    /** The pages' form: each present field in member order ("visibility" only when its key is not empty). */
    void save(cereal::JSONOutputArchive& archive) const;
};

}  // namespace VELTRANO
