/*
 * Pins down how the people records read lenient web JSON and what they write back. Most tests feed
 * a literal body through JsonSerializer, then compare the fields or the text written again, with
 * line breaks removed. Two reading styles recur: some records read each member on its own and skip
 * a bad one, while others read members in a fixed order and stop at the first missing or mistyped
 * one, leaving the later ones at their defaults. The web forms (UserV1, ProfileV1, UserCatalogV1)
 * are also converted to the internal records, and those conversions are checked field by field.
 */
#include <AvatarCatalog.h>
#include <Dictionary.h>
#include <JsonSerializer.h>
#include <ProfileV1.h>
#include <UserCatalogV1.h>
#include <UserFilter.h>
#include <UserV1.h>

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace {

using namespace VELTRANO;

// The writer breaks lines between members; the cases compare without them.
std::string flat(std::string text) {
    // Only the line breaks go; the space after a colon stays. That is why the expected texts have
    // `": "` between name and value but no space after a comma.
    std::string out;
    for (const char c : text) {
        if (c != '\n') {
            out += c;
        }
    }
    return out;
}

template <typename Record>
std::string json(const Record& record) {
    return flat(JsonSerializer::serialize(record));
}

template <typename Record>
Record read(const std::string& text) {
    // A value-returning function cannot use ASSERT, so a failed parse is recorded as a failure and
    // a default record is returned, which lets the remaining rows still run.
    const auto record = JsonSerializer::deserialize<Record>(text);
    EXPECT_TRUE(record) << text;
    return record ? *record : Record();
}

TEST(AvatarRecords, ReadWriteAndLogKey) {
    struct Case {
        const char* in;
        const char* written;
        const char* log_key;
    };
    // An unknown type such as "x" falls back to preset, while a missing type stays missing and is
    // not written. The log key is "url" for a url avatar and shape_color for a preset, so "star"
    // and "red" give "star_red" and a preset with both parts empty gives "_". A special avatar's
    // key wins even when the type is url. An unknown special type ("gold") is dropped and the key
    // after it is not read. A record with nothing readable is written as empty text.
    const Case cases[] = {
        {R"({"type":"x"})", R"({"type": "preset"})", ""},
        {R"({"url":"data:,a"})", R"({"url": "data:,a"})", ""},
        {R"({"type":"url","url":"data:,a"})", R"({"type": "url","url": "data:,a"})", "url"},
        {R"({"type":"preset","preset":{"shapeKey":"star","colorCode":"red"}})",
         R"({"type": "preset","preset": {"shapeKey": "star","colorCode": "red"}})", "star_red"},
        {R"({"type":"preset"})", R"({"type": "preset"})", ""},
        // "shapeKey" is read first and its absence stops the preset's reader.
        {R"({"type":"preset","preset":{"colorCode":"red"}})",
         R"({"type": "preset","preset": {"shapeKey": "","colorCode": ""}})", "_"},
        {R"({"special":{"type":"key","name":"n"}})", R"({"special": {"name": "n","type": "key"}})", ""},
        {R"({"special":{"type":"key","name":"n","key":"k"},"type":"url"})",
         R"({"type": "url","special": {"name": "n","type": "key","key": "k"}})", "k"},
        {R"({"special":{"type":"gold","name":"n","key":"k"}})", R"({"special": {"name": "n"}})", ""},
        // Without "type" the special avatar keeps its defaults although "name" is there.
        {R"({"special":{"name":"n","key":"k"}})", R"({"special": {"name": "","type": "key"}})", ""},
        {R"({"type":5,"preset":"p","special":[],"url":7})", "", ""},
    };
    for (const Case& c : cases) {
        const Avatar avatar = read<Avatar>(c.in);
        EXPECT_EQ(json(avatar), c.written) << c.in;
        EXPECT_EQ(avatar.logKey(), c.log_key) << c.in;
    }
    // An empty log key cannot tell a missing key from an empty one, so the absence is checked on
    // the field itself.
    EXPECT_FALSE(read<Avatar>(R"({"special":{"type":"key","name":"n"}})").special->key);
}

TEST(PartAndDictionaryRecords, ReadIndependentMembers) {
    const PartParameter part = read<PartParameter>(R"({"part":5,"customPart":"theremin"})");
    EXPECT_FALSE(part.part);
    EXPECT_EQ(part.customPart, "theremin");

    // Dictionary made with its name reads the array under that name.
    Dictionary genres("genres");
    // The name given to the constructor selects the array to read, so the body has to go into this
    // existing object; a freshly made one would not know to look for "genres".
    ASSERT_TRUE(JsonSerializer::deserializeInto(
        R"({"genres":[{"dictionary":{"en":"Rock"},"shortLabel":"R","category":"c","url":"data:,x"},)"
        R"({"key":"pop","dictionary":{"en":"Pop","ko":"팝","xx":"?"}}, 5]})",
        genres));
    // The stray 5 still takes a slot: it becomes an item with an empty key and no translation, so
    // positions match the source array.
    ASSERT_EQ(genres.entries().size(), 3u);
    const DictionaryItem& first = *genres.entries()[0];
    // Without "key" the translation is not read either, although "dictionary" is there, while the
    // short label, category and url are still picked up.
    EXPECT_EQ(first.key(), "");
    EXPECT_TRUE(first.translation().texts.empty());
    EXPECT_EQ(first.shortLabel(), "R");
    EXPECT_EQ(first.category(), "c");
    EXPECT_EQ(first.url(), "data:,x");
    // There is one key per entry in array order, so items without a key show up as empty strings
    // and callers have to expect them.
    EXPECT_EQ(genres.availableKeys(), (std::vector<std::string>{"", "pop", ""}));
    // Writing is not the mirror of reading: the array goes out as "dictionary" whatever name it
    // was read under, the texts go out as "translation", and the unknown language "xx" is gone.
    EXPECT_EQ(flat(genres.jsonString()),
              R"({"dictionary": [{"key": "","translation": {},"shortLabel": "R","category": "c",)"
              R"("url": "data:,x"},{"key": "pop","translation": {"en": "Pop","ko": "팝"}},)"
              R"({"key": "","translation": {}}]})");

    // A later body without the item array keeps the items; without "categories" there are none.
    ASSERT_TRUE(JsonSerializer::deserializeInto(R"({"categories":[{"key":"c"}]})", genres));
    EXPECT_EQ(genres.entries().size(), 3u);
    ASSERT_TRUE(genres.categories());
    // An empty array differs from a missing one: it replaces the three held items with none. The
    // categories from the previous body are dropped as well, since this body has none.
    ASSERT_TRUE(JsonSerializer::deserializeInto(R"({"genres":[]})", genres));
    EXPECT_TRUE(genres.entries().empty());
    EXPECT_FALSE(genres.categories());
    EXPECT_EQ(flat(genres.jsonString()), R"({"dictionary": []})");
}

TEST(CatalogRecords, AvailableCountriesAndStops) {
    struct Case {
        const char* meta;
        std::vector<Country> countries;
        const char* written;
    };
    // Provider ids map to countries in the order given: "zz" is skipped and the repeated "hvid-kr"
    // yields KR twice. A missing or mistyped list means both countries, and one bad element
    // discards the whole list, so ["hvid-jp",1] gives JP and KR rather than JP alone. An
    // explicitly empty list is respected and means no country.
    const Case cases[] = {
        {R"("meta":{"availableIdps":["hvid-kr","zz","hvid-jp","hvid-kr"]})",
         {Country::KR, Country::JP, Country::KR},
         R"({"availableCountries": ["KR","JP","KR"]})"},
        {R"("meta":{})", {Country::JP, Country::KR}, R"({"availableCountries": ["JP","KR"]})"},
        {R"("meta":{"availableIdps":["hvid-jp",1]})", {Country::JP, Country::KR}, nullptr},
        {R"("meta":{"availableIdps":"hvid-jp"})", {Country::JP, Country::KR}, nullptr},
        {R"("meta":{"availableIdps":[]})", {}, R"({"availableCountries": []})"},
    };
    for (const Case& c : cases) {
        // "version" and "_issued_at" follow the meta object, so finding 3 and 9 afterwards shows
        // that a malformed country list does not stop the records around it.
        const std::string body = std::string(R"({"type":"t","items":[{"type":"g","name":"n","items":[],)") +
                                 c.meta + R"(,"version":3}],"_issued_at":9})";
        const SpecialAvatarCatalog catalog = read<SpecialAvatarCatalog>(body);
        ASSERT_EQ(catalog.items.size(), 1u) << body;
        EXPECT_EQ(catalog.items[0].meta.availableCountries, c.countries) << body;
        EXPECT_EQ(catalog.items[0].version, 3) << body;
        EXPECT_EQ(catalog.issuedAt, 9) << body;
        // The malformed rows carry no expected text; only their fields are compared.
        if (c.written != nullptr) {
            EXPECT_EQ(json(catalog.items[0].meta), c.written) << body;
        }
    }
    // A group without "meta" stops there: every country, version 0.
    const SpecialAvatarCatalog no_meta = read<SpecialAvatarCatalog>(
        R"({"type":"t","items":[{"type":"g","name":"n","items":[],"version":3}]})");
    ASSERT_EQ(no_meta.items.size(), 1u);
    // The body does say version 3, but the version is read after "meta" and so is never reached.
    EXPECT_EQ(no_meta.items[0].version, 0);
    EXPECT_EQ(no_meta.items[0].meta.availableCountries, (std::vector<Country>{Country::JP, Country::KR}));

    // A catalog read into the held one keeps what the new body does not reach.
    AvatarCatalog held;
    ASSERT_TRUE(JsonSerializer::deserializeInto(
        R"({"type":"a","shapeKeys":[{"key":"s1"}],"colorCodes":[],"version":1,"baseImageUrl":"data:,1"})",
        held));
    // This body has no "baseImageUrl", so the earlier one survives. The shape keys are replaced,
    // not appended: one held key and two new ones leave two.
    ASSERT_TRUE(JsonSerializer::deserializeInto(
        R"({"type":"b","shapeKeys":[{"key":"s2"},{"key":"s3"}],"colorCodes":[{"key":"c"}],"version":2})",
        held));
    EXPECT_EQ(held.type, "b");
    ASSERT_EQ(held.shapeKeys.size(), 2u);
    EXPECT_EQ(held.shapeKeys[1].key(), "s3");
    EXPECT_EQ(held.version, 2);
    EXPECT_EQ(held.baseImageUrl, "data:,1");
    // A default catalog writes each member even when it is empty or zero, unlike the records above
    // that leave out what is unset.
    EXPECT_EQ(flat(AvatarCatalog{}.jsonString()),
              R"({"type": "","shapeKeys": [],"colorCodes": [],"version": 0,"baseImageUrl": ""})");
}

TEST(EnumerationUtilities, ExactTextsAndIteration) {
    // Names match exactly, including case, and an unknown name gives an empty result rather than a
    // default member.
    EXPECT_FALSE(ProfileVisibilityUtility::value("Open"));
    EXPECT_FALSE(ProfileVisibilityUtility::value(""));
    EXPECT_EQ(ProfileVisibilityUtility::value("open"), ProfileVisibility::open);
    // The value 2 lies outside the two members listed below, and its key is an empty string, not
    // an error.
    EXPECT_EQ(ProfileVisibilityUtility::key(static_cast<ProfileVisibility>(2)), "");
    EXPECT_EQ(ProfileVisibilityUtility::allCases(),
              (std::vector<ProfileVisibility>{ProfileVisibility::hidden, ProfileVisibility::open}));
    EXPECT_FALSE(UserStateUtility::value("Online"));
    EXPECT_TRUE(SpecialAvatarTypeUtility::contains("unknown"));
    EXPECT_FALSE(AvatarTypeUtility::contains("URL"));
    std::vector<std::string> keys;
    // The enum value passed in only selects the overload of begin and end. The two calls get
    // separate temporaries, so the iterators must compare by position and not by the object they
    // came from.
    for (auto member = begin(UserSubState{}); member != end(UserSubState{}); ++member) {
        keys.push_back(UserSubStateUtility::key(*member));
    }
    EXPECT_EQ(keys, (std::vector<std::string>{"unknown", "inRoom"}));
}

TEST(ProfileParameterRecord, FieldsReadOnTheirOwn) {
    struct Case {
        const char* in;
        const char* written;
    };
    // A mistyped member is dropped and its neighbours are still read: nickname 5 disappears,
    // introduction "x" stays. Arrays are all or nothing here, so ["a",5] leaves the genres unset,
    // while [] counts as set and is written. Nested objects follow the same pattern: a link with
    // only an account name is written as {}.
    const Case cases[] = {
        {R"({"nickname":5,"introduction":"x"})", R"({"introduction": "x"})"},
        {R"({"favoriteGenres":["a",5]})", ""},
        {R"({"favoriteGenres":[]})", R"({"favoriteGenres": []})"},
        {R"({"visibility":"Open"})", ""},
        {R"({"visibility":"hidden","isBeginner":"yes"})", R"({"visibility": "hidden"})"},
        {R"({"profileLinked":{"accountName":"me"}})", R"({"profileLinked": {}})"},
        {R"({"profileLinked":{"type":"twitter","linkNickname":true,"linkImage":false}})",
         R"({"profileLinked": {"type": "twitter","linkNickname": true,"linkImage": false}})"},
        {R"({"socialLinks":{"instagram":"i","twitter":1},"avatar":{}})",
         R"({"avatar": {},"socialLinks": {"instagram": "i"}})"},
        {R"({"unknown":1})", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(json(read<ProfileParameter>(c.in)), c.written) << c.in;
    }
    // The account name is read but left out of the written form, so the table above cannot show it
    // and the field is checked directly.
    const ProfileParameter linked = read<ProfileParameter>(R"({"profileLinked":{"accountName":"me"}})");
    ASSERT_TRUE(linked.profileLink);
    EXPECT_EQ(linked.profileLink->accountName, "me");
    EXPECT_FALSE(linked.profileLink->type);
}

// The outer object is deliberately left open: each use appends either the closing brace or further
// members followed by it.
const char* const kUserBody =
    R"({"userId":"u1","nickname":"Nick","profileText":"hi","publishStatus":"open","isBeginner":true,)"
    R"("avatar":{"type":"url","url":"data:,a"},"socialLinks":{},)"
    R"("currentState":{"state":"online","subState":"inRoom","room":{"roomId":"r","needPasswd":true},)"
    R"("stateChangedAt":12},"idProvider":"hvid-kr","favoriteProducts":["p"],"favoriteGenres":["g"],)"
    R"("isBlockedByMe":true,"isFavoredByMe":true,"lastPlayedPart":{"part":"bass"})";

TEST(UserRecords, WebFormToUser) {
    const UserV1 basic = read<UserV1>(std::string(kUserBody) + "}");
    const User user = basic.userV2();
    // The level of detail depends on the linked profile: this body has none and gives 0, and the
    // same body with "profileLinked" added gives 1 further down.
    EXPECT_EQ(user.levelOfDetail(), 0);
    EXPECT_TRUE(user.exists);
    // The country is derived from the identity provider, here "hvid-kr".
    EXPECT_EQ(user.property.getCountry(), Country::KR);
    EXPECT_EQ(user.property.parameter.visibility, ProfileVisibility::open);
    EXPECT_FALSE(user.property.parameter.isEnabledAutoTweet);
    EXPECT_FALSE(user.property.customPartHistory);
    EXPECT_EQ(user.property.isFavoredByMe, true);
    const std::string written = json(user);
    // The web body carries neither an update time nor a version, so the converted user gets 0 and
    // -1.
    EXPECT_NE(written.find(R"("updatedAt": 0,"version": -1)"), std::string::npos) << written;
    // The conversion renames members: "currentState" becomes "status", its "room" becomes
    // "roomActivityStatus" and "stateChangedAt" becomes "stateChangedTimestamp".
    EXPECT_NE(written.find(R"("status": {"state": "online","subState": "inRoom","roomActivityStatus": )"
                           R"({"roomId": "r","needPasswd": true},"stateChangedTimestamp": 12})"),
              std::string::npos)
        << written;

    const UserV1 full = read<UserV1>(std::string(kUserBody) + R"(,"profileLinked":{"type":"twitter"}})");
    EXPECT_EQ(full.userV2().levelOfDetail(), 1);

    // Without "nickname" the group stops: the id is kept, everything after it is at its defaults.
    UserCatalogV1 list = read<UserCatalogV1>(
        R"({"users":[{"userId":"u2","profileText":"t","idProvider":"hvid-jp","currentState":{"state":"online"}},)"
        R"(7],"meta":{"pageSize":20,"page":2}})");
    // The bare 7 in the list still counts as a user, one left at its defaults, so the list has two
    // entries.
    ASSERT_EQ(list.users.size(), 2u);
    const User partial = list.userCatalogV2()->users[0];
    EXPECT_EQ(partial.property.userId, "u2");
    EXPECT_EQ(partial.property.parameter.nickname, "");
    EXPECT_EQ(partial.property.parameter.introduction, "");
    // The body names "hvid-jp", but that comes after the missing nickname and is not read. With no
    // provider there is no country either, as the last check confirms.
    EXPECT_EQ(partial.property.idProvider, "");
    EXPECT_EQ(partial.property.status->state, UserState::unknown);
    // The bad entries in the user list do not stop the paging data from being read; the total is
    // absent from the body and stays 0.
    EXPECT_EQ(list.meta.page, 2);
    EXPECT_EQ(list.meta.totalUsers, 0);
    EXPECT_FALSE(partial.property.getCountry());
}

TEST(UserRecords, StatusReader) {
    struct Case {
        const char* in;
        const char* written;
    };
    // The state decides whether the rest is read: with "away", which is no known state, or with
    // none at all, the sub-state, room and time are ignored. After a valid state the other members
    // are optional, and a bad one is left out. "unknown" is a real sub-state and is written, while
    // "elsewhere" is not and vanishes.
    const Case cases[] = {
        {R"({"state":"away","subState":"inRoom","room":{},"stateChangedAt":1})", R"({"state": "unknown"})"},
        {R"({"subState":"inRoom"})", R"({"state": "unknown"})"},
        {R"({"state":"online","subState":"elsewhere"})", R"({"state": "online"})"},
        {R"({"state":"online","subState":"unknown"})", R"({"state": "online","subState": "unknown"})"},
        {R"({"state":"online","room":5,"stateChangedAt":"x"})", R"({"state": "online"})"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(flat(read<UserStatus>(c.in).jsonString()), c.written) << c.in;
    }
    // Clearing sends page 5 back to 1, not 0, so pages count from 1.
    UserFilter filter{"jazz", 5};
    filter.clearContext();
    EXPECT_EQ(filter.query, "");
    EXPECT_EQ(filter.page, 1);
}

// Ends in a comma with the object still open, so whatever is appended must start with a member and
// close the brace.
const char* const kProfileHead =
    R"({"userId":"me","idProvider":"hvid-jp","nickname":"N","profileText":"T","publishStatus":"closed",)"
    R"("avatar":{},"socialLinks":{"twitter":"tw"},"profileLinked":{"type":"twitter"},)"
    R"("autoTweet":{"roomCreated":true},"favoriteProducts":["p"],)";

TEST(OwnProfileRecords, RequiredGroupAndConversion) {
    // Holds the members from the favourite users to the version, without a comma at either end;
    // rows add "customPartHistory" after it or close the object directly.
    const std::string tail =
        R"("favoriteUsers":["f"],"blockedUsers":[],"isBeginner":true,"lastPlayedPart":{"part":"custom"},)"
        R"("currentState":{"state":"online"},"updatedAt":7,"version":4)";
    // `whole` is the reader's own verdict on the required group. The other fields are what the
    // converted profile must hold, even when the group broke off part way.
    struct Case {
        std::string body;
        bool whole;
        std::int64_t version;
        std::optional<std::vector<std::string>> history;
        std::vector<std::string> genres;
    };
    // A bad element in a string array keeps the length but blanks itself and what follows:
    // ["a",3,"c"] becomes "a", "", "". In the part history this is harmless and the group stays
    // whole. In the required genres it ends the group, so the version stays 0 although the body
    // says 4. The part history is read only after a whole group, which is why the third row
    // expects it empty despite the "a" in its body.
    const Case cases[] = {
        {std::string(kProfileHead) + R"("favoriteGenres":["g"],"languages":["en"],)" + tail + "}",
         true,
         4,
         std::vector<std::string>{},
         {"g"}},
        {std::string(kProfileHead) + R"("favoriteGenres":["g"],"languages":["en"],)" + tail +
             R"(,"customPartHistory":["a",3,"c"]})",
         true,
         4,
         std::vector<std::string>{"a", "", ""},
         {"g"}},
        // Without "languages" the group ends before "currentState", "updatedAt" and "version".
        {std::string(kProfileHead) + R"("favoriteGenres":["g"],)" + tail + R"(,"customPartHistory":["a"]})",
         false,
         0,
         std::vector<std::string>{},
         {"g"}},
        {std::string(kProfileHead) + R"("favoriteGenres":["a",5,"b"],"languages":["en"],)" + tail + "}",
         false,
         0,
         std::vector<std::string>{},
         {"a", "", ""}},
    };
    for (const Case& c : cases) {
        ProfileV1 web;
        // Even a body with a broken group must parse through the serializer, which does not report
        // the break. The direct archive below is there to obtain the reader's return value.
        const auto parsed = JsonSerializer::deserialize<ProfileV1>(c.body);
        ASSERT_TRUE(parsed) << c.body;
        {
            std::istringstream stream(c.body);
            cereal::JSONInputArchive archive(stream);
            EXPECT_EQ(web.serialize(archive), c.whole) << c.body;
        }
        const Profile profile = web.profileV2();
        // After a broken group this is 0, the web record's default, and not the -1 of a fresh
        // Profile.
        EXPECT_EQ(profile.version, c.version) << c.body;
        EXPECT_EQ(profile.customPartHistory, c.history) << c.body;
        EXPECT_EQ(profile.parameter.favoriteGenres, c.genres) << c.body;
        EXPECT_FALSE(profile.parameter.visibility) << "\"closed\" names no visibility";
        EXPECT_FALSE(profile.isFavoredByMe);
        if (c.whole) {
            EXPECT_EQ(profile.parameter.nickname, "N");
            // The internal flag comes from "roomCreated" inside the web form's "autoTweet" object.
            EXPECT_EQ(profile.parameter.isEnabledAutoTweet, true);
            EXPECT_EQ(profile.parameter.profileLink->type, "twitter");
            EXPECT_EQ(profile.favoriteUsers, (std::vector<std::string>{"f"}));
            EXPECT_EQ(profile.status->state, UserState::online);
            EXPECT_TRUE(profile.isSufficient());
        } else {
            // The state was "online" in the body, but it comes after the point where the group
            // ended, so it stays unknown, as the update time stays 0.
            EXPECT_EQ(profile.status->state, UserState::unknown) << c.body;
            EXPECT_EQ(profile.updatedAt, 0) << c.body;
        }
    }
}

TEST(OwnProfileRecords, SufficiencyAndDefaults) {
    // A fresh Profile has version -1, while one converted from a web body without a version has 0,
    // so the two can be told apart.
    EXPECT_EQ(Profile().version, -1);
    EXPECT_FALSE(Profile().isSufficient());
    Profile empty_name;
    empty_name.parameter.nickname = "";
    // A nickname that is set but empty does not count as sufficient, whether it is assigned
    // directly or comes from a web body as below.
    EXPECT_FALSE(empty_name.isSufficient());
    const auto web =
        JsonSerializer::deserialize<ProfileV1>(R"({"userId":"u","idProvider":"i","nickname":""})");
    ASSERT_TRUE(web);
    EXPECT_FALSE(web->profileV2().isSufficient());
    EXPECT_EQ(web->profileV2().version, 0);
    // A top-level array reads as a record with every key missing.
    const auto array = JsonSerializer::deserialize<ProfileV1>("[1,2]");
    ASSERT_TRUE(array);
    EXPECT_EQ(array->userId, "");
}

TEST(OwnProfileRecords, LargeAndMistypedBodiesReadLeniently) {
    std::string ids;
    for (int i = 0; i < 10000; ++i) {
        // The comma goes before each id but the first, giving "u0","u1" and so on up to "u9999"
        // with no trailing comma.
        ids += (i == 0 ? "\"u" : ",\"u") + std::to_string(i) + "\"";
    }
    // The blocked list gets the same 10000 ids plus an object as its last element, so the fault
    // lies at index 10000, after a long run of good values.
    const std::string body = std::string(kProfileHead) + R"("favoriteGenres":[],"favoriteUsers":[)" + ids +
                             R"(],"blockedUsers":[)" + ids + R"(,{}],"isBeginner":true})";
    const auto web = JsonSerializer::deserialize<ProfileV1>(body);
    ASSERT_TRUE(web);
    EXPECT_EQ(web->favoriteUsers.size(), 10000u);
    // The bad element keeps its slot as an empty string, giving 10001 entries, and the ids before
    // it are intact. The favourite users, read earlier, are unaffected.
    ASSERT_EQ(web->blockedUsers.size(), 10001u);
    EXPECT_EQ(web->blockedUsers[9999], "u9999");
    EXPECT_EQ(web->blockedUsers[10000], "");
    EXPECT_FALSE(web->isBeginner) << "the bad element ended the group";
    // Each text is valid JSON of the wrong shape: a mistyped member, nested arrays, a top-level
    // array, an empty object. Reading must still succeed for each of the three record types,
    // because only the contents fall back to defaults.
    const char* const wrong[] = {R"({"userId":1})", R"({"avatar":[[[]]]})", "[[],{},null]", "{}"};
    for (const char* text : wrong) {
        ASSERT_TRUE(JsonSerializer::deserialize<ProfileV1>(text)) << text;
        ASSERT_TRUE(JsonSerializer::deserialize<UserCatalogV1>(text)) << text;
        ASSERT_TRUE(JsonSerializer::deserialize<SpecialAvatarCatalog>(text)) << text;
    }
}

}  // namespace
