// The news and ads providers over a web access that holds the requests it was given: the cache time on
// a moved clock, the status and content announcements, the handling of every kind of answer, and what
// the pages read for the account's country.

#include "InformationFixture.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace VELTRANO;
using namespace VELTRANO::TestInformation;
using namespace std::chrono_literals;
using Widgets = std::vector<std::string>;

// The web access: every request is held with its handler; `queued` is what the web client answers.
class FakeAccess final : public NewsAccessDelegate, public AdsAccessDelegate {
public:
    // The handler is kept even when the request is refused through queued, so the number of
    // handlers counts the attempts and not the accepted requests.
    bool downloadNews(WebResultCallback callback) override {
        handlers.push_back(std::move(callback));
        return queued;
    }
    // Only ads requests record a locale, because news requests carry none.
    bool downloadAds(const LocaleParameter& parameter, WebResultCallback callback) override {
        locales.push_back(parameter);
        handlers.push_back(std::move(callback));
        return queued;
    }
    /** Answers the latest request; what its handler returned. */
    bool answer(int32_t result, const std::string& body) {
        WebResponse response;
        response.result = result;
        response.body = body;
        // Needs at least one held request. The handler stays in the list after it was called, so
        // the count goes on growing over a test and a further answer without a new request would
        // reach the same handler again.
        return handlers.back()(response);
    }

    bool queued = true;
    std::vector<WebResultCallback> handlers;
    std::vector<LocaleParameter> locales;
};

std::string newsBody(const std::string& id, const std::string& idps = R"(["hvid-jp"])") {
    // The validity from 1000 to 1800000000 covers the clock of these tests, and hvid-jp matches
    // the country of the fixture's account, so the item is visible to the pages by default.
    return R"({"type": "news", "about": "", "issued_at": 1, "news": [{"id": ")" + id +
           R"(", "title": {"ja": "t"}, "validFrom": 1000, "validUntil": 1800000000, "targetIdps": )" + idps +
           "}]}";
}

class NewsProviderTest : public ::testing::Test {
protected:
    NewsProviderTest() {
        // The record stays fresh for 60 seconds on the manual clock, so tests move the time
        // instead of waiting.
        m_provider = std::make_shared<NewsProvider>(NewsProvider::Config{60}, m_dependency, m_access,
                                                    m_panel.manager, m_clock);
    }

    // A successful first download of `body`; the announcements are taken.
    void downloaded(const std::string& body) {
        // Works only while no fresh record is held: otherwise the fetch would start no request and
        // the answer would go to an older handler. A failing ASSERT leaves this helper but not the
        // test that called it.
        ASSERT_TRUE(m_provider->fetchNews(false));
        ASSERT_TRUE(m_access->answer(0, body));
        m_panel.take();
    }

    NewsPanel m_panel;
    std::shared_ptr<ManualClock> m_clock = std::make_shared<ManualClock>();
    std::shared_ptr<FakeDependency> m_dependency = std::make_shared<FakeDependency>();
    std::shared_ptr<FakeAccess> m_access = std::make_shared<FakeAccess>();
    std::shared_ptr<NewsProvider> m_provider;
};

TEST_F(NewsProviderTest, ADownloadAnnouncesLoadingContentAndIdle) {
    EXPECT_EQ(m_provider->getNewsStatus(), LoadingStatus::idle);
    ASSERT_TRUE(m_provider->fetchNews(false));
    EXPECT_EQ(m_provider->getNewsStatus(), LoadingStatus::loading);
    // Widget 1 announces a change of the status, widget 2 new content.
    EXPECT_EQ(m_panel.take(), (Widgets{"1"}));
    EXPECT_TRUE(m_access->answer(0, newsBody("a")));
    EXPECT_EQ(m_provider->getNewsStatus(), LoadingStatus::idle);
    // The content is announced before the status returns to idle.
    EXPECT_EQ(m_panel.take(), (Widgets{"2", "1"}));
    EXPECT_NE(m_provider->getNewsJsonString().find("\"a\""), std::string::npos);
}

struct CacheCase {
    // Becomes part of the test name, so it must consist of letters and digits and be unique in the
    // table.
    const char* name;
    // Microseconds allow a step just short of the limit. A negative value sets the clock back.
    std::chrono::microseconds after;
    bool force;
    bool downloads;
};

// The limit itself is already stale: 60 seconds less one microsecond is fresh, 60 seconds is not.
// A record dated after the current time is stale too, so a clock that was set back cannot keep old
// news fresh until it catches up.
const CacheCase kCacheCases[] = {
    {"At59s", 59s, false, false},
    {"JustBefore60s", 60s - 1us, false, false},
    {"At60s", 60s, false, true},
    {"ForcedWhenFresh", 0s, true, true},
    {"FetchedInTheFuture", -1s, false, true},
    {"FetchedAnHourInTheFuture", -1h, false, true},
};

class NewsCache : public NewsProviderTest, public ::testing::WithParamInterface<CacheCase> {};

TEST_P(NewsCache, AFetchDownloadsOnlyWhenForcedOrTheRecordIsStale) {
    downloaded(newsBody("a"));
    m_clock->advance(GetParam().after);
    EXPECT_TRUE(m_provider->fetchNews(GetParam().force));
    // The first download already left one handler, so 2 means that a new request was made.
    EXPECT_EQ(m_access->handlers.size(), GetParam().downloads ? 2u : 1u);
    // A fetch answered from the cache still announces the content, so a page that asks gets its
    // signal either way. The status is not announced, as nothing is loading.
    EXPECT_EQ(m_panel.take(), GetParam().downloads ? Widgets{"1"} : Widgets{"2"});
    EXPECT_EQ(m_provider->getNewsStatus(),
              GetParam().downloads ? LoadingStatus::loading : LoadingStatus::idle);
}

INSTANTIATE_TEST_SUITE_P(Cases, NewsCache, ::testing::ValuesIn(kCacheCases),
                         [](const ::testing::TestParamInfo<CacheCase>& tested) {
                             return std::string(tested.param.name);
                         });

// The times add up as follows: news at 0, a failed forced download at 50, a fetch at 60. Counted
// from the success the age is 60 and a download starts. Counted from the failure it would be 10
// and none would.
TEST_F(NewsProviderTest, TheCacheAgeCountsFromTheLastSuccessfulDownload) {
    downloaded(newsBody("a"));
    m_clock->advance(50s);
    ASSERT_TRUE(m_provider->fetchNews(true));
    EXPECT_FALSE(m_access->answer(-500, ""));  // a failure does not renew the record
    m_clock->advance(10s);
    ASSERT_TRUE(m_provider->fetchNews(false));
    // The three requests are the first download, the failed one and this one.
    EXPECT_EQ(m_access->handlers.size(), 3u);
    EXPECT_TRUE(m_access->answer(0, newsBody("b")));
    m_clock->advance(59s);
    m_panel.take();
    ASSERT_TRUE(m_provider->fetchNews(false));
    // The second success at 60 started a new period, so 59 seconds later the record is fresh and
    // the count stays at 3.
    EXPECT_EQ(m_access->handlers.size(), 3u);
    EXPECT_EQ(m_panel.take(), (Widgets{"2"}));
}

TEST_F(NewsProviderTest, FailedOrUnreadableAnswersKeepTheHeldNews) {
    struct Case {
        const char* name;
        int32_t result;
        std::string body;
        bool with_older;
        bool handled;
    };
    // A million nested arrays would exhaust the stack of a recursive parser that has no depth
    // limit. The answer has to be turned down like any other unreadable body.
    const std::string deep = std::string(1000000, '[') + std::string(1000000, ']');
    // The handler's result depends on what is held: an unreadable body counts as handled when
    // older news can still be shown and as failed when there is none. A failed request is not
    // handled even with older news.
    const Case cases[] = {
        {"status 500", -500, "", true, false},
        {"transport failure", -1, "", true, false},
        {"not JSON, older record", 0, "<html>", true, true},
        {"not JSON, no record", 0, "<html>", false, false},
        {"scalar", 0, "42", true, true},
        {"nested too deep", 0, deep, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new provider for each case keeps the news of one case out of the next. The web access
        // is shared, which works because answer() goes to the latest handler.
        auto provider = std::make_shared<NewsProvider>(NewsProvider::Config{60}, m_dependency, m_access,
                                                       m_panel.manager, m_clock);
        if (c.with_older) {
            ASSERT_TRUE(provider->fetchNews(false));
            ASSERT_TRUE(m_access->answer(0, newsBody("old")));
        }
        // This is empty text in the case without an older record, so the comparison below also
        // shows that an unreadable body creates none.
        const std::string before = provider->getNewsJsonString();
        m_panel.take();
        ASSERT_TRUE(provider->fetchNews(true));
        EXPECT_EQ(m_access->answer(c.result, c.body), c.handled);
        // The status goes to loading and back. Widget 2 is missing because the content stayed the
        // same.
        EXPECT_EQ(m_panel.take(), (Widgets{"1", "1"}));
        EXPECT_EQ(provider->getNewsStatus(), LoadingStatus::idle);
        EXPECT_EQ(provider->getNewsJsonString(), before);
    }
}

TEST_F(NewsProviderTest, ARequestTheWebClientDidNotTakeSetsTheStatusBackAndFails) {
    m_access->queued = false;
    EXPECT_FALSE(m_provider->fetchNews(false));
    EXPECT_EQ(m_provider->getNewsStatus(), LoadingStatus::idle);
    // Loading is announced before the web client is asked, so a refusal needs a second
    // announcement to take it back.
    EXPECT_EQ(m_panel.take(), (Widgets{"1", "1"}));
}

TEST_F(NewsProviderTest, WithoutItsWebAccessAFetchFailsAndTouchesNothing) {
    // The fixture gives up its reference and the fetch must then fail, which requires that the
    // provider does not keep the web access alive itself.
    m_access.reset();
    EXPECT_FALSE(m_provider->fetchNews(true));
    EXPECT_EQ(m_provider->getNewsStatus(), LoadingStatus::idle);
    // The missing access is noticed before the status is touched, so not even a short loading
    // phase is announced.
    EXPECT_TRUE(m_panel.take().empty());
}

TEST_F(NewsProviderTest, AnAnswerAfterTheProviderEndedIsDropped) {
    ASSERT_TRUE(m_provider->fetchNews(false));
    // The web access still holds the handler of a provider that no longer exists. The handler has
    // to notice this when it is called, without using the provider.
    m_provider.reset();
    // Takes the loading announcement of the fetch, so that the last check covers the late answer
    // alone.
    m_panel.take();
    EXPECT_FALSE(m_access->answer(0, newsBody("late")));
    EXPECT_TRUE(m_panel.take().empty());
}

TEST_F(NewsProviderTest, ThePagesReadTheNewsForTheAccountsKnownCountryOnly) {
    EXPECT_EQ(m_provider->getNewsJsonString(), "");  // nothing downloaded yet
    // The three items differ in one respect each: kr targets the other country, and later becomes
    // valid only at 1700000100.
    downloaded(R"({"type": "t", "about": "", "issued_at": 0, "news": [
        {"id": "jp", "title": {}, "validFrom": 0, "validUntil": 1800000000, "targetIdps": ["hvid-jp"]},
        {"id": "kr", "title": {}, "validFrom": 0, "validUntil": 1800000000, "targetIdps": ["hvid-kr"]},
        {"id": "later", "title": {}, "validFrom": 1700000100, "validUntil": 1800000000, "targetIdps": ["hvid-jp"]}]})");
    // Reads the text anew for each id and joins the ids in the order of this loop, so the result
    // says which items are visible and not how they are ordered.
    const auto ids = [this] {
        std::string out;
        for (const char* id : {"\"jp\"", "\"kr\"", "\"later\""}) {
            out += m_provider->getNewsJsonString().find(id) != std::string::npos ? id : "";
        }
        return out;
    };
    EXPECT_EQ(ids(), "\"jp\"");
    // No download takes place from here on. The changes of clock and country show at once, so
    // validity and target are applied when the news is read and not when it is stored.
    m_clock->advance(100s);
    EXPECT_EQ(ids(), "\"jp\"\"later\"");
    m_dependency->account->setCountryCode("KR");
    EXPECT_EQ(ids(), "\"kr\"");
    // An unknown country gives empty text, not an unfiltered list. The lower-case kr is unknown as
    // well.
    for (const char* unknown : {"", "US", "kr"}) {
        m_dependency->account->setCountryCode(unknown);
        EXPECT_EQ(m_provider->getNewsJsonString(), "") << unknown;
    }
    // A known country is set again, so that the empty result below comes from the missing account
    // and not from the code before it.
    m_dependency->account->setCountryCode("JP");
    m_dependency->account.reset();
    EXPECT_EQ(m_provider->getNewsJsonString(), "");
    m_dependency.reset();
    EXPECT_EQ(m_provider->getNewsJsonString(), "");
}

std::string adsBody() {
    std::string body = R"({"type": "ads", "about": "", "issued_at": 1, "ads": [)";
    // Holds two pairs of equal indexes and the negative value twice, so that the order of ties and
    // the place of negatives can both be seen.
    const char* indexes[] = {"2", "-1", "0", "2", "-1"};
    for (int i = 0; i < 5; ++i) {
        // The ids are the letters A to E in the order of arrival, one character each, which
        // order() relies on.
        body += std::string(i == 0 ? "" : ",") + R"({"id": ")" + std::string(1, static_cast<char>('A' + i)) +
                R"(", "title": {"en": "x"}, "validFrom": 0, "validUntil": 1800000000, "link": "l",
                "targetIdps": ["hvid-jp"], "displayIndex": )" +
                indexes[i] + "}";
    }
    return body + "]}";
}

class AdsProviderTest : public ::testing::Test {
protected:
    AdsProviderTest() {
        m_provider = std::make_shared<AdsProvider>(AdsProvider::Config{3600}, m_dependency, m_access,
                                                   m_panel.manager, m_clock);
    }

    std::string order() const {
        const std::string json = m_provider->getAdsJsonString();
        std::string out;
        for (size_t at = json.find("\"id\": \""); at != std::string::npos;
             at = json.find("\"id\": \"", at + 1)) {
            // The searched text is 7 characters long, so this is the first character of the id. It
            // works for one-letter ids and for text with one space after the colon.
            out += json[at + 7];
        }
        return out;
    }

    NewsPanel m_panel;
    std::shared_ptr<ManualClock> m_clock = std::make_shared<ManualClock>();
    std::shared_ptr<FakeDependency> m_dependency = std::make_shared<FakeDependency>();
    std::shared_ptr<FakeAccess> m_access = std::make_shared<FakeAccess>();
    std::shared_ptr<AdsProvider> m_provider;
};

TEST_F(AdsProviderTest, TheAdsAreStoredInDisplayOrderAndKeptForAnHour) {
    ASSERT_TRUE(m_provider->fetchAds(false));
    EXPECT_TRUE(m_access->answer(0, adsBody()));
    // For ads, widget 3 announces the status and widget 4 the content: loading, new content, idle.
    EXPECT_EQ(m_panel.take(), (Widgets{"3", "4", "3"}));
    // Zero and positive indexes come first in rising order, the negative ones last, and equal ones
    // stay as they arrived: C has 0, A and D have 2, B and E have -1.
    EXPECT_EQ(order(), "CADBE");
    // 3599 seconds are still fresh, and the content alone is announced. One second more reaches
    // the limit and starts a second request.
    m_clock->advance(3599s);
    ASSERT_TRUE(m_provider->fetchAds(false));
    EXPECT_EQ(m_access->handlers.size(), 1u);
    EXPECT_EQ(m_panel.take(), (Widgets{"4"}));
    m_clock->advance(1s);
    ASSERT_TRUE(m_provider->fetchAds(false));
    EXPECT_EQ(m_access->handlers.size(), 2u);
    EXPECT_EQ(m_panel.take(), (Widgets{"3"}));
}

TEST_F(AdsProviderTest, TheDownloadAsksForTheAccountsCountryAndTheLanguageWhenKnown) {
    struct Case {
        const char* country;
        std::optional<Language> language;
        std::optional<Country> idp;
    };
    // Country and language are independent of each other: an unknown country still sends the
    // language, and an unknown language still sends the country.
    const Case cases[] = {
        {"JP", Language::japanese, Country::JP}, {"KR", Language::korean, Country::KR},
        {"", Language::japanese, std::nullopt},  {"XX", std::nullopt, std::nullopt},
        {"JP", std::nullopt, Country::JP},
    };
    for (const Case& c : cases) {
        m_dependency->account->setCountryCode(c.country);
        m_dependency->system->language = c.language;
        // The earlier requests are never answered, so each forced fetch has to send a new request
        // while another is still under way.
        ASSERT_TRUE(m_provider->fetchAds(true)) << c.country;
        EXPECT_EQ(m_access->locales.back().targetIdp, c.idp) << c.country;
        EXPECT_EQ(m_access->locales.back().lang, c.language) << c.country;
    }
}

TEST_F(AdsProviderTest, WithoutTheDependencyOrEitherDataSourceNothingHappens) {
    ASSERT_TRUE(m_provider->fetchAds(false));
    ASSERT_TRUE(m_access->answer(0, adsBody()));
    m_panel.take();
    // The copies allow each source to be put back after its turn. They also keep the objects
    // alive, so that only the link from the dependency is missing.
    const auto system = m_dependency->system;
    const auto account = m_dependency->account;
    // The dependency comes last because it is not restored: with it gone, there is nothing left to
    // put the sources back into.
    for (const char* missing : {"system", "account", "dependency"}) {
        SCOPED_TRACE(missing);
        if (std::string(missing) == "system") {
            m_dependency->system.reset();
        } else if (std::string(missing) == "account") {
            m_dependency->account.reset();
        } else {
            m_dependency.reset();
        }
        EXPECT_FALSE(m_provider->fetchAds(false));  // even with fresh ads: no cache announcement
        EXPECT_FALSE(m_provider->fetchAds(true));
        EXPECT_TRUE(m_panel.take().empty());
        // The one handler belongs to the download at the start, so none of the attempts reached
        // the web access.
        EXPECT_EQ(m_access->handlers.size(), 1u);
        if (m_dependency) {
            m_dependency->system = system;
            m_dependency->account = account;
        }
    }
}

TEST_F(AdsProviderTest, AnAccountWithoutAKnownCountryDownloadsButReadsNothing) {
    m_dependency->account->setCountryCode("");
    ASSERT_TRUE(m_provider->fetchAds(false));
    // The download is accepted and stored without a known country, because the country matters for
    // the reading.
    ASSERT_TRUE(m_access->answer(0, adsBody()));
    EXPECT_EQ(m_provider->getAdsJsonString(), "");
    m_dependency->account->setCountryCode("JP");
    // The stored ads appear as soon as the country is known, without another request.
    EXPECT_EQ(order(), "CADBE");
}

TEST_F(AdsProviderTest, ARequestTheWebClientDidNotTakeSetsTheStatusBackAndFails) {
    m_access->queued = false;
    EXPECT_FALSE(m_provider->fetchAds(false));
    EXPECT_EQ(m_provider->getAdsStatus(), LoadingStatus::idle);
    // As with the news, loading is announced before the refusal and taken back after it, here with
    // the status widget of the ads.
    EXPECT_EQ(m_panel.take(), (Widgets{"3", "3"}));
}

}  // namespace
