// The promotion providers and their holder over a web access that holds each request with its handler
// until the test answers it: cache times on a moved clock, the status and content announcements in
// order, what the pages read while a download runs, failures, and the bus keys that refresh or drop
// what is held.

#include "InformationFixture.h"

#include <Broadcaster.h>
#include <BroadcastProvider.h>
#include <LifecycleState.h>
#include <Notification.h>
#include <ActivityParameter.h>
#include <PromotionHolder.h>

#include <gtest/gtest.h>

#include <picojson.h>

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

// Every promotion request is held: its kind ("list", "registered", "details <id>", "register <id>",
// "status <id>"), its locale and its handler; `queued` is what the web client answers.
class HeldAccess final : public PromotionAccessDelegate,
                         public PromotionDetailsAccessDelegate,
                         public PromotionStatusAccessDelegate,
                         public SelfPromotionAccessDelegate {
public:
    bool downloadPromotion(const LocaleParameter& parameter, WebResultCallback callback) override {
        return hold("list", parameter, std::move(callback));
    }
    bool downloadPromotionDetails(const PromotionDetailsParameter& parameter,
                                  WebResultCallback callback) override {
        return hold("details " + parameter.promotionId, parameter.locale, std::move(callback));
    }
    bool registerForPromotion(const std::string& id, WebResultCallback callback) override {
        return !id.empty() && hold("register " + id, {}, std::move(callback));
    }
    bool downloadPromotionStatus(const std::string& id, WebResultCallback callback) override {
        return hold("status " + id, {}, std::move(callback));
    }
    bool downloadRegisteredPromotion(WebResultCallback callback) override {
        return hold("registered", {}, std::move(callback));
    }

    /** Answers the request at `index` (default: the latest); what its handler returned. */
    bool answer(int32_t result, const std::string& body, int index = -1) {
        WebResponse response;
        response.result = result;
        response.body = result == 0 ? body : std::string();
        return handlers.at(index < 0 ? handlers.size() - 1 : static_cast<size_t>(index))(response);
    }

    bool queued = true;
    std::vector<std::string> sent;
    std::vector<LocaleParameter> locales;
    std::vector<WebResultCallback> handlers;

private:
    bool hold(std::string what, const LocaleParameter& locale, WebResultCallback callback) {
        if (!queued) {
            return false;
        }
        sent.push_back(std::move(what));
        locales.push_back(locale);
        handlers.push_back(std::move(callback));
        return true;
    }
};

picojson::value parsed(const std::string& json) {
    picojson::value value;
    const std::string error = picojson::parse(value, json);
    EXPECT_TRUE(error.empty()) << json;
    return value;
}

std::string listBody(const std::vector<std::string>& ids) {
    std::string items;
    for (const std::string& id : ids) {
        items += std::string(items.empty() ? "" : ",") + R"({"id": ")" + id + R"(", "title": {"en": "T"}})";
    }
    return R"({"promotions": [)" + items + "]}";
}

std::string detailsBody(const std::string& id, const std::string& title) {
    return R"({"promotion": {"id": ")" + id + R"(", "title": {"en": ")" + title +
           R"("}, "introduction": {"en": "i"}, "description": {"en": "d"}, "terms": {"en": "t"},
              "reward": "lottery", "missions": [{"missionId": "m1", "title": {"en": "M"},
              "description": {"en": "D"}, "tasks": []}]}})";
}

std::string statusBody(const std::string& id, const std::string& type = "total") {
    return R"({"promotionId": ")" + id + R"(", "missions": [{"missionId": "m1", "isCompleted": false,
              "tasks": [{"taskId": "t1", "isCompleted": true, "type": ")" +
           type + R"(", "data": {"goal": 3, "progress": 2}}]}]})";
}

class PromotionProviders : public ::testing::Test {
protected:
    PromotionProviders() {
        m_holder = std::make_shared<PromotionHolder>(
            PromotionHolderConfig{{3600}, {3600}, {60}, {3600}},
            PromotionHolder::Dependency{m_dependency, m_dependency},
            PromotionHolder::AccessDelegate{m_access, m_access, m_access, m_access}, m_panel.manager,
            m_clock);
        m_holder->initialize();
    }
    ~PromotionProviders() override { m_holder->finalize(); }

    static void post(Notification::Key key, std::any payload) {
        BroadcastProvider::broadcaster()->post(
            Notification(key, std::string(), {}, {{Notification::appendiceGeneralKey, std::move(payload)}}));
    }

    // The panel's announcements with their entity ids ("10 p1") since the last call.
    Widgets taken() { return m_panel.take(); }

    NewsPanel m_panel;
    std::shared_ptr<ManualClock> m_clock = std::make_shared<ManualClock>();
    std::shared_ptr<FakeDependency> m_dependency = std::make_shared<FakeDependency>();
    std::shared_ptr<HeldAccess> m_access = std::make_shared<HeldAccess>();
    std::shared_ptr<PromotionHolder> m_holder;
};

TEST_F(PromotionProviders, TheListIsReusedForItsCacheTimeAndAFailureKeepsIt) {
    ASSERT_TRUE(m_holder->fetchPromotion(false));
    EXPECT_EQ(m_holder->getPromotionStatus(), LoadingStatus::loading);
    EXPECT_TRUE(m_access->answer(0, listBody({"p1", "p2"})));
    EXPECT_EQ(taken(), (Widgets{"5", "5", "6"}));
    EXPECT_EQ(m_holder->getPromotionStatus(), LoadingStatus::idle);
    const std::string held = m_holder->getPromotionJsonString();
    EXPECT_EQ(parsed(held).get("items").get<picojson::array>().size(), 2u);

    m_clock->advance(3599900ms);
    ASSERT_TRUE(m_holder->fetchPromotion(false));
    EXPECT_EQ(taken(), (Widgets{"6"}));
    EXPECT_EQ(m_access->sent.size(), 1u);
    m_clock->advance(100ms);  // 3600 s
    ASSERT_TRUE(m_holder->fetchPromotion(false));
    EXPECT_EQ(m_access->sent.size(), 2u);
    EXPECT_FALSE(m_access->answer(-500, ""));
    EXPECT_EQ(taken(), (Widgets{"5", "5"}));
    EXPECT_EQ(m_holder->getPromotionJsonString(), held);

    ASSERT_TRUE(m_holder->fetchPromotion(true));
    EXPECT_FALSE(m_access->answer(0, "not json"));
    EXPECT_EQ(taken(), (Widgets{"5", "5"}));
    EXPECT_EQ(m_holder->getPromotionJsonString(), held);
    EXPECT_EQ(m_access->sent.size(), 3u);
}

TEST_F(PromotionProviders, AListBodyWithoutPromotionsShowsNoItemsAndIsDownloadedAgain) {
    ASSERT_TRUE(m_holder->fetchPromotion(false));
    EXPECT_TRUE(m_access->answer(0, "{}"));
    EXPECT_EQ(parsed(m_holder->getPromotionJsonString()).serialize(), R"({"items":[]})");
    ASSERT_TRUE(m_holder->fetchPromotion(false));
    EXPECT_EQ(m_access->sent.size(), 2u);
}

TEST_F(PromotionProviders, TheListIsAskedForTheAccountsCountryAndTheLanguage) {
    m_dependency->account->setCountryCode("");
    ASSERT_TRUE(m_holder->fetchPromotion(true));
    EXPECT_FALSE(m_access->locales.back().targetIdp.has_value());
    EXPECT_EQ(m_access->locales.back().lang, Language::japanese);
    m_dependency->account->setCountryCode("KR");
    ASSERT_TRUE(m_holder->fetchPromotion(true));
    EXPECT_EQ(m_access->locales.back().targetIdp, Country::KR);
}

TEST_F(PromotionProviders, ARequestTheWebClientDidNotQueueEndsItsLoadingAtOnce) {
    m_access->queued = false;
    EXPECT_FALSE(m_holder->fetchPromotion(true));
    EXPECT_FALSE(m_holder->fetchSelfPromotion(true));
    EXPECT_FALSE(m_holder->registerForPromotion("p1"));
    EXPECT_FALSE(m_holder->fetchPromotionDetails("p1", true));
    EXPECT_FALSE(m_holder->fetchPromotionStatus("p1", true));
    EXPECT_EQ(taken(), (Widgets{"5", "5", "7", "7", "11", "11", "10", "10", "13", "13"}));
    EXPECT_EQ(m_holder->getPromotionStatus(), LoadingStatus::idle);
    EXPECT_EQ(m_holder->getSelfPromotionStatus(), LoadingStatus::idle);
    EXPECT_EQ(m_holder->getPromotionRegistrationStatus(), LoadingStatus::idle);
    EXPECT_FALSE(parsed(m_holder->getPromotionDetailsJsonString("p1")).get("isLoading").get<bool>());
    EXPECT_FALSE(parsed(m_holder->getPromotionStatusJsonString("p1")).get("isLoading").get<bool>());
}

TEST_F(PromotionProviders, RegisteredIdsComeInBodyOrderAndAnEmptyBodyIsFetchedAgain) {
    ASSERT_TRUE(m_holder->fetchSelfPromotion(false));
    EXPECT_TRUE(m_access->answer(0, listBody({"p2", "p1", "p2"})));
    EXPECT_EQ(m_holder->getSelfPromotionIds(), (std::vector<std::string>{"p2", "p1", "p2"}));
    EXPECT_EQ(taken(), (Widgets{"7", "7", "8"}));

    ASSERT_TRUE(m_holder->fetchSelfPromotion(true));
    EXPECT_TRUE(m_access->answer(0, R"({"promotions": []})"));
    EXPECT_TRUE(m_holder->getSelfPromotionIds().empty());
    m_clock->advance(3599s);
    ASSERT_TRUE(m_holder->fetchSelfPromotion(false));
    EXPECT_EQ(m_access->sent.size(), 2u);  // the empty list is fresh

    ASSERT_TRUE(m_holder->fetchSelfPromotion(true));
    EXPECT_TRUE(m_access->answer(0, "{}"));
    ASSERT_TRUE(m_holder->fetchSelfPromotion(false));
    EXPECT_EQ(m_access->sent.size(), 4u);  // an incomplete body is stale at once
}

TEST_F(PromotionProviders, KeyNineteenWithAnIdDownloadsTheRegisteredListWhateverTheCache) {
    ASSERT_TRUE(m_holder->fetchSelfPromotion(false));
    EXPECT_TRUE(m_access->answer(0, listBody({"p1"})));
    taken();
    BroadcastProvider::broadcaster()->post(Notification(Notification::Key::promotionRegistered));
    EXPECT_EQ(m_access->sent.size(), 1u);  // no id: ignored
    post(Notification::Key::promotionRegistered, std::string("p2"));
    EXPECT_EQ(m_access->sent, (std::vector<std::string>{"registered", "registered"}));
    // The status provider, subscribed first, announces the registration for the page: widget 14.
    EXPECT_EQ(taken(), (Widgets{"14", "7"}));
}

TEST_F(PromotionProviders, AFirstDetailsFetchShowsAnEmptyLoadingRecordThenTheAnswer) {
    ASSERT_TRUE(m_holder->fetchPromotionDetails("p1", false));
    const picojson::value loading = parsed(m_holder->getPromotionDetailsJsonString("p1"));
    EXPECT_TRUE(loading.get("isLoading").get<bool>());
    EXPECT_EQ(loading.get("reward").to_str(), "none");
    EXPECT_TRUE(loading.get("missionItems").get<picojson::array>().empty());
    EXPECT_EQ(m_access->sent, (std::vector<std::string>{"details p1"}));
    EXPECT_TRUE(m_access->answer(0, detailsBody("p1", "First")));
    EXPECT_EQ(taken(), (Widgets{"10", "10"}));
    const picojson::value loaded = parsed(m_holder->getPromotionDetailsJsonString("p1"));
    EXPECT_FALSE(loaded.get("isLoading").get<bool>());
    EXPECT_EQ(loaded.get("reward").to_str(), "lottery");
    EXPECT_EQ(loaded.get("missionItems").get<picojson::array>().size(), 1u);

    // A forced fetch shows the held texts loading until the answer; a failure brings them back.
    ASSERT_TRUE(m_holder->fetchPromotionDetails("p1", true));
    const picojson::value again = parsed(m_holder->getPromotionDetailsJsonString("p1"));
    EXPECT_TRUE(again.get("isLoading").get<bool>());
    EXPECT_EQ(again.get("title").serialize(), loaded.get("title").serialize());
    EXPECT_FALSE(m_access->answer(-503, ""));
    EXPECT_EQ(parsed(m_holder->getPromotionDetailsJsonString("p1")).serialize(), loaded.serialize());
}

TEST_F(PromotionProviders, DetailsOfTwoIdsAgeApartAndAFailedNewIdIsFreshFromItsRequest) {
    ASSERT_TRUE(m_holder->fetchPromotionDetails("p1", false));
    EXPECT_TRUE(m_access->answer(0, detailsBody("p1", "One")));
    m_clock->advance(1800s);
    ASSERT_TRUE(m_holder->fetchPromotionDetails("p2", false));
    EXPECT_FALSE(m_access->answer(-500, ""));  // the empty p2 record, not loading, fresh from now
    EXPECT_FALSE(parsed(m_holder->getPromotionDetailsJsonString("p2")).get("isLoading").get<bool>());
    m_clock->advance(1800s);  // p1 is 3600 s old, p2 1800 s
    m_access->sent.clear();
    ASSERT_TRUE(m_holder->fetchPromotionDetails("p2", false));
    ASSERT_TRUE(m_holder->fetchPromotionDetails("p1", false));
    EXPECT_EQ(m_access->sent, (std::vector<std::string>{"details p1"}));
}

TEST_F(PromotionProviders, AnAnswerNamingAnotherOrNoPromotionEndsTheRequestedLoading) {
    ASSERT_TRUE(m_holder->fetchPromotionDetails("p1", false));
    EXPECT_TRUE(m_access->answer(0, detailsBody("p1", "One")));
    const std::string held = m_holder->getPromotionDetailsJsonString("p1");
    for (const std::string& body : {detailsBody("other", "Other"), std::string(R"({"promotion": {}})"),
                                    std::string(R"({"nothing": 1})"), std::string("[")}) {
        SCOPED_TRACE(body);
        ASSERT_TRUE(m_holder->fetchPromotionDetails("p1", true));
        m_access->answer(0, body);
        EXPECT_EQ(m_holder->getPromotionDetailsJsonString("p1"), held);
    }
    EXPECT_EQ(parsed(m_holder->getPromotionDetailsJsonString("other")).get("id").to_str(), "other");

    ASSERT_TRUE(m_holder->fetchPromotionStatus("s1", false));
    m_access->answer(0, statusBody("elsewhere"));
    EXPECT_FALSE(parsed(m_holder->getPromotionStatusJsonString("s1")).get("isLoading").get<bool>());
    EXPECT_NE(m_holder->getPromotionStatusJsonString("elsewhere"), "");
}

TEST_F(PromotionProviders, ARegistrationPostsKeyNineteenOnlyOnSuccess) {
    EXPECT_FALSE(m_holder->registerForPromotion(""));
    EXPECT_TRUE(m_access->sent.empty());
    taken();
    ASSERT_TRUE(m_holder->registerForPromotion("p1"));
    EXPECT_EQ(m_holder->getPromotionRegistrationStatus(), LoadingStatus::loading);
    EXPECT_FALSE(m_access->answer(-500, ""));
    EXPECT_EQ(m_holder->getPromotionRegistrationStatus(), LoadingStatus::idle);
    EXPECT_EQ(taken(), (Widgets{"11", "11"}));
    EXPECT_EQ(m_access->sent, (std::vector<std::string>{"register p1"}));  // no key 19, no list

    ASSERT_TRUE(m_holder->registerForPromotion("p1"));
    EXPECT_TRUE(m_access->answer(0, ""));
    EXPECT_EQ(m_access->sent, (std::vector<std::string>{"register p1", "register p1", "registered"}));
    EXPECT_EQ(taken(), (Widgets{"11", "11", "14", "7"}));
}

TEST_F(PromotionProviders, MissionStatusCacheFailuresAndTaskTypes) {
    ASSERT_TRUE(m_holder->fetchPromotionStatus("p1", false));
    EXPECT_EQ(taken(), (Widgets{"13"}));
    const picojson::value loading = parsed(m_holder->getPromotionStatusJsonString("p1"));
    EXPECT_TRUE(loading.get("isLoading").get<bool>());
    EXPECT_TRUE(loading.get("missionProgressionItems").get<picojson::array>().empty());
    EXPECT_TRUE(m_access->answer(0, statusBody("p1")));
    const std::string loaded = m_holder->getPromotionStatusJsonString("p1");
    const picojson::value task = parsed(loaded).get("missionProgressionItems").get(0).get("tasks").get(0);
    EXPECT_EQ(task.get("type").to_str(), "total");
    EXPECT_EQ(task.get("progressionData").get("progress").get<double>(), 2);

    m_clock->advance(59s);
    ASSERT_TRUE(m_holder->fetchPromotionStatus("p1", false));
    EXPECT_EQ(m_access->sent.size(), 1u);
    m_clock->advance(1s);
    ASSERT_TRUE(m_holder->fetchPromotionStatus("p1", false));
    EXPECT_EQ(m_access->sent.size(), 2u);
    EXPECT_FALSE(m_access->answer(-500, ""));  // an expired id keeps its missions and stays expired
    EXPECT_EQ(m_holder->getPromotionStatusJsonString("p1"), loaded);
    ASSERT_TRUE(m_holder->fetchPromotionStatus("p1", false));
    EXPECT_EQ(m_access->sent.size(), 3u);
    EXPECT_TRUE(m_access->answer(0, statusBody("p1", "weekly")));
    EXPECT_EQ(parsed(m_holder->getPromotionStatusJsonString("p1"))
                  .get("missionProgressionItems")
                  .get(0)
                  .get("tasks")
                  .get(0)
                  .get("type")
                  .to_str(),
              "unknown");
    ASSERT_TRUE(m_holder->fetchPromotionStatus("p1", true));
    EXPECT_EQ(m_access->sent.size(), 4u);

    ASSERT_TRUE(m_holder->fetchPromotionStatus("new", false));
    EXPECT_FALSE(m_access->answer(-1, ""));  // a failed new id: not loading, fresh for 60 s
    m_clock->advance(59s);
    ASSERT_TRUE(m_holder->fetchPromotionStatus("new", false));
    EXPECT_EQ(m_access->sent.size(), 5u);
}

TEST_F(PromotionProviders, SessionsAndAcceptedSignalsMakeEveryStatusStale) {
    struct Case {
        const char* name;
        Notification::Key key;
        std::any payload;
        bool stale;
    };
    const Case cases[] = {
        {"in session", Notification::Key::sessionState, SessionState::inSession, true},
        {"joining", Notification::Key::sessionState, SessionState::joining, false},
        {"presence", Notification::Key::activitySignalAccepted, ActivitySignalType::presence, true},
        {"audio player", Notification::Key::activitySignalAccepted, ActivitySignalType::audioPlayer, true},
        {"signal of another type", Notification::Key::activitySignalAccepted, std::string("x"), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(m_holder->fetchPromotionStatus("p1", true));
        EXPECT_TRUE(m_access->answer(0, statusBody("p1")));
        const std::string held = m_holder->getPromotionStatusJsonString("p1");
        const size_t before = m_access->sent.size();
        post(c.key, c.payload);
        EXPECT_EQ(m_holder->getPromotionStatusJsonString("p1"), held);  // still served
        ASSERT_TRUE(m_holder->fetchPromotionStatus("p1", false));
        EXPECT_EQ(m_access->sent.size(), before + (c.stale ? 1 : 0));
        if (c.stale) {
            m_access->answer(0, statusBody("p1"));
        }
    }
}

TEST_F(PromotionProviders, SigningOutDropsTheUsersRegistrationsAndProgress) {
    ASSERT_TRUE(m_holder->fetchSelfPromotion(false));
    EXPECT_TRUE(m_access->answer(0, listBody({"p1"})));
    ASSERT_TRUE(m_holder->fetchPromotionStatus("p1", false));
    EXPECT_TRUE(m_access->answer(0, statusBody("p1")));
    post(Notification::Key::loginState, LoginState::loggedIn);
    EXPECT_EQ(m_holder->getSelfPromotionIds().size(), 1u);
    post(Notification::Key::loginState, LoginState::loggedOut);
    EXPECT_TRUE(m_holder->getSelfPromotionIds().empty());
    EXPECT_EQ(m_holder->getPromotionStatusJsonString("p1"), "");
    ASSERT_TRUE(m_holder->fetchSelfPromotion(false));
    EXPECT_EQ(m_access->sent.back(), "registered");
}

TEST_F(PromotionProviders, AfterFinalizeARegistrationNoLongerRefreshesTheRegisteredList) {
    m_holder->finalize();
    ASSERT_TRUE(m_holder->registerForPromotion("p1"));
    EXPECT_TRUE(m_access->answer(0, ""));
    EXPECT_EQ(m_access->sent, (std::vector<std::string>{"register p1"}));
    ASSERT_TRUE(m_holder->fetchSelfPromotion(false));
    EXPECT_EQ(m_access->sent.back(), "registered");
}

TEST(PromotionHolderWithoutProviders, AnswersEmptyIdleOrFalse) {
    PromotionHolder holder(PromotionHolder::Providers{});
    holder.initialize();
    EXPECT_EQ(holder.getPromotionJsonString(), "");
    EXPECT_EQ(holder.getPromotionStatus(), LoadingStatus::idle);
    EXPECT_TRUE(holder.getSelfPromotionIds().empty());
    EXPECT_EQ(holder.getSelfPromotionStatus(), LoadingStatus::idle);
    EXPECT_EQ(holder.getPromotionDetailsJsonString("p"), "");
    EXPECT_EQ(holder.getPromotionRegistrationStatus(), LoadingStatus::idle);
    EXPECT_EQ(holder.getPromotionStatusJsonString("p"), "");
    EXPECT_FALSE(holder.fetchPromotion(true));
    EXPECT_FALSE(holder.fetchSelfPromotion(true));
    EXPECT_FALSE(holder.fetchPromotionDetails("p", true));
    EXPECT_FALSE(holder.registerForPromotion("p"));
    EXPECT_FALSE(holder.fetchPromotionStatus("p", true));
    holder.finalize();
}

TEST(MissionTaskTypeUtility, KeysRoundTrip) {
    EXPECT_EQ(MissionTaskTypeUtility::key(MissionTaskType::total), "total");
    EXPECT_EQ(MissionTaskTypeUtility::key(MissionTaskType::unknown), "unknown");
    EXPECT_EQ(MissionTaskTypeUtility::key(static_cast<MissionTaskType>(2)), "");
    EXPECT_EQ(MissionTaskTypeUtility::value("total"), MissionTaskType::total);
    EXPECT_FALSE(MissionTaskTypeUtility::value("Total").has_value());
    EXPECT_FALSE(MissionTaskTypeUtility::contains(""));
    EXPECT_EQ(MissionTaskTypeUtility::allCases(),
              (std::vector<MissionTaskType>{MissionTaskType::total, MissionTaskType::unknown}));
}

}  // namespace
