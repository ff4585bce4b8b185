// The promotion holder through the real web client and web access against the local web services over
// HTTPS: the list for the account's locale, a registration that the service records and that refreshes
// the registered list and the mission progress, ids that need percent-encoding, and answers the service
// was told to fail.

#include "InformationFixture.h"

#include <PromotionHolder.h>
#include <WebAccess.h>
#include <WebApiServiceFixture.h>

#include <QLWebApi_.h>

#include <gtest/gtest.h>

#include <picojson.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace VELTRANO;
using namespace VELTRANO::TestInformation;
using veltrano_test::WebApiService;
using Widgets = std::vector<std::string>;

// Drives a PromotionHolder whose requests pass through WebAccess and the web client to a service
// shared by the tests. Answers come back on the main queue, which runs only while until() pumps
// it, so a test starts a fetch, waits for a condition and then reads the holder's JSON strings,
// the announced widgets and the service's request log. SetUp clears the service first because the
// tests compare absolute request counts. The clock stands still here, so a repeated download of a
// held record has to be forced.
const std::string kToken = "tok-promotion-77c2";

// Unreadable text is reported as a non-fatal failure, and the caller receives whatever picojson
// left in the value.
picojson::value parsed(const std::string& json) {
    picojson::value value;
    const std::string error = picojson::parse(value, json);
    EXPECT_TRUE(error.empty()) << json;
    return value;
}

class PromotionsOverHttps : public ::testing::Test {
protected:
    void SetUp() override {
        m_service.clear();
        // The service has to know the token that the client sends as its session below.
        m_service.issueToken(kToken);
        ASSERT_TRUE(m_client.initialize({WebApiService::shared().base(), ""}));
        m_client.setSessionObj(kToken, false);
        m_access->initialize(m_dependency->account, &m_client);
        // The one dependency object fills both dependency roles and the one web access fills all
        // four access roles, so every request of the holder takes the same route. Both are
        // initialized or filled in before the holder starts.
        m_holder = std::make_shared<PromotionHolder>(
            PromotionHolderConfig{{3600}, {3600}, {60}, {3600}},
            PromotionHolder::Dependency{m_dependency, m_dependency},
            PromotionHolder::AccessDelegate{m_access, m_access, m_access, m_access}, m_panel.manager,
            m_clock);
        m_holder->initialize();
    }
    void TearDown() override {
        // The holder ends before the client that carries its requests.
        m_holder->finalize();
        EXPECT_TRUE(m_client.finalize());
    }

    // Runs the main queue until `done` holds (the web answers arrive through it); false at the deadline.
    template <typename Condition>
    bool until(Condition done) {
        // The deadline uses the real steady clock, as the manual clock of the fixture would never
        // reach it.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (!done() && std::chrono::steady_clock::now() < deadline) {
            m_panel.queue->runPending();
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        // One more run handles what was queued by the time the condition came true, such as
        // further announcements. The condition is then evaluated again, so an answer handled in
        // this last run still counts at the deadline.
        m_panel.queue->runPending();
        return done();
    }

    bool settled(const std::string& json) {
        // The empty text is tested first because parsing it would record a failure while the test
        // is merely still waiting.
        return !json.empty() && !parsed(json).get("isLoading").get<bool>();
    }

    std::vector<std::string> sentPaths() {
        std::vector<std::string> paths;
        for (const auto& request : m_service.requests()) {
            // The query is left out, so tests that care about it read the request itself.
            paths.push_back(request.method + " " + request.path);
        }
        return paths;
    }

    NewsPanel m_panel;
    veltrano::test::WebServicesProcess& m_service = WebApiService::shared().process();
    // Declared before the web access and the holder, and therefore destroyed after them: the web
    // access is given its plain address.
    qlwebapi::QLWebApi_ m_client;
    std::shared_ptr<ManualClock> m_clock = std::make_shared<ManualClock>();
    std::shared_ptr<FakeDependency> m_dependency = std::make_shared<FakeDependency>();
    std::shared_ptr<WebAccess> m_access = std::make_shared<WebAccess>();
    std::shared_ptr<PromotionHolder> m_holder;
};

TEST_F(PromotionsOverHttps, TheListIsAskedForTheLocaleAndAFailureKeepsIt) {
    ASSERT_TRUE(m_holder->fetchPromotion(false));
    // The list reads as empty text until the first download has arrived.
    ASSERT_TRUE(until([&] { return !m_holder->getPromotionJsonString().empty(); }));
    const picojson::value list = parsed(m_holder->getPromotionJsonString());
    ASSERT_EQ(list.get("items").get<picojson::array>().size(), 1u);  // the JP campaigns
    EXPECT_EQ(list.get("items").get(0).get("id").to_str(), "p-jam");
    EXPECT_EQ(list.get("items").get(0).get("status").to_str(), "ongoing");
    ASSERT_EQ(m_service.requests().size(), 1u);
    EXPECT_EQ(m_service.requests()[0].query, "targetIdp=hvid-jp&lang=ja");

    const std::string held = m_holder->getPromotionJsonString();
    // Drops the announcements of the first download, so that the comparison below sees those of
    // the failing one alone.
    m_panel.take();
    m_service.queueAnswer(R"({"path": "/promotions", "status": 500, "body": "{}"})");
    ASSERT_TRUE(m_holder->fetchPromotion(true));
    // The service can log the request before the answer has passed through the main queue, so the
    // idle status is awaited as well as the count.
    ASSERT_TRUE(until([&] {
        return m_service.requests().size() == 2 && m_holder->getPromotionStatus() == LoadingStatus::idle;
    }));
    // Widget 5 is announced when loading starts and again when it ends. No other widget follows,
    // since the list did not change.
    EXPECT_EQ(m_panel.take(), (Widgets{"5", "5"}));
    EXPECT_EQ(m_holder->getPromotionJsonString(), held);

    // With an empty country code the targetIdp parameter is left out of the query instead of being
    // sent empty.
    m_dependency->account->setCountryCode("");
    ASSERT_TRUE(m_holder->fetchPromotion(true));
    ASSERT_TRUE(until([&] { return m_service.requests().size() == 3; }));
    EXPECT_EQ(m_service.requests()[2].query, "lang=ja");
}

TEST_F(PromotionsOverHttps, ARegistrationIsRecordedAndTheMissionsShowTheProgress) {
    ASSERT_TRUE(m_holder->fetchPromotionStatus("p-jam", false));
    ASSERT_TRUE(until([&] { return settled(m_holder->getPromotionStatusJsonString("p-jam")); }));
    // Reads the first task of the first mission from a newly fetched string on each call, so the
    // same lambda serves before and after the registration.
    const auto progress = [&] {
        return parsed(m_holder->getPromotionStatusJsonString("p-jam"))
            .get("missionProgressionItems")
            .get(0)
            .get("tasks")
            .get(0)
            .get("progressionData")
            .get("progress")
            .get<double>();
    };
    EXPECT_EQ(progress(), 0);

    ASSERT_TRUE(m_holder->registerForPromotion("p-jam"));
    // The registered list is the last step of the chain: the POST succeeds, then the list is
    // downloaded. Once it holds the id, the registration itself is over.
    ASSERT_TRUE(until([&] { return m_holder->getSelfPromotionIds() == std::vector<std::string>{"p-jam"}; }));
    EXPECT_EQ(m_holder->getPromotionRegistrationStatus(), LoadingStatus::idle);
    const auto widgets = m_panel.take();
    EXPECT_NE(std::find(widgets.begin(), widgets.end(), "14"), widgets.end());
    // The registration refreshes the registered list on its own but not the mission status, which
    // waits for a fetch by the page.
    EXPECT_EQ(sentPaths(),
              (std::vector<std::string>{"GET /promotions/p-jam/status", "POST /promotions/p-jam/register",
                                        "GET /promotions/me/registered"}));
    // The page asks again on widget 14; the new status is downloaded although the old one is fresh.
    ASSERT_TRUE(m_holder->fetchPromotionStatus("p-jam", true));
    // The status was already settled before this fetch, so the fourth request is awaited too.
    // Otherwise the old progress might be read.
    ASSERT_TRUE(until([&] {
        return m_service.requests().size() == 4 && settled(m_holder->getPromotionStatusJsonString("p-jam"));
    }));
    EXPECT_EQ(progress(), 1);
}

TEST_F(PromotionsOverHttps, AFailedRegistrationPostsNothing) {
    m_service.queueAnswer(R"({"path": "/promotions/p-jam/register", "status": 500, "body": "{}"})");
    ASSERT_TRUE(m_holder->registerForPromotion("p-jam"));
    // The status is idle both before and after, so the two announcements are awaited instead. The
    // list is read directly because take() would empty it.
    ASSERT_TRUE(until([&] { return m_panel.widgets.size() >= 2; }));
    EXPECT_EQ(m_panel.take(), (Widgets{"11", "11"}));
    EXPECT_EQ(m_holder->getPromotionRegistrationStatus(), LoadingStatus::idle);
    // Unlike after a success, no download of the registered list follows.
    EXPECT_EQ(sentPaths(), (std::vector<std::string>{"POST /promotions/p-jam/register"}));
    // An empty id is refused at once, and the request count stays at 1.
    EXPECT_FALSE(m_holder->registerForPromotion(""));
    EXPECT_EQ(m_service.requests().size(), 1u);
}

TEST_F(PromotionsOverHttps, IdsThatNeedEncodingTravelAsOneSegmentAndComeBackUnderTheSameId) {
    // Sent as they are, these would change the request: the slash adds a segment, the question
    // mark starts a query, a bare percent sign begins an escape, and the last id holds the two
    // UTF-8 bytes of an accented letter.
    const std::string ids[] = {"a/b", "what?x=1", "100%", "caf\xc3\xa9"};
    for (const std::string& id : ids) {
        SCOPED_TRACE(id);
        // Restarts the log for each id, so that the loop below sees the requests of this id alone.
        m_service.clear();
        ASSERT_TRUE(m_holder->fetchPromotionDetails(id, false));
        ASSERT_TRUE(m_holder->fetchPromotionStatus(id, false));
        ASSERT_TRUE(until([&] {
            return settled(m_holder->getPromotionDetailsJsonString(id)) &&
                   settled(m_holder->getPromotionStatusJsonString(id));
        }));
        EXPECT_EQ(parsed(m_holder->getPromotionDetailsJsonString(id)).get("id").to_str(), id);
        EXPECT_EQ(parsed(m_holder->getPromotionDetailsJsonString(id)).get("reward").to_str(), "lottery");
        EXPECT_EQ(parsed(m_holder->getPromotionStatusJsonString(id)).get("id").to_str(), id);
        for (const auto& request : m_service.requests()) {
            // /promotions/ID/status has 3 slashes and /promotions/ID has 2. An unencoded a/b would
            // raise these to 4 and 3.
            EXPECT_EQ(std::count(request.path.begin(), request.path.end(), '/'),
                      request.method == "GET" && request.path.find("/status") != std::string::npos ? 3 : 2)
                << request.path;
            EXPECT_EQ(request.query.find("x=1"), std::string::npos);
        }
    }
}

TEST_F(PromotionsOverHttps, AnUnreadableOrForeignBodyKeepsTheHeldRecordAndEndsTheLoading) {
    ASSERT_TRUE(m_holder->fetchPromotionDetails("p-jam", false));
    ASSERT_TRUE(until([&] { return settled(m_holder->getPromotionDetailsJsonString("p-jam")); }));
    const std::string held = m_holder->getPromotionDetailsJsonString("p-jam");
    // The three bodies fail in different ways: one is no JSON, one is well-formed but carries the
    // id of another promotion, and one has a number where the object belongs.
    for (const std::string& body : {std::string("<html>"), std::string(R"({"promotion": {"id": "p-kr"}})"),
                                    std::string(R"({"promotion": 3})")}) {
        SCOPED_TRACE(body);
        picojson::object answer;
        answer["path"] = picojson::value("/promotions/p-jam");
        // Building the answer with picojson escapes the quotes of the inner body, which is itself
        // JSON text.
        answer["body"] = picojson::value(body);
        m_service.queueAnswer(picojson::value(answer).serialize());
        const size_t before = m_service.requests().size();
        ASSERT_TRUE(m_holder->fetchPromotionDetails("p-jam", true));
        ASSERT_TRUE(until([&] {
            return m_service.requests().size() == before + 1 &&
                   settled(m_holder->getPromotionDetailsJsonString("p-jam"));
        }));
        // The whole text is compared, isLoading included, so neither the content nor the loading
        // mark may differ from before.
        EXPECT_EQ(m_holder->getPromotionDetailsJsonString("p-jam"), held);
    }
}

}  // namespace
