// The news and ads providers through the real web client and web access against the local web
// services over HTTPS: the stored news and ads reach the pages filtered for the account's country and
// in display order; a failed answer and a dropped connection as the web client meets them.

#include "InformationFixture.h"

#include <WebAccess.h>
#include <WebApiServiceFixture.h>

#include <QLWebApi_.h>

#include <gtest/gtest.h>

#include <picojson.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace VELTRANO;
using namespace VELTRANO::TestInformation;
using veltrano_test::WebApiService;
using Widgets = std::vector<std::string>;

const std::string kToken = "tok-information-5e1f";

// The ids of the "items" of a page's JSON text, in order.
std::vector<std::string> itemIds(const std::string& json) {
    std::vector<std::string> ids;
    picojson::value value;
    if (!picojson::parse(value, json).empty() || !value.is<picojson::object>()) {
        return {"<not an object: " + json + ">"};
    }
    for (const auto& item : value.get("items").get<picojson::array>()) {
        ids.push_back(item.get("id").to_str());
    }
    return ids;
}

class InformationOverHttps : public ::testing::Test {
protected:
    void SetUp() override {
        m_service.clear();
        m_service.issueToken(kToken);
        ASSERT_TRUE(m_client.initialize({WebApiService::shared().base(), ""}));
        m_client.setSessionObj(kToken, false);
        m_access->initialize(m_dependency->account, &m_client);
        m_news = std::make_shared<NewsProvider>(NewsProvider::Config{60}, m_dependency, m_access,
                                                m_panel.manager, m_clock);
        m_ads = std::make_shared<AdsProvider>(AdsProvider::Config{3600}, m_dependency, m_access,
                                              m_panel.manager, m_clock);
    }
    void TearDown() override { EXPECT_TRUE(m_client.finalize()); }

    // Runs the main queue until the panel has announced `count` widgets in all; those announced.
    Widgets announced(size_t count) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (m_panel.widgets.size() < count && std::chrono::steady_clock::now() < deadline) {
            m_panel.queue->runPending();
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return m_panel.take();
    }

    NewsPanel m_panel;
    veltrano::test::WebServicesProcess& m_service = WebApiService::shared().process();
    qlwebapi::QLWebApi_ m_client;
    std::shared_ptr<ManualClock> m_clock = std::make_shared<ManualClock>();  // 1700000000 s
    std::shared_ptr<FakeDependency> m_dependency = std::make_shared<FakeDependency>();
    std::shared_ptr<WebAccess> m_access = std::make_shared<WebAccess>();
    std::shared_ptr<NewsProvider> m_news;
    std::shared_ptr<AdsProvider> m_ads;
};

TEST_F(InformationOverHttps, TheNewsReachThePagesForTheAccountsCountry) {
    ASSERT_TRUE(m_news->fetchNews(false));
    EXPECT_EQ(announced(3), (Widgets{"1", "2", "1"}));
    EXPECT_EQ(m_news->getNewsStatus(), LoadingStatus::idle);
    EXPECT_EQ(itemIds(m_news->getNewsJsonString()), (std::vector<std::string>{"n-both", "n-jp"}));
    m_dependency->account->setCountryCode("KR");
    EXPECT_EQ(itemIds(m_news->getNewsJsonString()), (std::vector<std::string>{"n-both", "n-kr"}));
    const auto sent = m_service.requests();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].method, "GET");
    EXPECT_EQ(sent[0].path, "/news");
    EXPECT_EQ(sent[0].query, "");
}

TEST_F(InformationOverHttps, TheAdsAreAskedForTheLocaleAndReadInDisplayOrder) {
    struct Case {
        const char* country;
        std::optional<Language> language;
        const char* query;
        std::vector<std::string> shown;
    };
    const Case cases[] = {
        {"JP", Language::japanese, "targetIdp=hvid-jp&lang=ja", {"a-first", "a-second", "a-unindexed"}},
        {"KR", std::nullopt, "targetIdp=hvid-kr", {"a-kr", "a-unindexed"}},
        {"", Language::japanese, "lang=ja", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.query);
        m_service.clear();
        m_dependency->account->setCountryCode(c.country);
        m_dependency->system->language = c.language;
        ASSERT_TRUE(m_ads->fetchAds(true));
        EXPECT_EQ(announced(3), (Widgets{"3", "4", "3"}));
        const auto sent = m_service.requests();
        ASSERT_EQ(sent.size(), 1u);
        EXPECT_EQ(sent[0].path, "/ads");
        EXPECT_EQ(sent[0].query, c.query);
        if (c.shown.empty()) {
            EXPECT_EQ(m_ads->getAdsJsonString(), "");  // no known country: nothing to read
        } else {
            EXPECT_EQ(itemIds(m_ads->getAdsJsonString()), c.shown);
        }
    }
}

TEST_F(InformationOverHttps, AServerErrorLeavesTheNewsAsTheyWere) {
    ASSERT_TRUE(m_news->fetchNews(false));
    announced(3);
    const std::string before = m_news->getNewsJsonString();
    m_service.queueAnswer(R"({"path": "/news", "status": 500, "body": "{}"})");
    ASSERT_TRUE(m_news->fetchNews(true));
    EXPECT_EQ(announced(2), (Widgets{"1", "1"}));
    EXPECT_EQ(m_news->getNewsStatus(), LoadingStatus::idle);
    EXPECT_EQ(m_news->getNewsJsonString(), before);
    EXPECT_EQ(m_service.requests().size(), 2u);
}

TEST_F(InformationOverHttps, ADroppedConnectionIsTriedAgainAndTheSecondAnswerStored) {
    // The first request of this test's client goes out on a new connection (the transport keeps one
    // per worker thread), so the drop reaches the client instead of a silent resend on a kept one.
    m_service.queueAnswer(R"({"path": "/news", "drop": true})");
    ASSERT_TRUE(m_news->fetchNews(false));
    // Loading; idle after the dropped attempt; the stored answer of the second attempt, idle again.
    EXPECT_EQ(announced(4), (Widgets{"1", "1", "2", "1"}));
    EXPECT_EQ(itemIds(m_news->getNewsJsonString()), (std::vector<std::string>{"n-both", "n-jp"}));
    EXPECT_EQ(m_service.requests().size(), 2u);
}

TEST_F(InformationOverHttps, AnUnreadableBodyKeepsTheNewsAndAnnouncesNoContent) {
    ASSERT_TRUE(m_news->fetchNews(false));
    announced(3);
    const std::string before = m_news->getNewsJsonString();
    const std::string deep = std::string(1000000, '[') + std::string(1000000, ']');
    for (const std::string& body : {std::string("<html>not json</html>"), std::string("[1, 2]x"), deep}) {
        picojson::object answer;
        answer["path"] = picojson::value("/news");
        answer["body"] = picojson::value(body);
        m_service.queueAnswer(picojson::value(answer).serialize());
        ASSERT_TRUE(m_news->fetchNews(true));
        EXPECT_EQ(announced(2), (Widgets{"1", "1"})) << body.substr(0, 20);
        EXPECT_EQ(m_news->getNewsJsonString(), before);
    }
}

}  // namespace
