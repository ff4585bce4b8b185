#include "Avatar.h"
#include "PartParameter.h"
#include "ProfileParameter.h"
#include "RecordJson.h"
#include "UserProperty.h"
#include "UserStatus.h"

#include <CountryUtility.h>
#include <JsonSerializer.h>

namespace VELTRANO {

using record_json::writeIf;
using record_json::writeKeyIf;
using record_json::writeObjectIf;

void AvatarPreset::save(cereal::JSONOutputArchive& archive) const {
    archive(cereal::make_nvp("shapeKey", shapeKey), cereal::make_nvp("colorCode", colorCode));
}

bool AvatarPreset::load(cereal::JSONInputArchive& archive) {
    std::string shape;
    std::string color;
    if (!lenient::read(archive, "shapeKey", shape) || !lenient::read(archive, "colorCode", color)) {
        return false;
    }
    shapeKey = std::move(shape);
    colorCode = std::move(color);
    return true;
}

void SpecialAvatar::save(cereal::JSONOutputArchive& archive) const {
    archive(cereal::make_nvp("name", name));
    if (type == SpecialAvatarType::unknown) {
        return;
    }
    if (const std::string type_key = SpecialAvatarTypeUtility::key(type); !type_key.empty()) {
        archive(cereal::make_nvp("type", type_key));
    }
    if (type == SpecialAvatarType::key && key) {
        archive(cereal::make_nvp("key", *key));
    }
}

bool SpecialAvatar::load(cereal::JSONInputArchive& archive) {
    std::string type_text;
    lenient::read(archive, "type", type_text);
    type = SpecialAvatarTypeUtility::value(type_text).value_or(SpecialAvatarType::unknown);
    record_json::readOptional(archive, "key", key);
    return lenient::read(archive, "name", name);
}

void Avatar::save(cereal::JSONOutputArchive& archive) const {
    writeKeyIf<AvatarTypeUtility>(archive, "type", type);
    writeObjectIf(archive, "preset", preset);
    writeObjectIf(archive, "special", special);
    writeIf(archive, "url", url);
}

void Avatar::load(cereal::JSONInputArchive& archive) {
    if (std::string type_text; lenient::read(archive, "type", type_text)) {
        type = AvatarTypeUtility::value(type_text).value_or(AvatarType::preset);
    }
    if (auto read = record_json::readWhole<AvatarPreset>(archive, "preset")) {
        preset = std::move(read);
    }
    special = record_json::readWhole<SpecialAvatar>(archive, "special");
    record_json::readOptional(archive, "url", url);
}

std::string Avatar::jsonString() const {
    return JsonSerializer::serialize(*this);
}

void PartParameter::save(cereal::JSONOutputArchive& archive) const {
    writeIf(archive, "part", part);
    writeIf(archive, "customPart", customPart);
}

void PartParameter::load(cereal::JSONInputArchive& archive) {
    record_json::readOptional(archive, "part", part);
    record_json::readOptional(archive, "customPart", customPart);
}

std::string PartParameter::jsonString() const {
    return JsonSerializer::serialize(*this);
}

void SocialLink::save(cereal::JSONOutputArchive& archive) const {
    writeIf(archive, "twitter", twitter);
    writeIf(archive, "facebook", facebook);
    writeIf(archive, "instagram", instagram);
}

void ProfileLink::save(cereal::JSONOutputArchive& archive) const {
    writeIf(archive, "type", type);
    writeIf(archive, "linkNickname", isLinkedNickname);
    writeIf(archive, "linkImage", isLinkedAvatar);
}

void ProfileParameter::save(cereal::JSONOutputArchive& archive) const {
    writeIf(archive, "nickname", nickname);
    writeIf(archive, "introduction", introduction);
    writeKeyIf<ProfileVisibilityUtility>(archive, "visibility", visibility);
    writeObjectIf(archive, "avatar", avatar);
    writeIf(archive, "isBeginner", isBeginner);
    writeIf(archive, "isEnabledAutoTweet", isEnabledAutoTweet);
    writeObjectIf(archive, "socialLinks", socialLinks);
    writeIf(archive, "favoriteProducts", favoriteProducts);
    writeIf(archive, "favoriteGenres", favoriteGenres);
    writeObjectIf(archive, "profileLinked", profileLinked);
}

void RoomActivityStatus::save(cereal::JSONOutputArchive& archive) const {
    writeIf(archive, "roomId", id);
    writeIf(archive, "name", name);
    writeIf(archive, "enterTime", enterUnixTime);
    writeIf(archive, "needPasswd", isLocked);
    writeIf(archive, "ownerUserId", ownerUserId);
}

void UserStatus::save(cereal::JSONOutputArchive& archive) const {
    archive(cereal::make_nvp("state", UserStateUtility::key(state)));
    writeKeyIf<UserSubStateUtility>(archive, "subState", subState);
    writeObjectIf(archive, "roomActivityStatus", roomActivityStatus);
    writeIf(archive, "stateChangedTimestamp", stateChangedTimestamp);
}

std::optional<Country> UserProperty::getCountry() const {
    return CountryUtility::valueFromIdentityProviderCode(idProvider);
}

void UserProperty::save(cereal::JSONOutputArchive& archive) const {
    archive(cereal::make_nvp("userId", userId), cereal::make_nvp("idProvider", idProvider));
    record_json::writeObject(archive, "parameter", parameter);
    archive(cereal::make_nvp("updatedAt", updatedAt), cereal::make_nvp("version", version));
    writeObjectIf(archive, "lastPlayedPart", lastPlayedPart);
    writeIf(archive, "customPartHistory", customPartHistory);
    writeObjectIf(archive, "status", status);
    writeIf(archive, "isFavoredByMe", isFavoredByMe);
    writeIf(archive, "isBlockedByMe", isBlockedByMe);
    writeIf(archive, "favoriteUsers", favoriteUsers);
    writeIf(archive, "blockedUsers", blockedUsers);
}

}  // namespace VELTRANO
