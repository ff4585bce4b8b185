// The translated text, the news and ads records read from the web form and written for the pages, and
// the validity and country filter, over small bodies that show each rule.

#include <Ads.h>
#include <AdsFilter.h>
#include <JsonSerializer.h>
#include <News.h>
#include <NewsFilter.h>
#include <Translation.h>

#include <gtest/gtest.h>

#include <picojson.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace VELTRANO;

// A record holding one translation, read and written the way the records use it.
struct Titled {
    Translation title;
    void load(cereal::JSONInputArchive& archive) {
        TranslationContainer::loadMember(archive, "title", title);
    }
    void save(cereal::JSONOutputArchive& archive) const {
        TranslationContainer::saveMember(archive, "title", title);
    }
};

picojson::value parsed(const std::string& text) {
    picojson::value value;
    const std::string error = picojson::parse(value, text);
    EXPECT_TRUE(error.empty()) << error << " in " << text;
    return value;
}

// The first `count` member names of a written object, in the order written.
std::vector<std::string> keyOrder(const std::string& object_text, size_t count) {
    std::vector<std::string> keys;
    // picojson's object is a map: the order is read off the text, which has one member per line.
    size_t at = 0;
    while ((at = object_text.find('\n', at)) != std::string::npos) {
        ++at;
        const size_t quote = object_text.find_first_not_of(' ', at);
        if (quote == std::string::npos || object_text[quote] != '"') {
            continue;
        }
        const size_t end = object_text.find('"', quote + 1);
        if (object_text.compare(end + 1, 1, ":") == 0) {
            keys.push_back(object_text.substr(quote + 1, end - quote - 1));
        }
    }
    keys.resize(std::min(count, keys.size()));
    return keys;
}

TEST(Translation, ReadsTheEnumerationsLanguagesWhenTheyAreTextsAndWritesThemWrapped) {
    struct Case {
        const char* body;
        const char* written;
    };
    const Case cases[] = {
        {R"({"title": {"ja": "x", "fr": "y"}})", R"({"title":{"dictionary":{"ja":"x"}}})"},
        {R"({"title": {"en": 5, "ja": "j", "ko": "k"}})", R"({"title":{"dictionary":{"ja":"j","ko":"k"}}})"},
        {R"({"title": {"ko": "k", "en": "e"}})", R"({"title":{"dictionary":{"en":"e","ko":"k"}}})"},
        {R"({"title": {}})", R"({"title":{"dictionary":{}}})"},
        {R"({"title": ["ja"]})", R"({"title":{"dictionary":{}}})"},
        {R"({"title": {"x": {"ja": "n"}, "ja": "first", "ko": [1], "ja": "second", "en": null, "y": 1.5}})",
         R"({"title":{"dictionary":{"ja":"first"}}})"},
    };
    for (const Case& c : cases) {
        const auto record = JsonSerializer::deserialize<Titled>(c.body);
        ASSERT_TRUE(record) << c.body;
        EXPECT_EQ(parsed(JsonSerializer::serialize(*record)), parsed(c.written)) << c.body;
    }
}

// A news item with every field, meant for JP and KR over [100, 200).
NewsItem newsItem(const std::string& id, int64_t from, int64_t until, std::set<Country> countries) {
    NewsItem item;
    item.id = id;
    item.title.texts[Language::japanese] = "t-" + id;
    item.description.texts[Language::english] = "d-" + id;
    item.validFrom = from;
    item.validUntil = until;
    item.availableCountries = std::move(countries);
    return item;
}

struct FilterCase {
    const char* name;
    int64_t from;
    int64_t until;
    std::set<Country> countries;
    int64_t now;
    Country country;
    bool kept;
};

const FilterCase kFilterCases[] = {
    {"FromEqualsNow", 100, 200, {Country::JP}, 100, Country::JP, true},
    {"UntilEqualsNow", 100, 200, {Country::JP}, 200, Country::JP, false},
    {"BeforeFrom", 100, 200, {Country::JP}, 99, Country::JP, false},
    {"FromEqualsUntil", 150, 150, {Country::JP}, 150, Country::JP, false},
    {"FromAfterUntil", 200, 100, {Country::JP}, 150, Country::JP, false},
    {"NoCountry", 100, 200, {}, 150, Country::JP, false},
    {"BothForJp", 100, 200, {Country::JP, Country::KR}, 150, Country::JP, true},
    {"BothForKr", 100, 200, {Country::JP, Country::KR}, 150, Country::KR, true},
    {"KrOnlyForJp", 100, 200, {Country::KR}, 150, Country::JP, false},
    {"NegativeWindow", -200, -100, {Country::KR}, -150, Country::KR, true},
};

class Filter : public ::testing::TestWithParam<FilterCase> {};

TEST_P(Filter, KeepsAnItemOnlyInsideItsWindowForItsCountries) {
    const FilterCase& c = GetParam();
    News news;
    news.type = "t";
    news.about = "a";
    news.issuedAt = 77;
    news.fetchedAt = InformationTime(std::chrono::microseconds(5));
    news.items = {newsItem("before", 0, 1000, {c.country}), newsItem("x", c.from, c.until, c.countries),
                  newsItem("after", 0, 1000, {c.country})};
    if (c.now < 0) {
        news.items.front().validFrom = news.items.back().validFrom = -1000;
    }
    const News out = NewsFilter::filter(news, c.now, c.country);
    std::vector<std::string> ids;
    for (const auto& item : out.items) {
        ids.push_back(item.id);
    }
    EXPECT_EQ(ids, c.kept ? (std::vector<std::string>{"before", "x", "after"})
                          : (std::vector<std::string>{"before", "after"}));
    EXPECT_EQ(JsonSerializer::serialize(out), JsonSerializer::serialize(c.kept ? news : [&] {
                  News expected = news;
                  expected.items.erase(expected.items.begin() + 1);
                  return expected;
              }()));
    EXPECT_EQ(out.fetchedAt, news.fetchedAt);
}

INSTANTIATE_TEST_SUITE_P(Cases, Filter, ::testing::ValuesIn(kFilterCases),
                         [](const ::testing::TestParamInfo<FilterCase>& tested) {
                             return std::string(tested.param.name);
                         });

TEST(Filter, NothingKeptLeavesAnEmptyListWithTheOtherFields) {
    Ads ads;
    ads.type = "promo";
    ads.about = "about";
    ads.issuedAt = -3;
    AdsItem item;
    item.validFrom = 0;
    item.validUntil = 10;
    item.availableCountries = {Country::KR};
    ads.items = {item};
    EXPECT_EQ(parsed(JsonSerializer::serialize(AdsFilter::filter(ads, 5, Country::JP))),
              parsed(R"({"type":"promo","about":"about","items":[],"issued_at":-3})"));
}

TEST(NewsRecord, AnEmptyObjectIsARecordWithNothingInIt) {
    const auto news = JsonSerializer::deserialize<News>("{}");
    ASSERT_TRUE(news);
    EXPECT_NE(news->fetchedAt, InformationTime{});
    EXPECT_EQ(parsed(JsonSerializer::serialize(*news)),
              parsed(R"({"type":"","about":"","items":[],"issued_at":0})"));
}

TEST(NewsRecord, ReadsLenientlyAndWritesThePagesFormInItsOrder) {
    const std::string body = R"({
        "issued_at": 1700000000123, "about": "ab", "type": "news",
        "news": [
            {"id": "full", "title": {"ja": "T"}, "validFrom": 10, "validUntil": 20,
             "description": {"en": "D"}, "link": "https://l/1", "targetIdps": ["hvid-kr", "hvid-jp", "other"]},
            {"id": "noUntil", "title": {"en": "x"}, "validFrom": 10, "description": {"en": "D"},
             "targetIdps": ["hvid-jp"]},
            {"id": "badCountry", "title": {}, "validFrom": 1, "validUntil": 2, "targetIdps": ["hvid-jp", 3]},
            {"id": "badDescription", "title": {}, "validFrom": 1, "validUntil": 2, "description": "D",
             "link": "kept?", "targetIdps": ["hvid-jp"]},
            7,
            {"id": 5, "title": {"ja": "never"}}
        ]})";
    const auto news = JsonSerializer::deserialize<News>(body);
    ASSERT_TRUE(news);
    ASSERT_EQ(news->items.size(), 6u);
    const std::string written = JsonSerializer::serialize(*news);
    EXPECT_EQ(parsed(written), parsed(R"({"type":"news","about":"ab","issued_at":1700000000123,"items":[
        {"id":"full","validFrom":10,"validUntil":20,"title":{"dictionary":{"ja":"T"}},
         "description":{"dictionary":{"en":"D"}},"link":"https://l/1","availableCountries":["JP","KR"]},
        {"id":"noUntil","validFrom":10,"validUntil":0,"title":{"dictionary":{"en":"x"}},
         "description":{"dictionary":{}},"link":"","availableCountries":[]},
        {"id":"badCountry","validFrom":1,"validUntil":2,"title":{"dictionary":{}},
         "description":{"dictionary":{}},"link":"","availableCountries":[]},
        {"id":"badDescription","validFrom":1,"validUntil":2,"title":{"dictionary":{}},
         "description":{"dictionary":{}},"link":"","availableCountries":["JP"]},
        {"id":"","validFrom":0,"validUntil":0,"title":{"dictionary":{}},
         "description":{"dictionary":{}},"link":"","availableCountries":[]},
        {"id":"","validFrom":0,"validUntil":0,"title":{"dictionary":{}},
         "description":{"dictionary":{}},"link":"","availableCountries":[]}]})"));
    EXPECT_EQ(keyOrder(written, 14),
              (std::vector<std::string>{"type", "about", "items", "id", "validFrom", "validUntil", "title",
                                        "dictionary", "ja", "description", "dictionary", "en", "link",
                                        "availableCountries"}))
        << written;
    // The item without validUntil is never shown, even inside its other bounds.
    EXPECT_EQ(NewsFilter::filter(*news, 15, Country::JP).items.size(), 1u);
}

TEST(NewsRecord, AMissingOrMistypedTopLevelMemberEndsTheReadingWithWhatWasRead) {
    struct Case {
        const char* body;
        const char* written;
    };
    const Case cases[] = {
        {R"({"type": "t", "about": 3, "news": [{"id": "a"}], "issued_at": 9})",
         R"({"type":"t","about":"","items":[],"issued_at":0})"},
        {R"({"type": "t", "about": "a", "news": {}, "issued_at": 9})",
         R"({"type":"t","about":"a","items":[],"issued_at":0})"},
        {R"({"type": "t", "about": "a", "news": [], "issued_at": 1.5})",
         R"({"type":"t","about":"a","items":[],"issued_at":0})"},
        {R"(["type", "about"])", R"({"type":"","about":"","items":[],"issued_at":0})"},
        {"{\"type\": \"\\u0001\\t\xc3\xa9\xe6\x97\xa5\", \"about\": \"\\u001fx\"}",
         "{\"type\":\"\\u0001\\t\xc3\xa9\xe6\x97\xa5\",\"about\":\"\\u001fx\",\"items\":[],\"issued_at\":0}"},
    };
    for (const Case& c : cases) {
        const auto news = JsonSerializer::deserialize<News>(c.body);
        ASSERT_TRUE(news) << c.body;
        EXPECT_EQ(parsed(JsonSerializer::serialize(*news)), parsed(c.written)) << c.body;
    }
}

TEST(NewsRecord, BodiesThatAreNotAnObjectOrArrayOrNestTooDeepAreRefused) {
    std::string deep(1000000, '[');
    deep += std::string(1000000, ']');
    for (const std::string& body : {std::string("not json"), std::string("5"), std::string("\"text\""),
                                    std::string("null"), std::string(""), std::string("{\"type\": "), deep}) {
        EXPECT_FALSE(JsonSerializer::deserialize<News>(body)) << body.substr(0, 20);
        EXPECT_FALSE(JsonSerializer::deserialize<Ads>(body)) << body.substr(0, 20);
    }
}

std::vector<std::string> adIds(const Ads& ads) {
    std::vector<std::string> ids;
    for (const auto& item : ads.items) {
        ids.push_back(item.id);
    }
    return ids;
}

std::string adsBody(const std::vector<std::string>& index_members) {
    std::string body = R"({"type": "ads", "about": "", "ads": [)";
    char id = 'A';
    for (const std::string& member : index_members) {
        body += std::string(id == 'A' ? "" : ",") + R"({"id": ")" + id + R"(", "title": {}, "validFrom": 0,
            "validUntil": 10, "targetIdps": ["hvid-jp"])" +
                (member.empty() ? "" : ", \"displayIndex\": " + member) + "}";
        ++id;
    }
    return body + R"(], "issued_at": 1})";
}

TEST(AdsRecord, DisplayOrderPutsIndexedAdsFirstStableAndTheRestLast) {
    struct Case {
        std::vector<std::string> indexes;
        std::vector<std::string> order;
    };
    const Case cases[] = {
        {{"2", "-1", "0", "2", "-1"}, {"C", "A", "D", "B", "E"}},
        {{"0", "-5"}, {"B", "A"}},
        {{"", "3", "1.5", "\"2\"", "true", "0"}, {"F", "B", "A", "C", "D", "E"}},
        {{"9223372036854775807", "-9223372036854775808", "18446744073709551615"}, {"B", "A", "C"}},
    };
    for (const Case& c : cases) {
        auto ads = JsonSerializer::deserialize<Ads>(adsBody(c.indexes));
        ASSERT_TRUE(ads);
        ads->sortForDisplay();
        EXPECT_EQ(adIds(*ads), c.order) << adsBody(c.indexes);
    }
}

TEST(AdsRecord, ReadsLinksOnlyTogetherAndWritesThePagesFormInItsOrder) {
    const auto ads = JsonSerializer::deserialize<Ads>(R"({"type": "t", "about": "a", "issued_at": 4, "ads": [
        {"id": "noLink", "title": {"ko": "K"}, "validFrom": 1, "validUntil": 2, "imageLink": "https://i/1",
         "displayIndex": 3, "targetIdps": ["hvid-kr"]},
        {"id": "both", "title": {"en": "E", "ja": "J"}, "validFrom": 1, "validUntil": 2, "link": "https://l",
         "imageLink": "https://i/2"}]})");
    ASSERT_TRUE(ads);
    const std::string written = JsonSerializer::serialize(*ads);
    EXPECT_EQ(parsed(written), parsed(R"({"type":"t","about":"a","issued_at":4,"items":[
        {"id":"noLink","validFrom":1,"validUntil":2,"title":{"dictionary":{"ko":"K"}},"link":"",
         "imageLink":"","displayIndex":3,"availableCountries":["KR"]},
        {"id":"both","validFrom":1,"validUntil":2,"title":{"dictionary":{"en":"E","ja":"J"}},
         "link":"https://l","imageLink":"https://i/2","displayIndex":-1,"availableCountries":[]}]})"));
    EXPECT_EQ(keyOrder(written, 13),
              (std::vector<std::string>{"type", "about", "items", "id", "validFrom", "validUntil", "title",
                                        "dictionary", "ko", "link", "imageLink", "displayIndex",
                                        "availableCountries"}))
        << written;
}

}  // namespace
