// The promotion records read from the web form and written for the pages: the event status over the
// two periods, when a list or details record counts as fetched, optional members, the reward key and
// the pages' key orders.

#include <JsonSerializer.h>
#include <Promotion.h>
#include <PromotionDetails.h>
#include <PromotionEnums.h>

#include <gtest/gtest.h>

#include <picojson.h>

#include <string>
#include <vector>

namespace {

using namespace VELTRANO;

// Reads records from literal JSON, writes them back and checks the result in two ways: as a parsed
// value, where picojson's sorted objects hide the member order, and as the list of keys in the
// text, where that order is the point. parsed() and keyOrder() provide these two views. The tests
// share no state: each builds its records itself and passes the moment for the status as a small
// plain number, so that period edges can be hit exactly. Unreadable text is a non-fatal failure
// here, and the test goes on with whatever value picojson left.
picojson::value parsed(const std::string& text) {
    picojson::value value;
    const std::string error = picojson::parse(value, text);
    EXPECT_TRUE(error.empty()) << error << " in " << text;
    return value;
}

// The member names written at the start of each line, in order.
std::vector<std::string> keyOrder(const std::string& text) {
    std::vector<std::string> keys;
    size_t at = 0;
    while ((at = text.find('"', at)) != std::string::npos) {
        const size_t end = text.find('"', at + 1);
        // A quoted text counts as a key only when a colon directly follows its closing quote, so a
        // plain string element of an array is passed over.
        if (text.compare(end + 1, 1, ":") == 0) {
            keys.push_back(text.substr(at + 1, end - at - 1));
        }
        // Going on at the next line skips string values: a line with "id": "full" gives id and
        // never looks at full. This relies on the serializer putting each member on a line of its
        // own.
        at = text.find('\n', end);
        if (at == std::string::npos) {
            break;
        }
    }
    return keys;
}

TEST(PromotionItem, TheStatusFollowsTheRegistrationAndDisplayPeriods) {
    PromotionItem item;
    // The display period encloses the registration period, which leaves room on both sides: 50 to
    // 99 is shown but not yet open, 201 to 300 is shown but already closed.
    item.registrationPeriod = {100, 200};
    item.displayPeriod = {50, 300};
    // Both periods include their two ends. Each edge is tested with its neighbour: 49 is archived
    // and 50 upcoming, 99 upcoming and 100 ongoing, 200 ongoing and 201 ended, 300 ended and 301
    // archived.
    const std::pair<int64_t, PromotionEventStatus> cases[] = {
        {40, PromotionEventStatus::archived}, {49, PromotionEventStatus::archived},
        {50, PromotionEventStatus::upcoming}, {60, PromotionEventStatus::upcoming},
        {99, PromotionEventStatus::upcoming}, {100, PromotionEventStatus::ongoing},
        {200, PromotionEventStatus::ongoing}, {201, PromotionEventStatus::ended},
        {300, PromotionEventStatus::ended},   {301, PromotionEventStatus::archived},
    };
    for (const auto& [now, status] : cases) {
        // The keys are compared instead of the enumerators so that a failure prints a readable
        // word.
        EXPECT_EQ(PromotionEventStatusUtility::key(item.statusAt(now)),
                  PromotionEventStatusUtility::key(status))
            << now;
    }
    // Both periods ahead reads archived, as does the written text.
    item.registrationPeriod = {500, 600};
    // At 10 neither period has begun. At 450 the display period has begun (400) and registration
    // has not (500), so the same item reads upcoming.
    item.displayPeriod = {400, 700};
    EXPECT_EQ(item.statusAt(10), PromotionEventStatus::archived);
    Promotion promotion;
    promotion.items = {item};
    // The status is not stored in the item. It is worked out for the moment paired with the list
    // when the text is written.
    EXPECT_EQ(
        parsed(JsonSerializer::serialize(PromotionAt{promotion, 450})).get("items").get(0).get("status"),
        picojson::value("upcoming"));
}

TEST(Promotion, AListCountsAsFetchedOnlyWhenItsArrayWasReadWhole) {
    struct Case {
        const char* body;
        size_t items;
        bool fetched;
    };
    // An element that is no object, the 5, spoils the fetched mark but removes nothing: it still
    // takes a place among the 3 items. An empty array in the same place is tolerated, and so is an
    // object without an id, so the last list counts as fetched.
    const Case cases[] = {
        {R"({"promotions": []})", 0, true},
        {R"({})", 0, false},
        {R"({"promotions": {}})", 0, false},
        {R"({"promotions": [{"id": "a", "title": {}}, 5, {"id": "c", "title": {}}]})", 3, false},
        {R"({"promotions": [{"id": "a", "title": {}}, [], {"title": {}}]})", 3, true},
    };
    for (const Case& c : cases) {
        const auto promotion = JsonSerializer::deserialize<Promotion>(c.body);
        // A body without a usable array still gives a record. It is told apart from a fetched one
        // by its time alone.
        ASSERT_TRUE(promotion) << c.body;
        EXPECT_EQ(promotion->items.size(), c.items) << c.body;
        // A default InformationTime stands for a record that was never fetched.
        EXPECT_EQ(promotion->fetchedAt != InformationTime{}, c.fetched) << c.body;
    }
    // A root that is no object gives no record at all, unlike the empty object above.
    EXPECT_FALSE(JsonSerializer::deserialize<Promotion>("\"promotions\""));
}

TEST(Promotion, ItemsAreReadLenientlyAndWrittenInThePagesOrder) {
    // Reading an item stops being complete at the first required member that is missing. Without a
    // title, the headline and the registration period 1 to 2 are lost as well, and only the id
    // survives. In the third item the start 7 is kept, while the missing end becomes 0 and the
    // display end 9 is not taken over.
    const auto promotion = JsonSerializer::deserialize<Promotion>(R"({"promotions": [
        {"id": "full", "title": {"ja": "T"}, "headline": {"en": "H"},
         "registrationPeriod": {"startTime": 100, "endTime": 200}, "displayPeriod": {"startTime": 50, "endTime": 300}},
        {"id": "noTitle", "headline": {"en": "H"}, "registrationPeriod": {"startTime": 1, "endTime": 2}},
        {"id": "halfPeriod", "title": {}, "headline": "H", "registrationPeriod": {"startTime": 7},
         "displayPeriod": {"endTime": 9}}]})");
    ASSERT_TRUE(promotion);
    // 150 lies within 100 to 200, so the full item is ongoing. The other two have a display period
    // of 0 to 0, which is long past at 150, so they read archived.
    const std::string written = JsonSerializer::serialize(PromotionAt{*promotion, 150});
    // A missing title is written as an empty dictionary, whereas a headline that is missing or no
    // object leaves no member behind.
    EXPECT_EQ(parsed(written), parsed(R"({"items": [
        {"id": "full", "title": {"dictionary": {"ja": "T"}}, "headline": {"dictionary": {"en": "H"}},
         "registrationPeriod": {"startTime": 100, "endTime": 200}, "displayPeriod": {"startTime": 50, "endTime": 300},
         "status": "ongoing"},
        {"id": "noTitle", "title": {"dictionary": {}}, "registrationPeriod": {"startTime": 0, "endTime": 0},
         "displayPeriod": {"startTime": 0, "endTime": 0}, "status": "archived"},
        {"id": "halfPeriod", "title": {"dictionary": {}}, "registrationPeriod": {"startTime": 7, "endTime": 0},
         "displayPeriod": {"startTime": 0, "endTime": 0}, "status": "archived"}]})"));
    const auto keys = keyOrder(written);
    // The first 13 keys run from the list through the first item to the start of its display
    // period. Language codes such as ja appear among them because they are keys of the dictionary.
    // The range needs at least 13 keys to exist.
    EXPECT_EQ(std::vector<std::string>(keys.begin(), keys.begin() + 13),
              (std::vector<std::string>{"items", "id", "title", "dictionary", "ja", "headline", "dictionary",
                                        "en", "registrationPeriod", "startTime", "endTime", "displayPeriod",
                                        "startTime"}));
}

TEST(PromotionDetails, TheRequiredTextsDecideWhetherTheRecordCountsAsFetched) {
    struct Case {
        const char* body;
        const char* id;
        bool fetched;
    };
    // The id is kept even when a required text is missing or has the wrong type. Reward, missions
    // and periods are absent from the one fetched case too, so they are not required. Without an
    // object under promotion the record exists with an empty id.
    const Case cases[] = {
        {R"({"promotion": {"id": "p", "title": {}, "introduction": {}, "description": {}}})", "p", false},
        {R"({"promotion": {"id": "p", "title": {}, "introduction": {}, "description": {}, "terms": {}}})",
         "p", true},
        {R"({"promotion": {"id": "p", "title": {}, "introduction": {}, "description": {}, "terms": "t"}})",
         "p", false},
        {R"({"promotion": "p"})", "", false},
        {R"({})", "", false},
    };
    for (const Case& c : cases) {
        const auto details = PromotionDetailsContainer::read(c.body);
        ASSERT_TRUE(details) << c.body;
        EXPECT_EQ(details->id, c.id) << c.body;
        EXPECT_EQ(details->fetchedAt != InformationTime{}, c.fetched) << c.body;
        // An empty title object is accepted as a title without texts, and missing missions give an
        // empty list.
        EXPECT_TRUE(details->title.texts.empty() && details->missionItems.empty()) << c.body;
    }
    EXPECT_FALSE(PromotionDetailsContainer::read("[[["));
    // This text is well-formed JSON with 100 balanced arrays, and it still gives no record.
    EXPECT_FALSE(PromotionDetailsContainer::read(std::string(100, '[') + std::string(100, ']')));
}

TEST(PromotionDetails, AnUnknownOrMissingRewardIsNone) {
    // Each member brings its own trailing comma because it is spliced in before terms. The empty
    // text therefore leaves valid JSON for the missing case.
    const std::pair<const char*, const char*> cases[] = {
        {R"("reward": "lottery",)", "lottery"},
        {R"("reward": "none",)", "none"},
        {R"("reward": "Lottery",)", "none"},
        {R"("reward": 1,)", "none"},
        {"", "none"},
    };
    for (const auto& [member, key] : cases) {
        const auto details = PromotionDetailsContainer::read(
            std::string(R"({"promotion": {"id": "p", "title": {}, "introduction": {}, "description": {}, )") +
            member + R"( "terms": {}}})");
        ASSERT_TRUE(details) << member;
        // Going through the written text covers reading and writing together: a reward that was
        // missing, misspelt in case or a number is still written, as none.
        EXPECT_EQ(parsed(JsonSerializer::serialize(*details)).get("reward"), picojson::value(key)) << member;
    }
}

TEST(PromotionDetails, IsWrittenInThePagesOrderWithOptionalRemarksLeftOut) {
    // The input leaves out one thing at a time: t2 has no remarks, t3 has no title either, and m2
    // has no title and no tasks.
    const auto details = PromotionDetailsContainer::read(R"({"promotion": {
        "id": "p", "title": {"en": "T"}, "introduction": {"ja": "I"}, "description": {}, "terms": {"ko": "K"},
        "reward": "lottery", "registrationPeriod": {"startTime": 1, "endTime": 2},
        "displayPeriod": {"startTime": 0, "endTime": 3},
        "missions": [
            {"missionId": "m1", "title": {"en": "M"}, "description": {}, "tasks": [
                {"taskId": "t1", "title": {"en": "do"}, "remarks": {"en": "r"}},
                {"taskId": "t2", "title": {"en": "also"}},
                {"taskId": "t3"}]},
            {"missionId": "m2", "description": {}, "tasks": []}]}})");
    ASSERT_TRUE(details);
    const std::string written = JsonSerializer::serialize(*details);
    // The names change on the way: missions becomes missionItems, and missionId and taskId both
    // become id. Missing titles turn into empty dictionaries, while missing remarks are left out
    // altogether.
    EXPECT_EQ(parsed(written), parsed(R"({"id": "p", "isLoading": false, "title": {"dictionary": {"en": "T"}},
        "introduction": {"dictionary": {"ja": "I"}}, "description": {"dictionary": {}},
        "terms": {"dictionary": {"ko": "K"}}, "reward": "lottery",
        "missionItems": [
            {"id": "m1", "tasks": [
                {"id": "t1", "title": {"dictionary": {"en": "do"}}, "remarks": {"dictionary": {"en": "r"}}},
                {"id": "t2", "title": {"dictionary": {"en": "also"}}},
                {"id": "t3", "title": {"dictionary": {}}}],
             "title": {"dictionary": {"en": "M"}}, "description": {"dictionary": {}}},
            {"id": "m2", "tasks": [], "title": {"dictionary": {}}, "description": {"dictionary": {}}}],
        "registrationPeriod": {"startTime": 1, "endTime": 2}, "displayPeriod": {"startTime": 0, "endTime": 3}})"));
    const auto keys = keyOrder(written);
    // The 16 keys end with the id of the first mission. An empty description still contributes its
    // dictionary key.
    EXPECT_EQ(std::vector<std::string>(keys.begin(), keys.begin() + 16),
              (std::vector<std::string>{"id", "isLoading", "title", "dictionary", "en", "introduction",
                                        "dictionary", "ja", "description", "dictionary", "terms",
                                        "dictionary", "ko", "reward", "missionItems", "id"}));
    // Within a mission the tasks come before the title, unlike in the input.
    EXPECT_EQ(keys[16], "tasks");
}

TEST(PromotionEnums, KeysAndValuesGoBothWays) {
    EXPECT_EQ(PromotionRewardUtility::allCases(),
              (std::vector<PromotionReward>{PromotionReward::none, PromotionReward::lottery}));
    std::vector<std::string> keys;
    for (auto status = begin(PromotionEventStatus{}); status != end(PromotionEventStatus{}); ++status) {
        keys.push_back(PromotionEventStatusUtility::key(*status));
        // The looked-up value is compared with the position in the walk itself, not with the
        // status it points to.
        EXPECT_EQ(PromotionEventStatusUtility::value(keys.back()), status);
    }
    EXPECT_EQ(keys, (std::vector<std::string>{"upcoming", "ongoing", "ended", "archived"}));
    // A number that belongs to no status gives an empty key.
    EXPECT_EQ(PromotionEventStatusUtility::key(static_cast<PromotionEventStatus>(4)), "");
    // The empty text is no reward key, and the lookup is case-sensitive.
    EXPECT_FALSE(PromotionRewardUtility::contains(""));
    EXPECT_FALSE(PromotionRewardUtility::contains("NONE"));
}

}  // namespace
