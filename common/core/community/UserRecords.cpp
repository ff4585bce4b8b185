/*
 * Turns the web service's JSON for users and their paging data into records, and those records
 * into the form the application writes out again. UserCatalogV1::load reads each element through
 * UserV1::load, then the paging data. userCatalogV2 converts the result by calling userV2 for each
 * user, and UserCatalog::save and jsonString write the converted page. Load comes before
 * conversion, because userV2 copies whatever the members hold at that moment, defaults included.
 */
#include "UserCatalog.h"
#include "UserCatalogV1.h"
#include "UserSearchMetaData.h"
#include "UserV1.h"

#include <JsonSerializer.h>
#include <RecordJson.h>

namespace VELTRANO {

namespace {

using lenient::read;

template <typename Record>
bool readNested(cereal::JSONInputArchive& archive, const char* name, Record& record) {
    return record_json::readObject(archive, name, record);
}

}  // namespace

void UserSearchMetaData::save(cereal::JSONOutputArchive& archive) const {
    archive(cereal::make_nvp(Key::pageSize, pageSize), cereal::make_nvp(Key::page, page),
            cereal::make_nvp(Key::totalUsers, totalUsers), cereal::make_nvp(Key::totalPages, totalPages));
}

bool UserSearchMetaData::load(cereal::JSONInputArchive& archive) {
    return read(archive, Key::pageSize, pageSize) && read(archive, Key::page, page) &&
           read(archive, Key::totalUsers, totalUsers) && read(archive, Key::totalPages, totalPages);
}

void UserCatalog::save(cereal::JSONOutputArchive& archive) const {
    record_json::writeObjects(archive, Key::users, users);
    record_json::writeObject(archive, Key::meta, meta);
}

std::string UserCatalog::jsonString() const {
    return JsonSerializer::serialize(*this);
}

bool UserV1::load(cereal::JSONInputArchive& archive) {
    // The && chain stops at the first failed read, so an answer without "profileText" keeps userId
    // and nickname and leaves the later members at their defaults.
    const bool whole =
        read(archive, Key::userId, userId) && read(archive, Key::nickname, nickname) &&
        read(archive, Key::profileText, profileText) && read(archive, Key::publishStatus, publishStatus) &&
        read(archive, Key::isBeginner, isBeginner) && readNested(archive, Key::avatar, avatar) &&
        readNested(archive, Key::socialLinks, socialLinks) &&
        readNested(archive, Key::currentState, currentState);
    if (!whole) {
        return false;
    }
    read(archive, Key::idProvider, idProvider);
    // The genres are tried only after the products were read; without products both lists keep
    // their defaults. The two flags below follow the same pattern.
    if (record_json::readTexts(archive, Key::favoriteProducts, favoriteProducts)) {
        record_json::readTexts(archive, Key::favoriteGenres, favoriteGenres);
    }
    if (read(archive, Key::isBlockedByMe, isBlockedByMe)) {
        read(archive, Key::isFavoredByMe, isFavoredByMe);
    }
    readNested(archive, Key::lastPlayedPart, lastPlayedPart);
    record_json::readPresent(archive, Key::profileLink, profileLinked);
    return true;
}

User UserV1::userV2() const {
    User user;
    user.isLoading = false;
    user.exists = true;
    UserProperty& property = user.property;
    property.userId = userId;
    property.idProvider = idProvider;
    ProfileParameter& parameter = property.parameter;
    parameter.nickname = nickname;
    parameter.introduction = profileText;
    parameter.visibility = ProfileVisibilityUtility::value(publishStatus);
    parameter.isBeginner = isBeginner;
    parameter.avatar = avatar;
    parameter.socialLinks = socialLinks;
    parameter.favoriteProducts = favoriteProducts;
    parameter.favoriteGenres = favoriteGenres;
    // User::levelOfDetail looks at this optional: with a link it answers 1, without one 0.
    parameter.profileLink = profileLinked;
    property.lastPlayedPart = lastPlayedPart;
    property.status = currentState;
    property.isFavoredByMe = isFavoredByMe;
    property.isBlockedByMe = isBlockedByMe;
    property.updatedAt = 0;
    property.version = -1;
    // The system clock may tick finer than a microsecond, and such a time does not convert
    // implicitly to a coarser one, hence the cast.
    user.fetchedAt =
        std::chrono::time_point_cast<std::chrono::microseconds>(std::chrono::system_clock::now());
    return user;
}

bool UserCatalogV1::load(cereal::JSONInputArchive& archive) {
    // The result of user.load is not looked at, so a user without a nickname keeps its place in
    // the list and userCatalogV2 converts it like the others.
    const bool has_users = lenient::readObjects(
        archive, "users", users, [](cereal::JSONInputArchive& in, UserV1& user) { user.load(in); });
    if (!has_users) {
        return false;
    }
    return readNested(archive, "meta", meta);
}

std::unique_ptr<UserCatalog> UserCatalogV1::userCatalogV2() const {
    auto catalog = std::make_unique<UserCatalog>();
    catalog->meta = meta;
    catalog->users.reserve(users.size());
    for (const UserV1& user : users) {
        catalog->users.push_back(user.userV2());
    }
    return catalog;
}

}  // namespace VELTRANO
