#include "Avatar.h"
#include "PartParameter.h"
#include "ProfileParameter.h"
#include "RecordJson.h"
#include "UserProperty.h"
#include "UserStatus.h"

#include <CountryUtility.h>
#include <JsonSerializer.h>

namespace VELTRANO {

using record_json::readOptional;
using record_json::readOptionalTexts;
using record_json::writeIf;
using record_json::writeKeyIf;
using record_json::writeObjectIf;

void AvatarPreset::save(cereal::JSONOutputArchive& archive) const {
    archive(cereal::make_nvp(Key::shapeKey, shapeKey), cereal::make_nvp(Key::colorCode, colorCode));
}

void AvatarPreset::load(cereal::JSONInputArchive& archive) {
    if (lenient::read(archive, Key::shapeKey, shapeKey)) {
        lenient::read(archive, Key::colorCode, colorCode);
    }
}

void SpecialAvatar::save(cereal::JSONOutputArchive& archive) const {
    archive(cereal::make_nvp(Key::name, name));
    if (type == SpecialAvatarType::unknown) {
        return;
    }
    if (const std::string type_key = SpecialAvatarTypeUtility::key(type); !type_key.empty()) {
        archive(cereal::make_nvp(Key::type, type_key));
    }
    if (type == SpecialAvatarType::key && key) {
        archive(cereal::make_nvp(Key::key, *key));
    }
}

void SpecialAvatar::load(cereal::JSONInputArchive& archive) {
    std::string type_text;
    if (!lenient::read(archive, Key::type, type_text)) {
        return;
    }
    type = SpecialAvatarTypeUtility::value(type_text).value_or(SpecialAvatarType::unknown);
    if (!lenient::read(archive, Key::name, name)) {
        return;
    }
    if (type == SpecialAvatarType::key) {
        readOptional(archive, Key::key, key);
    }
}

std::string Avatar::logKey() const {
    if (special) {
        return special->type == SpecialAvatarType::key ? special->key.value_or(std::string()) : std::string();
    }
    if (type == AvatarType::url) {
        return "url";
    }
    if (type == AvatarType::preset && preset) {
        return preset->shapeKey + "_" + preset->colorCode;
    }
    return std::string();
}

void Avatar::save(cereal::JSONOutputArchive& archive) const {
    writeKeyIf<AvatarTypeUtility>(archive, Key::type, type);
    writeObjectIf(archive, Key::preset, preset);
    writeObjectIf(archive, Key::special, special);
    writeIf(archive, Key::url, url);
}

void Avatar::load(cereal::JSONInputArchive& archive) {
    if (std::string type_text; lenient::read(archive, Key::type, type_text)) {
        type = AvatarTypeUtility::value(type_text).value_or(AvatarType::preset);
    } else {
        type.reset();
    }
    record_json::readPresent(archive, Key::preset, preset);
    record_json::readPresent(archive, Key::special, special);
    readOptional(archive, Key::url, url);
}

std::string Avatar::jsonString() const {
    return JsonSerializer::serialize(*this);
}

void PartParameter::save(cereal::JSONOutputArchive& archive) const {
    writeIf(archive, Key::part, part);
    writeIf(archive, Key::customPart, customPart);
}

void PartParameter::load(cereal::JSONInputArchive& archive) {
    readOptional(archive, Key::part, part);
    readOptional(archive, Key::customPart, customPart);
}

std::string PartParameter::jsonString() const {
    return JsonSerializer::serialize(*this);
}

void SocialLink::save(cereal::JSONOutputArchive& archive) const {
    writeIf(archive, Key::twitter, twitter);
    writeIf(archive, Key::facebook, facebook);
    writeIf(archive, Key::instagram, instagram);
}

bool SocialLink::load(cereal::JSONInputArchive& archive) {
    readOptional(archive, Key::twitter, twitter);
    readOptional(archive, Key::facebook, facebook);
    readOptional(archive, Key::instagram, instagram);
    return true;
}

void ProfileLink::save(cereal::JSONOutputArchive& archive) const {
    writeIf(archive, Key::type, type);
    writeIf(archive, Key::isLinkedNickname, isLinkedNickname);
    writeIf(archive, Key::isLinkedAvatar, isLinkedAvatar);
}

void ProfileLink::load(cereal::JSONInputArchive& archive) {
    readOptional(archive, Key::type, type);
    readOptional(archive, Key::isLinkedNickname, isLinkedNickname);
    readOptional(archive, Key::isLinkedAvatar, isLinkedAvatar);
    readOptional(archive, Key::accountName, accountName);
}

void ProfileParameter::save(cereal::JSONOutputArchive& archive) const {
    writeIf(archive, Key::nickname, nickname);
    writeIf(archive, Key::introduction, introduction);
    writeKeyIf<ProfileVisibilityUtility>(archive, Key::visibility, visibility);
    writeObjectIf(archive, Key::avatar, avatar);
    writeIf(archive, Key::isBeginner, isBeginner);
    writeIf(archive, Key::isEnabledAutoTweet, isEnabledAutoTweet);
    writeObjectIf(archive, Key::socialLinks, socialLinks);
    writeIf(archive, Key::favoriteProducts, favoriteProducts);
    writeIf(archive, Key::favoriteGenres, favoriteGenres);
    writeObjectIf(archive, Key::profileLink, profileLink);
}

bool ProfileParameter::load(cereal::JSONInputArchive& archive) {
    readOptional(archive, Key::nickname, nickname);
    readOptional(archive, Key::introduction, introduction);
    if (std::string text; lenient::read(archive, Key::visibility, text)) {
        visibility = ProfileVisibilityUtility::value(text);
    } else {
        visibility.reset();
    }
    readOptional(archive, Key::isBeginner, isBeginner);
    readOptional(archive, Key::isEnabledAutoTweet, isEnabledAutoTweet);
    record_json::readPresent(archive, Key::avatar, avatar);
    record_json::readPresent(archive, Key::socialLinks, socialLinks);
    readOptionalTexts(archive, Key::favoriteProducts, favoriteProducts);
    readOptionalTexts(archive, Key::favoriteGenres, favoriteGenres);
    record_json::readPresent(archive, Key::profileLink, profileLink);
    return true;
}

void RoomActivityStatus::save(cereal::JSONOutputArchive& archive) const {
    writeIf(archive, Key::id, id);
    writeIf(archive, Key::name, name);
    writeIf(archive, Key::enterUnixTime, enterUnixTime);
    writeIf(archive, Key::isLocked, isLocked);
    writeIf(archive, Key::ownerUserId, ownerUserId);
}

void RoomActivityStatus::load(cereal::JSONInputArchive& archive) {
    readOptional(archive, Key::id, id);
    readOptional(archive, Key::name, name);
    readOptional(archive, Key::enterUnixTime, enterUnixTime);
    readOptional(archive, Key::isLocked, isLocked);
    readOptional(archive, Key::ownerUserId, ownerUserId);
}

void UserStatus::save(cereal::JSONOutputArchive& archive) const {
    archive(cereal::make_nvp(Key::state, UserStateUtility::key(state)));
    writeKeyIf<UserSubStateUtility>(archive, Key::subState, subState);
    writeObjectIf(archive, Key::roomActivityStatus, roomActivityStatus);
    writeIf(archive, Key::stateChangedTimestamp, stateChangedTimestamp);
}

void UserStatus::load(cereal::JSONInputArchive& archive) {
    *this = UserStatus();
    std::string state_text;
    if (!lenient::read(archive, Key::state, state_text)) {
        return;
    }
    const std::optional<UserState> read_state = UserStateUtility::value(state_text);
    if (!read_state) {
        return;
    }
    state = *read_state;
    if (std::string text; lenient::read(archive, Key::subState, text)) {
        subState = UserSubStateUtility::value(text);
    }
    record_json::readPresent(archive, Key::cloudRoomActivityStatus, roomActivityStatus);
    readOptional(archive, Key::cloudStateChangedTimestamp, stateChangedTimestamp);
}

std::string UserStatus::jsonString() const {
    return JsonSerializer::serialize(*this);
}

std::optional<Country> UserProperty::getCountry() const {
    return CountryUtility::valueFromIdentityProviderCode(idProvider);
}

void UserProperty::save(cereal::JSONOutputArchive& archive) const {
    archive(cereal::make_nvp(Key::userId, userId), cereal::make_nvp(Key::idProvider, idProvider));
    record_json::writeObject(archive, Key::parameter, parameter);
    archive(cereal::make_nvp(Key::updatedAt, updatedAt), cereal::make_nvp(Key::version, version));
    writeObjectIf(archive, Key::lastPlayedPart, lastPlayedPart);
    writeIf(archive, Key::customPartHistory, customPartHistory);
    writeObjectIf(archive, Key::status, status);
    writeIf(archive, Key::isFavoredByMe, isFavoredByMe);
    writeIf(archive, Key::isBlockedByMe, isBlockedByMe);
    writeIf(archive, Key::favoriteUsers, favoriteUsers);
    writeIf(archive, Key::blockedUsers, blockedUsers);
}

}  // namespace VELTRANO
