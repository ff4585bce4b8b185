/*
 * Checks how a room catalog orders its rooms and which of them a filter lets through. Small
 * helpers build users and rooms in memory, and the results are compared as lists of ids, so both
 * the selection and the order count. The sorting test runs on catalogs of its own. The filter
 * tests share a fixture of five rooms and a tag dictionary, start from a filter that lets
 * everything through and take one permission away at a time.
 */
#include <RoomCatalog.h>

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace {

using namespace VELTRANO;

/** A tag entry with labels per language, as the tag dictionary carries them. */
class TagItem final : public DictionaryItem {
public:
    TagItem(std::string key, std::map<Language, std::string> labels)
        : m_key(std::move(key)), m_labels(std::move(labels)) {}
    void save(cereal::JSONOutputArchive& /*archive*/) const override {}
    std::string key() const override { return m_key; }
    // A language without an entry gives no label instead of falling back to another one. The query
    // test depends on this for the Japanese label and for the "rock" tag, which has no labels at
    // all.
    std::optional<std::string> label(Language language) const override {
        const auto found = m_labels.find(language);
        // The explicit optional gives both branches of the conditional a common type.
        return found == m_labels.end() ? std::nullopt : std::optional<std::string>(found->second);
    }

private:
    std::string m_key;
    std::map<Language, std::string> m_labels;
};

// Leaving out `favoured` keeps the flag unset, which is a third state next to true and false.
User person(const std::string& id, const std::string& provider = "", std::optional<bool> favoured = {}) {
    User user;
    user.property.userId = id;
    user.property.idProvider = provider;
    user.property.isFavoredByMe = favoured;
    return user;
}

// Gives the room one ordinary member, because a monitored room without members can be dropped by
// the filter.
RoomProperty room(const std::string& id, bool test = false, std::int64_t access = 0) {
    RoomProperty property;
    property.id = id;
    property.isTestRoom = test;
    property.lastAccessDate = access;
    // The monitor is optional and starts out empty, so it has to be created before its members are
    // assigned.
    property.monitor.emplace();
    property.monitor->members = {person("m")};
    return property;
}

std::vector<std::string> ids(const RoomCatalog& catalog) {
    std::vector<std::string> out;
    for (const RoomProperty& p : catalog.properties) {
        out.push_back(p.id);
    }
    return out;
}

using Ids = std::vector<std::string>;

// Three groups in a fixed order, with the access date deciding inside a group. All dates are 0 in
// the first catalog, so A, E and B, D keep the order they were put in.
TEST(RoomCatalogSort, TestRoomsThenFavouritesThenTheRestStably) {
    RoomCatalog catalog;
    RoomProperty favoured = room("C");
    favoured.monitor->members.push_back(person("f", "", true));
    catalog.properties = {room("A"), room("B", true), favoured, room("D", true), room("E")};
    catalog.sort();
    EXPECT_EQ(ids(catalog), (Ids{"B", "D", "C", "A", "E"}));

    // Inside both groups the older access date comes first: 10 before 20.
    catalog.properties = {room("t20", true, 20), room("t10", true, 10), room("n20", false, 20),
                          room("n10", false, 10)};
    catalog.sort();
    EXPECT_EQ(ids(catalog), (Ids{"t10", "t20", "n10", "n20"}));

    // Favourites are not looked at among test rooms.
    RoomProperty favoured_test = room("ft", true, 5);
    favoured_test.monitor->members.push_back(person("f", "", true));
    // "ft" has a favoured member but the later date 5, so "t" with date 1 goes ahead of it.
    catalog.properties = {favoured_test, room("t", true, 1)};
    catalog.sort();
    EXPECT_EQ(ids(catalog), (Ids{"t", "ft"}));
}

class RoomCatalogFilter : public ::testing::Test {
protected:
    // Each room differs from the others in one thing a filter looks at: provider, lock, or where
    // the tag "rock" is kept. The results list rooms in this order, and the query test addresses
    // them by index, so a new room belongs at the end.
    RoomCatalogFilter() {
        tags.setEntries(
            {std::make_shared<TagItem>("jazz", std::map<Language, std::string>{{Language::english, "Jazz"},
                                                                               {Language::japanese, "Jazu"}}),
             std::make_shared<TagItem>("rock", std::map<Language, std::string>{})});
        RoomProperty jp = room("jp");
        jp.monitor->creator = person("o", "hvid-jp");
        jp.isLocked = true;
        jp.parameter.presetTags = std::vector<std::string>{"rock"};
        RoomProperty kr = room("kr");
        kr.monitor->creator = person("o", "hvid-kr");
        RoomProperty other = room("other");
        other.monitor->creator = person("o", "mail");
        other.parameter.customTags = std::vector<std::string>{"rock"};
        // Built without the helper, so it has no monitor at all. That is not the same as "empty",
        // whose monitor exists but lists nobody: only the latter is dropped.
        RoomProperty bare;
        bare.id = "bare";
        RoomProperty empty = room("empty");
        empty.monitor->members.clear();
        catalog.properties = {jp, kr, other, bare, empty};
    }

    // `drops` decides whether rooms whose monitor lists no members are left out.
    Ids shown(const RoomFilter& filter, bool drops = true, Language language = Language::english) const {
        return ids(*catalog.filteredCatalog(filter, language, tags, drops));
    }

    // A filter that is switched on but permits both countries and both lock states, so it hides
    // nothing by itself. Tests remove one permission from it.
    static RoomFilter enabled() {
        RoomFilter filter;
        filter.enabled = true;
        filter.countries = {Country::JP, Country::KR};
        filter.locks = {LockStatus::locked, LockStatus::unlocked};
        return filter;
    }

    Dictionary tags{"tags"};
    RoomCatalog catalog;
};

TEST_F(RoomCatalogFilter, EnabledTestsAndMemberlessRooms) {
    EXPECT_EQ(shown(RoomFilter{}), (Ids{"jp", "kr", "other", "bare"}));
    EXPECT_EQ(shown(RoomFilter{}, false), (Ids{"jp", "kr", "other", "bare", "empty"}));
    EXPECT_EQ(shown(enabled()), shown(RoomFilter{}));

    RoomFilter no_locks = enabled();
    no_locks.locks.clear();
    // An empty set of lock states permits none; it does not mean that the lock is ignored.
    EXPECT_TRUE(shown(no_locks).empty());
    RoomFilter locked_only = enabled();
    locked_only.locks = {LockStatus::locked};
    EXPECT_EQ(shown(locked_only), (Ids{"jp"}));

    RoomFilter no_countries = enabled();
    no_countries.countries.clear();
    // The country test applies to the rooms from the two providers "hvid-jp" and "hvid-kr".
    // "other" comes from "mail" and "bare" has no creator, so both pass with no country permitted.
    EXPECT_EQ(shown(no_countries), (Ids{"other", "bare"}));
    RoomFilter korea = enabled();
    korea.countries = {Country::KR};
    EXPECT_EQ(shown(korea), (Ids{"kr", "other", "bare"}));

    RoomFilter rock = enabled();
    rock.tags = {"rock"};
    EXPECT_EQ(shown(rock), (Ids{"jp"}));  // "other" carries it as a custom tag only

    RoomFilter disabled_but_tagged;
    disabled_but_tagged.tags = {"rock"};
    disabled_but_tagged.locks = {};
    EXPECT_EQ(shown(disabled_but_tagged), shown(RoomFilter{}));  // tests apply only when enabled
}

// Puts the searched word in a different field of each room, so a missing id shows which field was
// not searched.
TEST_F(RoomCatalogFilter, QuerySearchesNameCreatorTagLabelsCustomTagsAndDescription) {
    catalog.properties[0].parameter.name = "Late JAZZ Night";
    catalog.properties[1].monitor->creator.property.parameter.nickname = "jazzcat";
    catalog.properties[2].parameter.presetTags = std::vector<std::string>{"jazz"};
    catalog.properties[3].parameter.description = "caf\xC3\xA9";
    // This filter is not switched on, yet its query is applied: unlike the tag, lock and country
    // tests, the search does not depend on `enabled`.
    RoomFilter jazz;
    jazz.query = "jazz";
    EXPECT_EQ(shown(jazz), (Ids{"jp", "kr", "other"}));
    jazz.query = "jazu";  // the tag's Japanese label counts only in Japanese
    EXPECT_TRUE(shown(jazz).empty());
    EXPECT_EQ(shown(jazz, true, Language::japanese), (Ids{"other"}));

    RoomFilter rock;
    rock.query = "ROCK";  // the custom tag matches; the preset key "rock" has no label
    EXPECT_EQ(shown(rock), (Ids{"other"}));

    RoomFilter accented;
    accented.query = "\xC3\xA9";
    EXPECT_EQ(shown(accented), (Ids{"bare"}));
    accented.query = "\xC3\x89";  // É is not lowered to é
    EXPECT_TRUE(shown(accented).empty());

    RoomFilter longer;
    // The room's name is contained in this query, but a match needs the opposite: the field has to
    // contain the whole query.
    longer.query = "late jazz night and more";
    EXPECT_TRUE(shown(longer).empty());
}

}  // namespace
