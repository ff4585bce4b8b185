// The "Navigation" service over a real navigator (fakes around it), reached through a core context.

#include "NavigatorFixture.h"

#include <ActivityControllerDelegate.h>
#include <ActivityParameter.h>
#include <CoreContextDataSource.h>
#include <Identifier.h>
#include <LifecycleDataSource.h>
#include <LogCreatorDelegate.h>
#include <NavigationService.h>
#include <ServiceBroadcasterDelegate.h>

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

using namespace VELTRANO;
using namespace VELTRANO::TestNavigator;

class RecordingBroadcaster final : public ServiceBroadcasterDelegate {
public:
    void subscribe(const std::shared_ptr<const void>&, Notification::Key, Broadcaster::Handler) override {}
    void unsubscribe(const std::shared_ptr<const void>&, Notification::Key) override {}
    void broadcast(const ServiceNotification& notification) override { sent.push_back(notification); }
    std::vector<ServiceNotification> sent;
};

class FakeLogCreator final : public LogCreatorDelegate {
public:
    void sendStartingRecording(int32_t, const std::string&, const std::string&) override {}
    void sendStoppingRecording(int32_t, const std::string&, const std::string&) override {}
    void sendCheckpoint(Checkpoint checkpoint, const CheckpointOption& option) override {
        sent.push_back(CheckpointUtility::key(checkpoint) + " [" + option.target + "] [" + option.source +
                       "]");
    }
    std::vector<std::string> sent;
};

class FakeActivityController final : public ActivityControllerDelegate {
public:
    bool signal(int32_t type, bool force) override {
        sent.emplace_back(type, force);
        return true;
    }
    std::vector<std::pair<int32_t, bool>> sent;
};

class FakeLifecycle final : public LifecycleDataSource {
public:
    AppState getAppState() const override { return AppState{}; }
    LoginState getLoginState() const override { return LoginState{}; }
    LoginProcessingState getLoginProcessingState() const override { return LoginProcessingState{}; }
    ProfileState getProfileState() const override { return ProfileState{}; }
    SessionState getSessionState() const override { return session; }
    bool hasLoginContext() const override { return false; }
    SessionState session = SessionState::none;
};

/** A navigator's read side whose zoom factor is absent (stored preferences always hold one). */
class NoZoomNavigator final : public NavigatorDataSource {
public:
    std::string getEulaUri() const override { return {}; }
    std::string getPrivacyPolicyUri() const override { return {}; }
    std::string getWebsiteTermsOfUseUri() const override { return {}; }
    std::string getInquiryUri() const override { return {}; }
    UpdateCheckState getAutoUpdateCheckState() const override { return {}; }
    UpdateCheckState getManualUpdateCheckState() const override { return {}; }
    std::string getWebContentUri(const std::string&) const override { return {}; }
    std::string getManualContentUri(const std::string&) const override { return {}; }
    std::string getFaqContentUri(const std::string&) const override { return {}; }
    bool isTutorialPresented(const std::string&) const override { return false; }
    bool shouldEditProfile() const override { return false; }
    bool shouldAlertAccountDeletion() const override { return false; }
    std::string getCurrentVersion() const override { return {}; }
    std::string getNewVersion() const override { return {}; }
    bool shouldAlertExternalLink() const override { return true; }
    std::optional<int64_t> getZoomFactor() const override { return std::nullopt; }
    int64_t getChatFontSizeOffset() const override { return 0; }
    bool isDisabledGpu() const override { return false; }
};

class NavigationContext final : public CoreContextDataSource, public NavigationContextDataSource {
public:
    std::shared_ptr<Service> getService(const std::string&) const override { return nullptr; }
    std::shared_ptr<WidgetManager> widgetManager(int32_t) const override { return nullptr; }
    std::shared_ptr<LifecycleDataSource> lifecycleDataSource() const override { return lifecycle; }
    std::shared_ptr<StudioDataSource> studioDataSource() const override { return nullptr; }
    std::shared_ptr<NavigatorDataSource> navigatorDataSource() const override {
        return data_source ? data_source : std::shared_ptr<NavigatorDataSource>(navigator);
    }
    std::shared_ptr<NavigatorDelegate> navigatorDelegate() const override { return navigator; }
    std::shared_ptr<LogCreatorDelegate> logCreatorDelegate() const override { return log_creator; }
    std::shared_ptr<ActivityControllerDelegate> activityControllerDelegate() const override {
        return activity;
    }

    std::shared_ptr<Navigator> navigator;
    std::shared_ptr<NavigatorDataSource> data_source;
    std::shared_ptr<FakeLifecycle> lifecycle = std::make_shared<FakeLifecycle>();
    std::shared_ptr<FakeLogCreator> log_creator = std::make_shared<FakeLogCreator>();
    std::shared_ptr<FakeActivityController> activity = std::make_shared<FakeActivityController>();
};

class NavigationServiceTest : public ::testing::Test {
protected:
    void SetUp() override {
        context->navigator = env.navigator;
        service->setCoreContextDataSource(context);
    }

    ServiceError act(int32_t widget, const ServiceValue& value, const std::string& entity = "") {
        return service->act(widget, entity, value);
    }

    NavigatorEnvironment env;
    std::shared_ptr<NavigationContext> context = std::make_shared<NavigationContext>();
    std::shared_ptr<RecordingBroadcaster> broadcaster = std::make_shared<RecordingBroadcaster>();
    std::shared_ptr<NavigationService> service = std::make_shared<NavigationService>(broadcaster, nullptr);
};

TEST_F(NavigationServiceTest, Identity) {
    EXPECT_EQ(service->id(), "B658ACA5-8B4A-4532-8B68-838ABF0CB461");
    EXPECT_EQ(service->id(), Identifier::Service::navigation);
    EXPECT_EQ(service->name(), "Navigation");
    EXPECT_EQ(service->version(), "2.0.1");
}

TEST_F(NavigationServiceTest, ValuesComeFromTheNavigator) {
    env.dependency->account->country = "JP";
    env.navigator->setChatFontSizeOffset(7);
    env.navigator->setDisabledGpu(true);
    struct Case {
        int32_t widget;
        std::string entity;
        std::optional<ServiceValue> value;
        ServiceError error;
    };
    const Case cases[] = {
        {4, "", ServiceValue{int64_t{0}}, ServiceError::none},
        {5, "", ServiceValue{int64_t{0}}, ServiceError::none},
        {10, "news", ServiceValue{std::string("https://www.test/v2/play/information/")}, ServiceError::none},
        {10, "nonsense", ServiceValue{std::string()}, ServiceError::none},
        {11, "audioDevice",
         ServiceValue{std::string(
             "https://api.test/system/static/help_link.html?plat=desktop&target=audiodevice&lang=ja")},
         ServiceError::none},
        {14, "welcome", ServiceValue{false}, ServiceError::none},
        {15, "", ServiceValue{false}, ServiceError::none},
        {16, "", ServiceValue{false}, ServiceError::none},
        {17, "", ServiceValue{std::string("2.3.9")}, ServiceError::none},
        {18, "", ServiceValue{std::string()}, ServiceError::none},
        {20, "", ServiceValue{true}, ServiceError::none},
        {21, "", ServiceValue{int64_t{100}}, ServiceError::none},
        {22, "", ServiceValue{int64_t{7}}, ServiceError::none},
        {23, "", ServiceValue{true}, ServiceError::none},
        {27, "deviceError",
         ServiceValue{std::string("https://www.test/v2/play/faq/index_pc.html#DeviceError")},
         ServiceError::none},
        {1, "", std::nullopt, ServiceError::hasNoValue},
        {3, "", std::nullopt, ServiceError::hasNoValue},
        {19, "", std::nullopt, ServiceError::hasNoValue},
        {25, "", std::nullopt, ServiceError::hasNoValue},
        {26, "", std::nullopt, ServiceError::hasNoValue},
        {24, "", std::nullopt, ServiceError::unknownWidgetId},
        {0, "", std::nullopt, ServiceError::unknownWidgetId},
        {28, "", std::nullopt, ServiceError::unknownWidgetId},
        {-1, "", std::nullopt, ServiceError::unknownWidgetId},
    };
    for (const Case& c : cases) {
        const ServiceValueResult result = service->value(c.widget, c.entity);
        EXPECT_EQ(result.value, c.value) << c.widget << " " << c.entity;
        EXPECT_EQ(result.error, c.error) << c.widget << " " << c.entity;
    }
    for (int32_t widget = 0; widget <= 28; ++widget) {
        const bool has_row = widget >= 1 && widget <= 27 && widget != 24;
        EXPECT_EQ(service->appendix(widget, "").error,
                  has_row ? ServiceError::hasNoAppendix : ServiceError::unknownWidgetId)
            << widget;
    }
}

TEST_F(NavigationServiceTest, AnAbsentZoomFactorIsNoValueAndNoError) {
    context->data_source = std::make_shared<NoZoomNavigator>();
    const ServiceValueResult result = service->value(21, "");
    EXPECT_FALSE(result.value.has_value());
    EXPECT_TRUE(!result.error.has_value() || *result.error == ServiceError::none);
}

TEST_F(NavigationServiceTest, ActionsCheckTheirValuesKind) {
    env.announced();
    struct Case {
        int32_t widget;
        ServiceValue value;
        ServiceError error;
    };
    const Case cases[] = {
        {20, ServiceValue{std::string("false")}, ServiceError::valueTypeMismatch},
        {20, ServiceValue{0.0}, ServiceError::valueTypeMismatch},
        {21, ServiceValue{std::string("80")}, ServiceError::valueTypeMismatch},
        {21, ServiceValue{80.0}, ServiceError::valueTypeMismatch},
        {22, ServiceValue{true}, ServiceError::valueTypeMismatch},
        {23, ServiceValue{int64_t{1}}, ServiceError::valueTypeMismatch},
        {14, ServiceValue{int64_t{1}}, ServiceError::valueTypeMismatch},
        {16, ServiceValue{std::string("true")}, ServiceError::valueTypeMismatch},
        {4, ServiceValue{true}, ServiceError::valueTypeMismatch},
        {24, ServiceValue{int64_t{5}}, ServiceError::valueTypeMismatch},
        {26, ServiceValue{std::vector<std::string>{"metronome"}}, ServiceError::valueTypeMismatch},
        {10, ServiceValue{std::string("x")}, ServiceError::hasNoAction},
        {11, ServiceValue{}, ServiceError::hasNoAction},
        {15, ServiceValue{true}, ServiceError::hasNoAction},
        {17, ServiceValue{}, ServiceError::hasNoAction},
        {18, ServiceValue{}, ServiceError::hasNoAction},
        {19, ServiceValue{}, ServiceError::hasNoAction},
        {27, ServiceValue{}, ServiceError::hasNoAction},
        {0, ServiceValue{}, ServiceError::unknownWidgetId},
        {28, ServiceValue{}, ServiceError::unknownWidgetId},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(act(c.widget, c.value), c.error) << c.widget;
    }
    // Nothing was changed or announced by a refused action.
    EXPECT_TRUE(env.announced().empty());
    EXPECT_TRUE(broadcaster->sent.empty());
    EXPECT_TRUE(context->activity->sent.empty());
    EXPECT_TRUE(env.navigator->shouldAlertExternalLink());
}

TEST_F(NavigationServiceTest, ActionsDriveTheNavigator) {
    env.announced();
    EXPECT_EQ(act(20, int64_t{0}), ServiceError::none);
    EXPECT_FALSE(env.navigator->shouldAlertExternalLink());
    EXPECT_EQ(act(20, int64_t{-3}), ServiceError::none);
    EXPECT_TRUE(env.navigator->shouldAlertExternalLink());
    EXPECT_EQ(act(20, false), ServiceError::none);
    EXPECT_FALSE(env.navigator->shouldAlertExternalLink());
    EXPECT_EQ(act(21, int64_t{250}), ServiceError::none);
    EXPECT_EQ(service->value(21, "").value, ServiceValue{int64_t{100}});
    EXPECT_EQ(act(14, true, "studio"), ServiceError::none);
    EXPECT_EQ(service->value(14, "studio").value, ServiceValue{true});
    EXPECT_EQ(act(16, true), ServiceError::none);
    EXPECT_EQ(service->value(16, "").value, ServiceValue{true});
    EXPECT_EQ(act(23, true), ServiceError::none);
    EXPECT_EQ(act(4, int64_t{6}), ServiceError::none);
    EXPECT_EQ(env.navigator->getAutoUpdateCheckState(), UpdateCheckState::suppressed);
    EXPECT_EQ(act(12, ServiceValue{}, "https://a.test/"), ServiceError::none);
    EXPECT_EQ(act(13, std::string("ignored"), "https://b.test/"), ServiceError::none);
    EXPECT_EQ(act(6, int64_t{9}, "81C82FDD-42CC-4C17-ADE5-E5759D7F1607"), ServiceError::none);
    EXPECT_EQ(act(2, ServiceValue{}), ServiceError::none);
    EXPECT_EQ(env.announced(), (std::vector<Announcement>{{20, ""},
                                                          {20, ""},
                                                          {20, ""},
                                                          {21, ""},
                                                          {16, ""},
                                                          {23, ""},
                                                          {4, ""},
                                                          {12, "https://a.test/"},
                                                          {12, "https://b.test/"},
                                                          {6, "81C82FDD-42CC-4C17-ADE5-E5759D7F1607"},
                                                          {2, ""}}));
}

TEST_F(NavigationServiceTest, TheUpdateCheckWidgetStartsAManualCheckWhateverItCarries) {
    // No update location: the check fails at once, but it ran as a manual one.
    for (const ServiceValue& value :
         {ServiceValue{}, ServiceValue{std::string("x")}, ServiceValue{int64_t{1}}}) {
        env.navigator->setUpdateCheckState(UpdateCheckState::notChecked, false);
        EXPECT_EQ(act(3, value), ServiceError::none);
        EXPECT_EQ(env.navigator->getManualUpdateCheckState(), UpdateCheckState::failed);
        EXPECT_EQ(env.navigator->getAutoUpdateCheckState(), UpdateCheckState::notChecked);
    }
    EXPECT_EQ(service->viewState(3, ""), std::optional<uint32_t>(2));
    for (SessionState state : {SessionState::entering, SessionState::inSession, SessionState::selfExiting}) {
        context->lifecycle->session = state;
        EXPECT_EQ(service->viewState(3, ""), std::optional<uint32_t>(1));
    }
    for (int32_t widget : {1, 2, 4, 13, 23, 27}) {
        EXPECT_EQ(service->viewState(widget, ""), std::optional<uint32_t>(2)) << widget;
    }
    for (int32_t widget : {0, 24, 25, 26, 28}) {
        EXPECT_EQ(service->viewState(widget, ""), std::nullopt) << widget;
    }
    context->lifecycle.reset();
    EXPECT_EQ(service->viewState(3, ""), std::nullopt);
    EXPECT_EQ(service->viewState(4, ""), std::nullopt);
}

TEST_F(NavigationServiceTest, AMessageReachesEveryPageUninterpreted) {
    EXPECT_EQ(act(24, std::string("{\"hello\": 1}"), "sender-tool"), ServiceError::none);
    ASSERT_EQ(broadcaster->sent.size(), 1u);
    const ServiceNotification& sent = broadcaster->sent[0];
    EXPECT_EQ(sent.serviceId, Identifier::Service::navigation);
    EXPECT_EQ(sent.widgetId, 24);
    EXPECT_EQ(sent.entityId, "sender-tool");
    EXPECT_EQ(sent.transactionId, -1);
    EXPECT_EQ(sent.value, ServiceValue{std::string("{\"hello\": 1}")});
    EXPECT_EQ(sent.error, ServiceError::none);
    EXPECT_FALSE(sent.state.has_value());
}

TEST_F(NavigationServiceTest, CheckpointsTakeTheirTargetAndSourceFromAList) {
    const std::string key = CheckpointUtility::key(CheckpointUtility::allCases().front());
    struct Case {
        std::string entity;
        ServiceValue value;
        ServiceError error;
        std::string logged;
    };
    const Case cases[] = {
        {"no-such-checkpoint", ServiceValue{int64_t{3}}, ServiceError::actionFailure, ""},
        {"", ServiceValue{}, ServiceError::actionFailure, ""},
        {key, ServiceValue{int64_t{3}}, ServiceError::valueTypeMismatch, ""},
        {key, ServiceValue{std::string("t")}, ServiceError::valueTypeMismatch, ""},
        {key, ServiceValue{}, ServiceError::none, key + " [] []"},
        {key, ServiceValue{std::vector<std::string>{}}, ServiceError::none, key + " [] []"},
        {key, ServiceValue{std::vector<std::string>{"t"}}, ServiceError::none, key + " [t] []"},
        {key, ServiceValue{std::vector<std::string>{"t", "s", "x"}}, ServiceError::none, key + " [t] [s]"},
    };
    for (const Case& c : cases) {
        context->log_creator->sent.clear();
        EXPECT_EQ(act(25, c.value, c.entity), c.error) << c.entity;
        EXPECT_EQ(context->log_creator->sent,
                  c.logged.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.logged})
            << c.entity;
    }
}

TEST_F(NavigationServiceTest, SignalsAreSentUnforced) {
    EXPECT_EQ(act(26, std::string("metronome")), ServiceError::none);
    EXPECT_EQ(act(26, std::string("recording"), "ignored"), ServiceError::none);
    EXPECT_EQ(act(26, std::string("Metronome")), ServiceError::actionFailure);
    EXPECT_EQ(act(26, std::string("")), ServiceError::actionFailure);
    EXPECT_EQ(context->activity->sent,
              (std::vector<std::pair<int32_t, bool>>{
                  {static_cast<int32_t>(*ActivitySignalTypeUtility::value("metronome")), false},
                  {static_cast<int32_t>(*ActivitySignalTypeUtility::value("recording")), false}}));
}

TEST_F(NavigationServiceTest, MissingCollaboratorsAnswerTheirPlacesInternalError) {
    const auto internal = [](const char* message) {
        return ServiceError{ServiceError::internal.code, message};
    };
    context->log_creator.reset();
    context->activity.reset();
    EXPECT_EQ(act(25, ServiceValue{}, "no-such-checkpoint"),
              internal("D4752DE3-7382-4E39-AE49-87C10345AB99"));
    EXPECT_EQ(act(26, int64_t{1}), internal("A0DBC70D-DB54-496F-B083-4411173CFC05"));

    context->navigator.reset();
    for (int32_t widget : {0, 3, 10, 24, 28}) {
        EXPECT_EQ(service->value(widget, "").error, internal("E8F2C58D-A547-405C-ABE1-1506EC2DC9FD"))
            << widget;
        EXPECT_EQ(service->appendix(widget, "").error, internal("5292CC1B-82EF-49BD-9332-3C8916272DA4"))
            << widget;
        EXPECT_EQ(act(widget, ServiceValue{}), internal("C4A07908-458E-4A75-9B20-E0303CFC17EF")) << widget;
    }
    auto orphan = std::make_shared<NavigationService>(broadcaster, nullptr);
    EXPECT_EQ(orphan->value(17, "").error, internal("E8F2C58D-A547-405C-ABE1-1506EC2DC9FD"));
    EXPECT_EQ(orphan->viewState(3, ""), std::nullopt);
}

}  // namespace
