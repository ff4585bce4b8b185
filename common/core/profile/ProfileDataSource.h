#pragma once

#include "Avatar.h"

#include <optional>
#include <string>

namespace VELTRANO {

/** The played part of a profile; "custom" as part means the custom part names it. */
struct PartParameter {
    std::optional<std::string> part;
    std::optional<std::string> customPart;
};

/** A profile's social-network linkage: whether its nickname and avatar show there and here. */
struct SocialNetworkLinkage {
    bool isNicknameLinked = false;
    bool isNicknameShown = false;
    bool isAvatarLinked = false;
    bool isAvatarShown = false;
};

/** One user's profile as the engine reads it. */
struct UserProperty {
    std::optional<std::string> nickname;
    std::optional<SocialNetworkLinkage> linkage;
};

/** The own profile's read side. Any thread: the profile manager reads under its lock. */
class ProfileDataSource {
public:
    virtual ~ProfileDataSource() = default;

    /** The own profile; empty before one is loaded. */
    virtual std::optional<UserProperty> getProfile() const = 0;
    /** The own profile's avatar; empty when it has none. */
    virtual std::optional<Avatar> getAvatar() const = 0;
    /** The own profile's part; empty when it has none. */
    virtual std::optional<PartParameter> getPartParameter() const = 0;
    /** The signed-in member's user id; empty while none is signed in. */
    virtual std::string getUserId() const { return {}; }

protected:
    ProfileDataSource() = default;
    ProfileDataSource(const ProfileDataSource&) = default;
    ProfileDataSource& operator=(const ProfileDataSource&) = default;
    ProfileDataSource(ProfileDataSource&&) = default;
    ProfileDataSource& operator=(ProfileDataSource&&) = default;
};

}  // namespace VELTRANO
