// The activity controller through the web access adapter, the queued web client and the local web
// service: throttling per type on an injected steady clock, forced signals, the acceptance notification
// and the failure handed to the completion.

#include <WebApiServiceFixture.h>

#include <AccountDataSource.h>
#include <ActivityController.h>
#include <BroadcastProvider.h>
#include <Broadcaster.h>
#include <MainQueue.h>
#include <ManualMainQueue.h>
#include <QLWebApi_.h>
#include <WebAccess.h>

#include <gtest/gtest.h>
#include <picojson.h>

#include <any>
#include <atomic>
#include <chrono>
#include <thread>

using namespace VELTRANO;
using veltrano_test::WebApiService;

namespace {

const std::string kToken = "tok-activity-77a1";

class FixedAccount final : public AccountDataSource {
public:
    std::string getUserId() const override { return "me"; }
    std::string getClientId() const override { return "client"; }
    std::string getAccessToken() const override { return kToken; }
};

class Signals : public ::testing::Test {
protected:
    void SetUp() override {
        m_previous = MainQueue::install(m_queue);
        m_service.clear();
        m_service.issueToken(kToken);
        ASSERT_TRUE(m_client.initialize({WebApiService::shared().base(), ""}));
        m_client.setSessionObj(kToken, false);
        m_access->initialize(std::make_shared<FixedAccount>(), &m_client);
        m_controller = std::make_shared<ActivityController>(ActivityController::Config{10000}, m_access,
                                                            [this] { return m_now; });
    }
    void TearDown() override {
        EXPECT_TRUE(m_client.finalize());
        MainQueue::install(m_previous);
    }

    void at(int ms) { m_now = std::chrono::steady_clock::time_point(std::chrono::milliseconds(ms)); }

    /** Waits (bounded) until the service logged `count` requests; their paths. */
    std::vector<std::string> paths(std::size_t count) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        auto requests = m_service.requests();
        while (requests.size() < count && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
            requests = m_service.requests();
        }
        std::vector<std::string> out;
        for (const auto& request : requests) {
            out.push_back(request.path);
        }
        return out;
    }

    veltrano::test::WebServicesProcess& m_service = WebApiService::shared().process();
    std::shared_ptr<ManualMainQueue> m_queue = std::make_shared<ManualMainQueue>();
    std::shared_ptr<MainQueue> m_previous;
    qlwebapi::QLWebApi_ m_client;
    std::shared_ptr<WebAccess> m_access = std::make_shared<WebAccess>();
    std::chrono::steady_clock::time_point m_now{std::chrono::hours(1)};
    std::shared_ptr<ActivityController> m_controller;
};

const std::string kPresence = "/users/me/presence";
const std::string kActivity = "/users/me/activities";

}  // namespace

TEST_F(Signals, AnUnforcedSignalWaitsTheWholeInterval) {
    at(0);
    EXPECT_TRUE(m_controller->signal(0, false));
    at(9999);
    EXPECT_FALSE(m_controller->signal(0, false));
    at(10000);
    EXPECT_TRUE(m_controller->signal(0, false));
    EXPECT_EQ(paths(2), (std::vector<std::string>{kPresence, kPresence}));
}

TEST_F(Signals, TypesThrottleApartAndAForcedSignalRestartsTheInterval) {
    at(0);
    EXPECT_TRUE(m_controller->signal(1, false));  // recording
    at(1);
    EXPECT_TRUE(m_controller->signal(2, false));  // metronome, not held back by recording
    at(5000);
    EXPECT_TRUE(m_controller->signal(1, true));
    at(14999);
    EXPECT_FALSE(m_controller->signal(1, false));  // counted from the forced one
    at(15000);
    EXPECT_TRUE(m_controller->signal(1, false));
    const auto requests = paths(4);
    EXPECT_EQ(requests, (std::vector<std::string>{kActivity, kActivity, kActivity, kActivity}));
    const auto logged = m_service.requests();
    ASSERT_EQ(logged.size(), 4u);
    picojson::value body;
    ASSERT_EQ(picojson::parse(body, logged[1].body), "") << logged[1].body;
    EXPECT_EQ(body.get("activity").to_str(), "usedMetronome");
    const auto now_s =
        std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch())
            .count();
    ASSERT_TRUE(body.get("timestamp").is<std::int64_t>()) << logged[1].body;
    EXPECT_LE(body.get("timestamp").get<std::int64_t>(), now_s);  // whole seconds of the wall clock
    EXPECT_GT(body.get("timestamp").get<std::int64_t>(), now_s - 600);
}

TEST_F(Signals, UnknownTypesAreRefusedAndSendNothing) {
    for (const std::int32_t type : {4, 5, -1}) {
        EXPECT_FALSE(m_controller->signal(type, true)) << type;
    }
    EXPECT_TRUE(m_controller->signal(3, false));
    const auto requests = paths(1);
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_NE(m_service.requests()[0].body.find("\"playedAudio\""), std::string::npos);
}

TEST_F(Signals, AnAcceptedSignalPostsKey20WithItsTypeAndAFailureNothing) {
    std::vector<std::int32_t> accepted;
    auto owner = std::make_shared<int>(0);
    const auto bus = BroadcastProvider::broadcaster();
    ASSERT_TRUE(bus);
    bus->subscribe(owner, Notification::Key::activitySignalAccepted, [&](const Notification& notification) {
        accepted.push_back(
            std::any_cast<std::int32_t>(notification.appendix().at(Notification::appendiceGeneralKey)));
    });
    m_service.queueAnswer("{\"path\":\"/users/me/activities\",\"status\":500}");
    EXPECT_TRUE(m_controller->signal(2, false));  // answered 500
    EXPECT_TRUE(m_controller->signal(1, false));  // accepted
    ASSERT_EQ(paths(2).size(), 2u);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (accepted.empty() && std::chrono::steady_clock::now() < deadline) {
        m_queue->runPending();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    m_queue->runPending();
    EXPECT_EQ(accepted, std::vector<std::int32_t>{1});
    bus->unsubscribe(owner);
}

TEST_F(Signals, TheAccessHandsAnErrorStatusToTheCompletion) {
    auto access = std::make_shared<ActivityControllerAccess>(m_access);
    m_service.queueAnswer("{\"path\":\"/users/me/activities\",\"status\":500}");
    auto done = std::make_shared<std::atomic<bool>>(false);
    auto got = std::make_shared<WebResponse::Error>();
    ASSERT_TRUE(access->signal(ActivitySignalType::recording, [done, got](const WebResponse::Error& error) {
        *got = error;
        done->store(true);
    }));
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!done->load() && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ASSERT_TRUE(done->load());
    EXPECT_EQ(got->failed, 1);
    EXPECT_EQ(got->message, "status: -500");
    EXPECT_FALSE(access->signal(static_cast<ActivitySignalType>(4), {}));
}

TEST(ActivitySignalTypeUtility, KeysAndCloudKeys) {
    EXPECT_EQ(ActivitySignalTypeUtility::cloudKey(ActivitySignalType::recording), "usedRecording");
    EXPECT_EQ(ActivitySignalTypeUtility::cloudKey(ActivitySignalType::metronome), "usedMetronome");
    EXPECT_EQ(ActivitySignalTypeUtility::cloudKey(ActivitySignalType::audioPlayer), "playedAudio");
    EXPECT_EQ(ActivitySignalTypeUtility::cloudKey(ActivitySignalType::presence), "");
    EXPECT_EQ(ActivitySignalTypeUtility::value("presence"), ActivitySignalType::presence);
    EXPECT_FALSE(ActivitySignalTypeUtility::value("Presence").has_value());
    EXPECT_FALSE(ActivitySignalTypeUtility::value("").has_value());
}
