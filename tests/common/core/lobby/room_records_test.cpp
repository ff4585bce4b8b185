/*
 * Checks the room records from JSON to structure and back: what the writer puts out, how the page
 * and cloud readers treat missing or mistyped members, and how a cloud list becomes the catalog
 * the rest uses. Most cases feed short JSON texts through JsonSerializer and compare single
 * fields, where an absent optional and an empty or zero value are different results. The cloud
 * reader is also called straight on an archive, because its return value and the partly read rooms
 * matter there. Text limits, link building and the avatar reader are covered beside them.
 */
#include <RoomCatalog.h>
#include <RoomCatalogV1.h>
#include <RoomLinkBuilder.h>
#include <RoomParameter.h>
#include <RoomProperty.h>

#include <JsonSerializer.h>

#include <cereal/archives/json.hpp>
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

namespace {

using namespace VELTRANO;

/** The writer's text on one line (it puts one member per line and escapes line breaks in texts). */
template <typename Record>
std::string json(const Record& record) {
    std::string text = JsonSerializer::serialize(record);
    // Only the line breaks go; the space after each colon stays, so the expected texts must have
    // it.
    std::erase(text, '\n');
    return text;
}

// Leaving out favoured keeps the field absent, which the writer omits, unlike a known false.
User user(std::string id, std::optional<bool> favoured = std::nullopt) {
    User person;
    person.exists = true;
    person.property.userId = std::move(id);
    person.property.isFavoredByMe = favoured;
    return person;
}

// Two fields do not come out as they went in: of the custom tags only the first is written, under
// originalTag, and isNominationOnly is not written at all. Description and password are unset and
// so do not appear.
TEST(RoomWriter, WritesTheMembersInOrderAndOnlyPresentParameters) {
    RoomProperty room;
    room.id = "r-1";
    room.parameter.name = "Jam";
    room.parameter.presetTags = std::vector<std::string>{"jazz"};
    room.parameter.customTags = std::vector<std::string>{"first", "second"};
    room.parameter.capacity = 5;
    room.parameter.visibility = RoomVisibility::publicRoom;
    room.lastAccessDate = 3;
    room.creationDate = 2;
    room.lastOnlinedDate = 1;
    room.isTestRoom = true;
    room.isLocked = true;
    room.lifecycle = RoomLifecycle::willArchive;
    room.isNominationOnly = true;
    EXPECT_EQ(json(room),
              "{\"id\": \"r-1\",\"parameter\": {\"name\": \"Jam\",\"presetTags\": [\"jazz\"],"
              "\"originalTag\": \"first\",\"capacity\": 5,\"visibility\": \"public\"},"
              "\"lastAccessDateUnixTime\": 3,\"creationDateUnixTime\": 2,\"lastOnlinedDateUnixTime\": 1,"
              "\"isTestRoom\": true,\"isLocked\": true,\"roomLifecycle\": \"willArchive\"}");
}

TEST(RoomWriter, AbsentParameterIsAnEmptyObjectAndAKnownPasswordDecidesTheLock) {
    RoomProperty room;
    room.id = "r";
    // With no password known, the lock written is this field.
    room.isLocked = true;
    EXPECT_NE(json(room).find("\"parameter\": {},"), std::string::npos) << json(room);

    // An empty password is still a known one. It means no lock, so false is written although the
    // field says true.
    room.parameter.password = "";
    EXPECT_NE(json(room).find("\"isLocked\": false"), std::string::npos) << json(room);
    EXPECT_NE(json(room).find("\"password\": \"\""), std::string::npos);

    // The masked copy loses its password, and with it the reason for writing false: the lock comes
    // out as true again, and the word password appears nowhere in the text.
    const RoomProperty masked = room.maskedClone();
    EXPECT_FALSE(masked.parameter.password.has_value());
    EXPECT_NE(json(masked).find("\"isLocked\": true"), std::string::npos) << json(masked);
    EXPECT_EQ(json(masked).find("password"), std::string::npos);

    // The opposite conflict: a known, non-empty password writes true over a false field.
    room.parameter.password = "secret";
    room.isLocked = false;
    EXPECT_NE(json(room).find("\"isLocked\": true"), std::string::npos);
}

// The nested records follow the same rule for optionals: the unset custom part and the owner's
// unset favourite mark are left out. Plain numbers such as updatedAt and version are written even
// when zero.
TEST(RoomWriter, MonitorCarriesTheNestedUserRecords) {
    RoomProperty room;
    room.id = "r";
    room.monitor.emplace();
    room.monitor->creator = user("owner");
    room.monitor->creator.property.idProvider = "hvid-jp";
    room.monitor->creator.property.parameter.nickname = "Nick";
    room.monitor->creator.property.parameter.visibility = ProfileVisibility::open;
    Avatar avatar;
    avatar.type = AvatarType::preset;
    avatar.preset = AvatarPreset{"star", "red"};
    room.monitor->creator.property.parameter.avatar = avatar;
    room.monitor->creator.property.lastPlayedPart = PartParameter{std::string("guitar"), std::nullopt};
    // Here the favourite mark is set, so it does appear, while the untouched parameter is written
    // as an empty object.
    room.monitor->members = {user("m1", true)};
    const std::string text = json(room);
    EXPECT_NE(
        text.find("\"monitor\": {\"creator\": {\"property\": {\"userId\": \"owner\",\"idProvider\": "
                  "\"hvid-jp\",\"parameter\": {\"nickname\": \"Nick\",\"visibility\": \"open\","
                  "\"avatar\": {\"type\": \"preset\",\"preset\": {\"shapeKey\": \"star\",\"colorCode\": "
                  "\"red\"}}},\"updatedAt\": 0,\"version\": 0,\"lastPlayedPart\": {\"part\": \"guitar\"}},"
                  "\"isLoading\": false,\"exists\": true},"),
        std::string::npos)
        << text;
    EXPECT_NE(
        text.find("\"members\": [{\"property\": {\"userId\": \"m1\",\"idProvider\": \"\",\"parameter\": "
                  "{},\"updatedAt\": 0,\"version\": 0,\"isFavoredByMe\": true},\"isLoading\": false,"
                  "\"exists\": true}]}"),
        std::string::npos)
        << text;
}

TEST(RoomWriter, CatalogIsOnePropertiesArray) {
    RoomCatalog catalog;
    EXPECT_EQ(json(catalog), "{\"properties\": []}");
    catalog.properties.resize(2);
    catalog.properties[1].id = "b";
    const std::string text = json(catalog);
    // Position 1 is right after the opening brace, so nothing precedes the array, and a default
    // room is written with an empty id.
    EXPECT_EQ(text.find("\"properties\": [{\"id\": \"\""), 1U) << text;
    EXPECT_NE(text.find("{\"id\": \"b\""), std::string::npos);
}

// An expected value for each field under test; an empty optional means the reader must leave that
// field unset.
struct PageCase {
    const char* json;
    std::optional<std::int64_t> capacity;
    std::optional<std::vector<std::string>> presetTags;
    std::optional<std::vector<std::string>> customTags;
    std::optional<RoomVisibility> visibility;
};

using Texts = std::vector<std::string>;

// Capacity, preset tags and custom tags can each come under two names: capacity before
// maxMemberCount, presetTags before tags, originalTag before customTags. If the preferred one has
// the wrong type, the other is used: maxMemberCount 5 with capacity "7" gives 5. A list with one
// wrong element is refused whole, so ["a",2] gives nothing rather than "a". An empty originalTag
// is still a text and wins, giving a list of one empty tag. Visibility names must match in case.
TEST(RoomPageReader, EachMemberFallsBackOnItsOwn) {
    const PageCase cases[] = {
        {R"({"maxMemberCount":5})", 5, {}, {}, {}},
        {R"({"maxMemberCount":5,"capacity":7})", 7, {}, {}, {}},
        {R"({"capacity":"7"})", {}, {}, {}, {}},
        {R"({"maxMemberCount":5,"capacity":"7"})", 5, {}, {}, {}},
        {R"({"tags":["a"],"presetTags":["b"]})", {}, Texts{"b"}, {}, {}},
        {R"({"tags":["a"]})", {}, Texts{"a"}, {}, {}},
        {R"({"tags":["a"],"presetTags":[1]})", {}, Texts{"a"}, {}, {}},
        {R"({"tags":["a",2]})", {}, {}, {}, {}},
        {R"({"customTags":["x","y"],"originalTag":""})", {}, {}, Texts{""}, {}},
        {R"({"customTags":["x","y"]})", {}, {}, Texts{"x", "y"}, {}},
        {R"({"customTags":["x"],"originalTag":3})", {}, {}, Texts{"x"}, {}},
        {R"({"visibility":"Public"})", {}, {}, {}, {}},
        {R"({"visibility":"public"})", {}, {}, {}, RoomVisibility::publicRoom},
        {R"({"visibility":1,"name":{}})", {}, {}, {}, {}},
    };
    for (const PageCase& c : cases) {
        const auto parameter = JsonSerializer::deserialize<RoomParameter>(c.json);
        // Mistyped members leave fields unset but do not fail the record, so a result is required
        // even for the cases that expect nothing in it.
        ASSERT_TRUE(parameter) << c.json;
        EXPECT_EQ(parameter->capacity, c.capacity) << c.json;
        EXPECT_EQ(parameter->presetTags, c.presetTags) << c.json;
        EXPECT_EQ(parameter->customTags, c.customTags) << c.json;
        EXPECT_EQ(parameter->visibility, c.visibility) << c.json;
    }
}

// The number given as description is dropped and the unknown member x is passed over, while the
// members after them are still read. Only text that is not JSON gives no record at all.
TEST(RoomPageReader, ReadsTheTextsAndStatusBesideMistypedMembers) {
    const auto parameter = JsonSerializer::deserialize<RoomParameter>(
        R"({"name":"Jam","description":7,"password":"pw","onlineDuration":60,"status":"online","x":[]})");
    ASSERT_TRUE(parameter);
    EXPECT_EQ(parameter->name, "Jam");
    EXPECT_FALSE(parameter->description);
    EXPECT_EQ(parameter->password, "pw");
    EXPECT_EQ(parameter->onlineDuration, 60);
    EXPECT_EQ(parameter->status, RoomStatus::online);
    EXPECT_FALSE(JsonSerializer::deserialize<RoomParameter>("not json"));
}

// Limits count bytes, not characters: 127 for name and password, 727 for the description, 24 for
// each custom tag. Preset tags are not cut. When the limit falls inside a character, the whole
// character goes: the third tag has 23 + 3 = 26 bytes, and a cut at 24 would keep one byte of the
// last character, so 23 remain.
TEST(RoomParameterSanitize, CutsEachTextToItsLimitWithoutSplittingACharacter) {
    const std::string ending = "\xE2\x82\xAC";  // a three-byte character
    RoomParameter parameter;
    parameter.name = std::string(125, 'n') + ending;  // 128 bytes, the cut at 127 falls inside
    parameter.password = std::string(128, 'p');
    parameter.description = std::string(728, 'd');
    parameter.customTags = Texts{std::string(25, 't'), "short", std::string(23, 'u') + ending};
    parameter.presetTags = Texts{std::string(300, 'k')};
    parameter.sanitize();
    EXPECT_EQ(*parameter.name, std::string(125, 'n'));
    EXPECT_EQ(parameter.password->size(), 127U);
    EXPECT_EQ(parameter.description->size(), 727U);
    EXPECT_EQ(*parameter.customTags, (Texts{std::string(24, 't'), "short", std::string(23, 'u')}));
    EXPECT_EQ(parameter.presetTags->front().size(), 300U);

    RoomParameter exact;
    // 124 + 3 bytes just fit, so a complete character ending at the limit must stay.
    exact.name = std::string(124, 'n') + ending;  // exactly 127 bytes
    exact.sanitize();
    EXPECT_EQ(exact.name->size(), 127U);
    RoomParameter only_continuations;
    // Bytes that only continue a character offer no place to cut, so stepping back from byte 24
    // runs to the start and must stop there with an empty text.
    only_continuations.customTags = Texts{std::string(30, '\x80')};
    only_continuations.sanitize();
    EXPECT_EQ(only_continuations.customTags->front(), "");
}

TEST(RoomParameter, ValidityFirstTagAndApplyingPresentFields) {
    RoomParameter parameter;
    // A name that was never given is valid, since a parameter may carry only some fields; a name
    // given as empty is not.
    EXPECT_TRUE(parameter.isValid());
    parameter.name = "";
    EXPECT_FALSE(parameter.isValid());
    // The first tag is absent both when there is no list and when the list is empty.
    EXPECT_FALSE(parameter.firstCustomTag());
    parameter.customTags = Texts{};
    EXPECT_FALSE(parameter.firstCustomTag());

    RoomParameter base;
    base.name = "old";
    base.capacity = 4;
    RoomParameter other;
    other.capacity = 8;
    other.description = "";
    // Only fields present in the other parameter are copied. The old name stays because the other
    // has none, capacity goes from 4 to 8, and the empty description is copied because it is
    // present.
    base.applyExistentParameter(other);
    EXPECT_EQ(base.name, "old");
    EXPECT_EQ(base.capacity, 8);
    EXPECT_EQ(base.description, "");
}

TEST(RoomVocabularies, KeysValuesCasesAndIteration) {
    // A number outside the enumeration gives an empty key, and the empty key leads back to no
    // value, so an unknown state cannot turn into a valid one by way of its text.
    EXPECT_EQ(RoomLifecycleUtility::key(static_cast<RoomLifecycle>(5)), "");
    EXPECT_FALSE(RoomLifecycleUtility::value(""));
    EXPECT_EQ(RoomLifecycleUtility::value("willArchive"), RoomLifecycle::willArchive);
    EXPECT_FALSE(RoomStatusUtility::value("Online"));
    EXPECT_TRUE(RoomVisibilityUtility::contains("private"));
    // Comparing addresses shows that both calls return the same list by reference, so iterators
    // from separate calls belong together.
    EXPECT_EQ(&RoomStatusUtility::allCases(), &RoomStatusUtility::allCases());
    EXPECT_EQ(RoomStatusUtility::allCases(),
              (std::vector<RoomStatus>{RoomStatus::offline, RoomStatus::online}));
    std::vector<RoomLifecycle> walked;
    // The argument to begin and end only selects the enumeration; its value does not set where the
    // walk starts. The order must be that of allCases.
    for (auto m = begin(RoomLifecycle{}); m != end(RoomLifecycle{}); ++m) {
        walked.push_back(*m);
    }
    EXPECT_EQ(walked, RoomLifecycleUtility::allCases());
}

TEST(RoomProperty, FavouritesLookAtMembersOnlyAndAccessDateKeepsSeconds) {
    RoomProperty room;
    EXPECT_FALSE(room.existsFavoriteUser());
    room.monitor.emplace();
    // The owner is marked as a favourite on purpose: this must not count. Among the members,
    // neither a false mark nor an absent one counts, so the answer changes only when c joins.
    room.monitor->creator = user("owner", true);
    room.monitor->members = {user("a", false), user("b")};
    EXPECT_FALSE(room.existsFavoriteUser());
    room.monitor->members.push_back(user("c", true));
    EXPECT_TRUE(room.existsFavoriteUser());

    // Part seconds are cut off toward zero, not rounded down: -1500 ms becomes -1, not -2, and
    // 2999 ms becomes 2. The lost part does not come back when the date is read.
    room.setLastAccessDate(std::chrono::system_clock::time_point(std::chrono::milliseconds(-1500)));
    EXPECT_EQ(room.lastAccessDate, -1);
    room.setLastAccessDate(std::chrono::system_clock::time_point(std::chrono::milliseconds(2999)));
    EXPECT_EQ(room.lastAccessDate, 2);
    EXPECT_EQ(room.getLastAccessDate().time_since_epoch(), std::chrono::seconds(2));
}

// The cloud's room list --------------------------------------------------------------------------

const char* const kUser =
    R"({"userId":"u1","nickname":"Nick","avatar":{"type":"url","url":"https://a/p.png"},)"
    R"("lastPlayedPart":{"part":"bass"},"isBeginner":true,"idProvider":"hvid-kr","favorite":true})";

// The extra text goes in just before the closing brace, so it must start with a comma. The same
// user serves as owner and as only member.
std::string fullRoom(const std::string& id, const std::string& extra = "") {
    return R"({"roomId":")" + id +
           R"(","name":"Jam","description":"d","roomPurpose":"p","roomPublishType":"public","needPasswd":true,)"
           R"("roomStatus":"online","isTestRoom":false,"tags":["jazz"],"customTags":["mine"],"ownerUser":)" +
           std::string(kUser) + R"(,"members":[)" + kUser + R"(],"maxMemberCount":8)" + extra + "}";
}

// Calls the reader without JsonSerializer, so a test sees both its return value and whatever the
// catalog holds after a failure.
bool loadDirectly(const std::string& text, RoomCatalogV1& catalog) {
    std::istringstream stream(text);
    cereal::JSONInputArchive archive(stream);
    return catalog.load(archive);
}

TEST(CloudRoomList, ConvertsARoomAndItsUsers) {
    const auto cloud = JsonSerializer::deserialize<RoomCatalogV1>(
        R"({"rooms":[)" +
        fullRoom("r1", R"(,"onlinedAt":99,"onlineDurationSecs":600,"roomLifecycle":"active")") +
        R"(],"nextToken":"n"})");
    ASSERT_TRUE(cloud);
    EXPECT_EQ(cloud->nextToken, "n");
    // Taken before the conversion, because the catalog's timestamp is expected to be set no
    // earlier than that.
    const auto before = std::chrono::system_clock::now();
    const auto catalog = cloud->roomCatalogV2();
    ASSERT_EQ(catalog->properties.size(), 1U);
    EXPECT_GE(catalog->timestamp, before);
    const RoomProperty& room = catalog->properties[0];
    EXPECT_EQ(room.id, "r1");
    EXPECT_EQ(room.parameter.name, "Jam");
    // The cloud says only that a password is needed, not which. So the password stays absent and
    // the lock is kept in isLocked, the field the writer falls back on.
    EXPECT_FALSE(room.parameter.password);
    EXPECT_EQ(room.parameter.presetTags, Texts{"jazz"});
    EXPECT_EQ(room.parameter.customTags, Texts{"mine"});
    EXPECT_EQ(room.parameter.capacity, 8);
    EXPECT_EQ(room.parameter.onlineDuration, 600);
    EXPECT_EQ(room.parameter.visibility, RoomVisibility::publicRoom);
    EXPECT_EQ(room.parameter.status, RoomStatus::online);
    EXPECT_EQ(room.lastOnlinedDate, 99);
    EXPECT_TRUE(room.isLocked);
    EXPECT_EQ(room.lifecycle, RoomLifecycle::active);
    EXPECT_FALSE(room.isNominationOnly);
    ASSERT_TRUE(room.monitor);
    ASSERT_EQ(room.monitor->members.size(), 1U);
    // Both people come from the same JSON, so one set of checks covers the owner's and the
    // members' conversion.
    for (const User* person : {&room.monitor->creator, &room.monitor->members[0]}) {
        EXPECT_FALSE(person->isLoading);
        EXPECT_TRUE(person->exists);
        const UserProperty& p = person->property;
        EXPECT_EQ(p.userId, "u1");
        EXPECT_EQ(p.idProvider, "hvid-kr");
        // The country is not in the JSON; it follows from the identity provider hvid-kr.
        EXPECT_EQ(p.getCountry(), Country::KR);
        // The cloud form has no version, and the conversion marks this with -1 rather than the 0
        // of a new record.
        EXPECT_EQ(p.version, -1);
        EXPECT_EQ(p.updatedAt, 0);
        EXPECT_EQ(p.isFavoredByMe, true);
        // Fields the cloud does not send stay absent instead of turning into false or empty.
        EXPECT_FALSE(p.isBlockedByMe);
        EXPECT_FALSE(p.status);
        EXPECT_EQ(p.parameter.nickname, "Nick");
        EXPECT_EQ(p.parameter.isBeginner, true);
        ASSERT_TRUE(p.parameter.avatar);
        EXPECT_EQ(p.parameter.avatar->type, AvatarType::url);
        EXPECT_EQ(p.parameter.avatar->url, "https://a/p.png");
        EXPECT_FALSE(p.parameter.introduction);
        ASSERT_TRUE(p.lastPlayedPart);
        EXPECT_EQ(p.lastPlayedPart->part, "bass");
        EXPECT_FALSE(p.lastPlayedPart->customPart);
    }
}

TEST(CloudRoomList, OptionalMembersAndUnknownKeysLeaveDefaults) {
    std::string room = fullRoom("r1");
    // The 8 characters include both quotes. Only the case changes, which is enough to make the
    // visibility unknown.
    room.replace(room.find("\"public\""), 8, "\"Public\"");
    const auto catalog =
        JsonSerializer::deserialize<RoomCatalogV1>(R"({"rooms":[)" + room + "]}")->roomCatalogV2();
    ASSERT_EQ(catalog->properties.size(), 1U);
    const RoomProperty& converted = catalog->properties[0];
    // The two times end differently from the names: a missing online time or duration becomes 0,
    // and the duration is then present, while an unknown visibility and a missing lifecycle stay
    // absent. The writer leaves the lifecycle out.
    EXPECT_EQ(converted.lastOnlinedDate, 0);
    EXPECT_EQ(converted.parameter.onlineDuration, 0);
    EXPECT_FALSE(converted.parameter.visibility);
    EXPECT_FALSE(converted.lifecycle);
    EXPECT_EQ(json(converted).find("roomLifecycle"), std::string::npos);
}

TEST(CloudRoomList, AMissingRequiredMemberEndsOnlyThatRoom) {
    std::string broken = fullRoom("r1");
    // The 17 characters are the name with its quotes, the colon and true. The member stays in
    // place but now has the wrong type.
    broken.replace(broken.find(R"("needPasswd":true)"), 17, R"("needPasswd":"yes")");
    RoomCatalogV1 catalog;
    // A broken room does not fail the list: it keeps its place with the members read so far, and
    // the next room is read in full. How much survives depends on the order in which the reader
    // asks for the members.
    EXPECT_TRUE(loadDirectly(R"({"rooms":[)" + broken + "," + fullRoom("r2") + "]}", catalog));
    ASSERT_EQ(catalog.rooms.size(), 2U);
    EXPECT_EQ(catalog.rooms[0].roomPublishType, "public");  // read before the broken member
    EXPECT_FALSE(catalog.rooms[0].needPasswd);
    EXPECT_EQ(catalog.rooms[0].roomStatus, "");  // after it: defaults
    EXPECT_TRUE(catalog.rooms[0].tags.empty());
    EXPECT_EQ(catalog.rooms[0].maxMemberCount, 0);
    EXPECT_EQ(catalog.rooms[1].roomId, "r2");
    EXPECT_EQ(catalog.rooms[1].maxMemberCount, 8);
    EXPECT_EQ(catalog.rooms[1].members.size(), 1U);
}

TEST(CloudRoomList, AUserMissingARequiredMemberKeepsWhatWasRead) {
    std::string room = fullRoom("r1");
    const std::string broken_owner = R"({"userId":"u9","avatar":{},"isBeginner":true,"favorite":true})";
    // The first match is the owner, which stands before the member list, so the member keeps the
    // complete user.
    room.replace(room.find(kUser), std::string(kUser).size(), broken_owner);
    const auto catalog =
        JsonSerializer::deserialize<RoomCatalogV1>(R"({"rooms":[)" + room + "]}")->roomCatalogV2();
    ASSERT_EQ(catalog->properties.size(), 1U);
    const UserProperty& owner = catalog->properties[0].monitor->creator.property;
    EXPECT_EQ(owner.userId, "u9");
    EXPECT_EQ(owner.parameter.nickname, "");
    // The mark is present and false here, not absent, because the conversion takes over the plain
    // default of the cloud user.
    EXPECT_EQ(owner.isFavoredByMe, false);                    // "favorite" came after the missing nickname
    EXPECT_EQ(catalog->properties[0].parameter.capacity, 8);  // the room itself read on
}

// The result is true only if the whole array was read. In the fourth case the 7 ends the reading:
// r1 is kept, r3 after it is never reached, and no empty places are left behind, so the size is 1.
TEST(CloudRoomList, AMissingOrBrokenRoomsArrayReportsFailureAndKeepsTheRoomsRead) {
    struct Case {
        std::string text;
        bool whole;
        std::size_t rooms;
    };
    const Case cases[] = {
        {R"({"nextToken":"n"})", false, 0},
        {R"({"rooms":{}})", false, 0},
        {R"({"rooms":"none"})", false, 0},
        {R"({"rooms":[)" + fullRoom("r1") + R"(,7,)" + fullRoom("r3") + "]}", false, 1},
        {R"({"rooms":[]})", true, 0},
    };
    for (const Case& c : cases) {
        RoomCatalogV1 catalog;
        EXPECT_EQ(loadDirectly(c.text, catalog), c.whole) << c.text;
        EXPECT_EQ(catalog.rooms.size(), c.rooms) << c.text;
    }
    // Text that breaks off is not JSON, so here the caller gets no catalog rather than a partial
    // one.
    EXPECT_FALSE(JsonSerializer::deserialize<RoomCatalogV1>("{\"rooms\": ["));
}

// Links --------------------------------------------------------------------------------------------

TEST(RoomLink, EncodesNameAndIdUnderOneSlash) {
    struct Case {
        const char* base;
        const char* name;
        const char* id;
        bool locked;
        const char* link;
    };
    // Any number of slashes at the end of the base becomes one. Encoding works on bytes, so the
    // two-byte letter in the city name gives %C3%BC, and a space gives %20, not a plus sign; the
    // hyphen and tilde stay. Empty names and ids keep their parameters in the link, but an empty
    // base gives no link at all.
    const Case cases[] = {
        {"https://h/x///", "Jam & Co", "r-1", true,
         "https://h/x/launch_app?roomName=Jam%20%26%20Co&roomId=r-1&requirePassword=1"},
        {"https://h/x", "Jam & Co", "r-1", true,
         "https://h/x/launch_app?roomName=Jam%20%26%20Co&roomId=r-1&requirePassword=1"},
        {"https://h", "Z\xC3\xBCrich", "abc-09", false,
         "https://h/launch_app?roomName=Z%C3%BCrich&roomId=abc-09&requirePassword=0"},
        {"https://h", "", "", false, "https://h/launch_app?roomName=&roomId=&requirePassword=0"},
        {"https://h", "a=b?c/d+e%f~g", "x y", false,
         "https://h/launch_app?roomName=a%3Db%3Fc%2Fd%2Be%25f~g&roomId=x%20y&requirePassword=0"},
        {"", "Jam", "r-1", true, ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(RoomLinkBuilder::buildRoomLink(c.base, c.name, c.id, c.locked), c.link) << c.name;
    }
}

// The people records' avatar reader ----------------------------------------------------------------

TEST(AvatarReader, FailuresKeepOrDropFieldsAsEachMemberSays) {
    struct Case {
        const char* json;
        std::optional<AvatarType> type;
        bool preset;
        bool special;
        std::optional<std::string> url;
    };
    // An unknown type is read as preset, while a missing type stays absent. A preset or special
    // object counts as present even if some of its members are missing, and a number given as url
    // is dropped without touching the special object beside it.
    const Case cases[] = {
        {R"({"type":"url","url":"u"})", AvatarType::url, false, false, "u"},
        {R"({"type":"square"})", AvatarType::preset, false, false, {}},
        {R"({"preset":{"shapeKey":"s","colorCode":"c"}})", {}, true, false, {}},
        {R"({"preset":{"shapeKey":"s"}})", {}, true, false, {}},
        {R"({"special":{"type":"key","name":"n","key":"k"},"url":5})", {}, false, true, {}},
        {R"({"special":{"type":"key"}})", {}, false, true, {}},
    };
    for (const Case& c : cases) {
        const auto avatar = JsonSerializer::deserialize<Avatar>(c.json);
        ASSERT_TRUE(avatar) << c.json;
        EXPECT_EQ(avatar->type, c.type) << c.json;
        EXPECT_EQ(avatar->preset.has_value(), c.preset) << c.json;
        EXPECT_EQ(avatar->special.has_value(), c.special) << c.json;
        EXPECT_EQ(avatar->url, c.url) << c.json;
    }
    const auto keyed =
        JsonSerializer::deserialize<Avatar>(R"({"special":{"type":"key","name":"n","key":"k"}})");
    // The writer uses its own member order, name before type, whatever the order in the text read.
    EXPECT_EQ(json(*keyed), "{\"special\": {\"name\": \"n\",\"type\": \"key\",\"key\": \"k\"}}");
    const auto unknown =
        JsonSerializer::deserialize<Avatar>(R"({"special":{"type":"other","name":"n","key":"k"}})");
    // With an unknown type only the name survives: neither the type nor the key read beside it is
    // written back.
    EXPECT_EQ(json(*unknown), "{\"special\": {\"name\": \"n\"}}");
    // An avatar with nothing set gives an empty text here, not an empty object.
    EXPECT_EQ(Avatar{}.jsonString(), "");
}

}  // namespace
