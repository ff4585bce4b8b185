// The lifecycle's states as widgets of panel 26 and as bus notifications, and the lifecycle service
// that shows them to the tool pages.

#include <BroadcastStation.h>
#include <Broadcaster.h>
#include <CoreContextDataSource.h>
#include <Lifecycle.h>
#include <LifecycleService.h>
#include <ManualMainQueue.h>
#include <PanelWidgetManagers.h>
#include <PlatformWidgetBroadcaster.h>
#include <QLAppEngine.h>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

using namespace VELTRANO;
using Key = Notification::Key;

namespace {

struct Posted {
    Key key;
    int32_t value;
    bool operator==(const Posted&) const = default;
};

void PrintTo(const Posted& posted, std::ostream* os) {
    *os << "{key " << static_cast<int32_t>(posted.key) << ", " << posted.value << "}";
}

class LifecycleTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_previous = MainQueue::install(m_queue);
        s_widgets = &m_widgets;
        m_engine.Attach(m_observer, [](void*, int widget_id, int panel_id) {
            s_widgets->push_back(panel_id == 26 ? widget_id : -100);
        });
        PlatformWidgetBroadcaster::setEnabled(true);
        m_manager = makePanelWidgetManager(26, &m_engine, nullptr);
        m_lifecycle = std::make_shared<Lifecycle>(m_manager);
        m_lifecycle->initialize();

        const auto main = BroadcastStation::shared().main();
        listen<LoginState>(*main, Key::loginState);
        listen<LoginProcessingState>(*main, Key::loginProcessingState);
        listen<SessionState>(*main, Key::sessionState);
    }
    void TearDown() override {
        BroadcastStation::shared().main()->unsubscribe(m_listener);
        if (m_lifecycle) {
            m_lifecycle->finalize();
        }
        PlatformWidgetBroadcaster::setEnabled(false);
        m_queue->shutdown();
        MainQueue::install(m_previous);
        s_widgets = nullptr;
    }

    template <typename State>
    void listen(Broadcaster& main, Key key) {
        main.subscribe(m_listener, key, [this, key](const Notification& n) {
            const State* state = n.payload<State>();  // posted as its enumeration type
            m_posted.push_back(Posted{key, state ? static_cast<int32_t>(*state) : -1});
        });
    }

    void clear() {
        m_widgets.clear();
        m_posted.clear();
    }

    static inline std::vector<int>* s_widgets = nullptr;
    std::shared_ptr<ManualMainQueue> m_queue = std::make_shared<ManualMainQueue>();
    std::shared_ptr<MainQueue> m_previous;
    QLApp_ m_engine;
    std::shared_ptr<int> m_observer = std::make_shared<int>(0);
    std::shared_ptr<int> m_listener = std::make_shared<int>(0);
    std::shared_ptr<WidgetManager> m_manager;
    std::shared_ptr<Lifecycle> m_lifecycle;
    std::vector<int> m_widgets;
    std::vector<Posted> m_posted;
};

struct WriteCase {
    const char* name;
    std::function<void(Lifecycle&)> write;
    std::function<int32_t(const Lifecycle&)> read;
    int widget;
    std::vector<Posted> posted;
};

const WriteCase kWrites[] = {
    {"AppState",
     [](Lifecycle& l) { l.setAppState(AppState::quitting); },
     [](const Lifecycle& l) { return static_cast<int32_t>(l.getAppState()); },
     1,
     {}},
    {"LoginState",
     [](Lifecycle& l) { l.setLoginState(LoginState::loggedOut); },
     [](const Lifecycle& l) { return static_cast<int32_t>(l.getLoginState()); },
     2,
     {{Key::loginState, 2}}},
    {"LoginProcessingState",
     [](Lifecycle& l) { l.setLoginProcessingState(LoginProcessingState::refreshingTokens); },
     [](const Lifecycle& l) { return static_cast<int32_t>(l.getLoginProcessingState()); },
     3,
     {{Key::loginProcessingState, 2}}},
    {"ProfileState",
     [](Lifecycle& l) { l.setProfileState(ProfileState::loaded); },
     [](const Lifecycle& l) { return static_cast<int32_t>(l.getProfileState()); },
     4,
     {}},
    {"SessionState",
     [](Lifecycle& l) { l.setSessionState(SessionState::selfExiting); },
     [](const Lifecycle& l) { return static_cast<int32_t>(l.getSessionState()); },
     5,
     {{Key::sessionState, 5}}},
};

class LifecycleWrite : public LifecycleTest, public ::testing::WithParamInterface<WriteCase> {};

TEST_P(LifecycleWrite, EveryWriteAnnouncesItsWidgetAndKeyAlsoWhenUnchanged) {
    const WriteCase& c = GetParam();
    clear();
    c.write(*m_lifecycle);
    EXPECT_NE(c.read(*m_lifecycle), 0);
    c.write(*m_lifecycle);  // the same value again
    EXPECT_EQ(m_widgets, (std::vector<int>{c.widget, c.widget}));
    std::vector<Posted> twice = c.posted;
    twice.insert(twice.end(), c.posted.begin(), c.posted.end());
    EXPECT_EQ(m_posted, twice);
}

INSTANTIATE_TEST_SUITE_P(States, LifecycleWrite, ::testing::ValuesIn(kWrites),
                         [](const auto& param_info) { return std::string(param_info.param.name); });

TEST_F(LifecycleTest, FinalizeSetsEveryStateToZeroInOrder) {
    m_lifecycle->setAppState(AppState::running);
    m_lifecycle->setLoginState(LoginState::loggedIn);
    m_lifecycle->setSessionState(SessionState::inSession);
    clear();
    m_lifecycle->finalize();
    EXPECT_EQ(m_widgets, (std::vector<int>{1, 2, 3, 4, 5}));
    EXPECT_EQ(m_posted, (std::vector<Posted>{
                            {Key::loginState, 0}, {Key::loginProcessingState, 0}, {Key::sessionState, 0}}));
    EXPECT_EQ(m_lifecycle->getAppState(), AppState::notRunning);
    EXPECT_EQ(m_lifecycle->getLoginState(), LoginState::unknown);
    EXPECT_EQ(m_lifecycle->getSessionState(), SessionState::none);
    EXPECT_FALSE(m_lifecycle->hasLoginContext());

    // Left the bus: a profile update changes nothing any more.
    BroadcastStation::shared().main()->post(Key::profileUpdated);
    EXPECT_EQ(m_lifecycle->getProfileState(), ProfileState::none);
    m_lifecycle.reset();
}

TEST_F(LifecycleTest, LoginContext) {
    m_lifecycle->setLoginState(LoginState::loggedOut);
    EXPECT_FALSE(m_lifecycle->hasLoginContext());  // never logged in: no restart needed
    m_lifecycle->setLoginState(LoginState::loggedIn);
    EXPECT_TRUE(m_lifecycle->hasLoginContext());
    m_lifecycle->setLoginState(LoginState::loggedOut);
    EXPECT_TRUE(m_lifecycle->hasLoginContext());
    m_lifecycle->setLoginState(LoginState::loggedIn);
    m_lifecycle->setAppState(AppState::notRunning);
    EXPECT_FALSE(m_lifecycle->hasLoginContext());  // cleared even while logged in
    EXPECT_EQ(m_lifecycle->getLoginState(), LoginState::loggedIn);
}

TEST_F(LifecycleTest, ProfileUpdatesLoadTheProfileUntilTheLifecycleIsGone) {
    const auto main = BroadcastStation::shared().main();
    main->post(Key::profileUpdated);
    EXPECT_EQ(m_lifecycle->getProfileState(), ProfileState::loaded);
    EXPECT_EQ(m_widgets, (std::vector<int>{4}));
    m_lifecycle.reset();
    main->post(Key::profileUpdated);  // nobody left to call
    EXPECT_EQ(m_widgets, (std::vector<int>{4}));
}

TEST_F(LifecycleTest, AWriteFromTheLoginWorkerIsAnnouncedOnTheMainThread) {
    std::thread([this] { m_lifecycle->setLoginState(LoginState::loggedIn); }).join();
    EXPECT_EQ(m_lifecycle->getLoginState(), LoginState::loggedIn);  // stored at once
    EXPECT_TRUE(m_widgets.empty());
    EXPECT_TRUE(m_posted.empty());
    m_queue->runPending();
    EXPECT_EQ(m_widgets, (std::vector<int>{2}));
    EXPECT_EQ(m_posted, (std::vector<Posted>{{Key::loginState, 1}}));
}

// --- the lifecycle service --------------------------------------------------------------------------

class LifecycleContext final : public CoreContextDataSource {
public:
    std::shared_ptr<Service> getService(const std::string&) const override { return nullptr; }
    std::shared_ptr<WidgetManager> widgetManager(int32_t) const override { return nullptr; }
    std::shared_ptr<LifecycleDataSource> lifecycleDataSource() const override { return lifecycle; }
    std::shared_ptr<StudioDataSource> studioDataSource() const override { return nullptr; }
    std::shared_ptr<Lifecycle> lifecycle;
};

class LifecycleServiceTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_context->lifecycle = std::make_shared<Lifecycle>(nullptr);
        m_service->setCoreContextDataSource(m_context);
    }
    std::shared_ptr<LifecycleContext> m_context = std::make_shared<LifecycleContext>();
    std::shared_ptr<LifecycleService> m_service = std::make_shared<LifecycleService>(nullptr, nullptr);
};

TEST_F(LifecycleServiceTest, Identity) {
    EXPECT_EQ(m_service->id(), "4BEBE863-E2D6-4FAC-B8CB-55586F405DD1");
    EXPECT_EQ(m_service->name(), "Lifecycle");
    EXPECT_EQ(m_service->version(), "2.0.0");
}

TEST_F(LifecycleServiceTest, StateWidgetsReadTheirStateAsIntegers) {
    Lifecycle& lifecycle = *m_context->lifecycle;
    lifecycle.setAppState(AppState::running);
    lifecycle.setLoginState(LoginState::loggedOut);
    lifecycle.setLoginProcessingState(LoginProcessingState::completingBrowserLogin);
    lifecycle.setProfileState(ProfileState::loaded);
    lifecycle.setSessionState(SessionState::inSession);
    const int64_t expected[] = {1, 2, 3, 1, 4};
    for (int32_t widget = 1; widget <= 5; ++widget) {
        const ServiceValueResult result = m_service->value(widget, "ignored");
        ASSERT_TRUE(result.value.has_value()) << widget;
        ASSERT_TRUE(std::holds_alternative<int64_t>(*result.value)) << widget;
        EXPECT_EQ(std::get<int64_t>(*result.value), expected[widget - 1]) << widget;
        EXPECT_FALSE(result.error.has_value() && result.error->code != 0) << widget;
        EXPECT_EQ(m_service->appendix(widget, "").error,
                  std::optional<ServiceError>(ServiceError::hasNoAppendix));
        EXPECT_EQ(m_service->act(widget, "", ServiceValue{int64_t{1}}), ServiceError::hasNoAction);
    }
}

TEST_F(LifecycleServiceTest, OtherWidgetsAreUnknownForEveryOperation) {
    for (const int32_t widget : {-1, 0, 6, 26}) {
        EXPECT_EQ(m_service->value(widget, "").error,
                  std::optional<ServiceError>(ServiceError::unknownWidgetId));
        EXPECT_FALSE(m_service->value(widget, "").value.has_value());
        EXPECT_EQ(m_service->appendix(widget, "").error,
                  std::optional<ServiceError>(ServiceError::unknownWidgetId));
        EXPECT_EQ(m_service->act(widget, "", ServiceValue{}), ServiceError::unknownWidgetId);
    }
}

TEST_F(LifecycleServiceTest, WithoutTheLifecycleItAnswersInternal) {
    for (const bool drop_context : {false, true}) {
        if (drop_context) {
            m_context.reset();
        } else {
            m_context->lifecycle.reset();
        }
        const ServiceValueResult result = m_service->value(3, "");
        EXPECT_FALSE(result.value.has_value());
        ASSERT_TRUE(result.error.has_value());
        EXPECT_EQ(result.error->code, 14);
        EXPECT_EQ(result.error->message, "BD0DF4BE-FF81-4B8D-A103-48D2DAD5A38D");
    }
}

}  // namespace
