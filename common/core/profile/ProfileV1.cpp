/*
 * Fills a ProfileV1 from the service's JSON and copies it into the application's Profile.
 * serialize() chains its reads with &&, so the order of the chain decides which members are filled
 * when one fails, and what was read before the failure stays in the object. The helpers for arrays
 * and nested objects close the node they opened before they return. profileV2() converts whatever
 * the object holds, so a caller that needs a complete profile must look at the result of
 * serialize(), which load() drops.
 */
#include "ProfileV1.h"

#include "RecordJson.h"

namespace VELTRANO {

namespace {

using lenient::read;

/** A text array read element by element: the list takes the array's length and stays empty from the first
 *  element that is no text; false then, and when the member is missing or no array. */
bool readTextsKeepingLength(cereal::JSONInputArchive& archive, const char* name,
                            std::vector<std::string>& out) {
    std::size_t size = 0;
    // This early return leaves `out` untouched and skips finishNode(), which belongs to a
    // successful enter() only.
    if (!lenient::enter(archive, name, true, &size)) {
        return false;
    }
    std::vector<std::string> texts(size);
    bool whole = true;
    // For ["a", 5, "b"] the loop ends at index 1, and the list becomes {"a", "", ""} with false as
    // the answer.
    for (std::size_t i = 0; i < size && whole; ++i) {
        whole = read(archive, nullptr, texts[i]);
    }
    // Runs after a bad element too, so the archive is back at the parent object before the next
    // member is read.
    archive.finishNode();
    out = std::move(texts);
    return whole;
}

template <typename Record>
bool readNested(cereal::JSONInputArchive& archive, const char* name, Record& record) {
    return record_json::readObject(archive, name, record);
}

// An "autoTweet" object without a readable "roomCreated" answers false as well, which ends the
// caller's chain. The result is held in `found` so that the node is closed either way.
bool readAutoTweet(cereal::JSONInputArchive& archive, AutoTweet& auto_tweet) {
    if (!lenient::enter(archive, ProfileV1::Key::autoTweet, false)) {
        return false;
    }
    const bool found = read(archive, AutoTweet::Key::roomCreated, auto_tweet.roomCreated);
    archive.finishNode();
    return found;
}

}  // namespace

bool ProfileV1::serialize(cereal::JSONInputArchive& archive) {
    // If "isBeginner" is missing, everything from userId to blockedUsers is filled, while
    // lastPlayedPart, languages, currentState, updatedAt and version are not even tried.
    const bool whole =
        read(archive, Key::userId, userId) && read(archive, Key::idProvider, idProvider) &&
        read(archive, Key::nickname, nickname) && read(archive, Key::profileText, profileText) &&
        read(archive, Key::publishStatus, publishStatus) && readNested(archive, Key::avatar, avatar) &&
        readNested(archive, Key::socialLinks, socialLinks) &&
        readNested(archive, Key::profileLinked, profileLinked) && readAutoTweet(archive, autoTweet) &&
        readTextsKeepingLength(archive, Key::favoriteProducts, favoriteProducts) &&
        readTextsKeepingLength(archive, Key::favoriteGenres, favoriteGenres) &&
        readTextsKeepingLength(archive, Key::favoriteUsers, favoriteUsers) &&
        readTextsKeepingLength(archive, Key::blockedUsers, blockedUsers) &&
        read(archive, Key::isBeginner, isBeginner) &&
        readNested(archive, Key::lastPlayedPart, lastPlayedPart) &&
        readTextsKeepingLength(archive, Key::languages, languages) &&
        readNested(archive, Key::currentState, currentState) && read(archive, Key::updatedAt, updatedAt) &&
        read(archive, Key::version, version);
    if (!whole) {
        return false;
    }
    // The result is ignored, so a missing history does not fail the profile, and one with a bad
    // element is still stored at its full length.
    readTextsKeepingLength(archive, Key::customPartHistory, customPartHistory);
    return true;
}

Profile ProfileV1::profileV2() const {
    Profile profile;
    profile.userId = userId;
    profile.idProvider = idProvider;
    // Must be a reference: with a copy, the assignments below would never reach the returned
    // profile.
    ProfileParameter& parameter = profile.parameter;
    parameter.nickname = nickname;
    parameter.introduction = profileText;
    // The service's text becomes a visibility only here, so serialize() accepts any text for it.
    parameter.visibility = ProfileVisibilityUtility::value(publishStatus);
    parameter.isBeginner = isBeginner;
    parameter.isEnabledAutoTweet = autoTweet.roomCreated;
    parameter.avatar = avatar;
    parameter.socialLinks = socialLinks;
    parameter.favoriteProducts = favoriteProducts;
    parameter.favoriteGenres = favoriteGenres;
    parameter.profileLink = profileLinked;
    profile.lastPlayedPart = lastPlayedPart;
    profile.customPartHistory = customPartHistory;
    profile.status = currentState;
    profile.favoriteUsers = favoriteUsers;
    profile.blockedUsers = blockedUsers;
    profile.updatedAt = updatedAt;
    profile.version = version;
    return profile;
}

}  // namespace VELTRANO
