/*
 * Drives the one shared core through build, use and both shut-down phases, with a test engine in
 * front of it and the messages for the pages collected behind it. An engine change goes from
 * notify_to_ui through the core to m_messages; a page request goes from request() to a service and
 * comes back the same way. CoreFacade sets up the queue, the observer and the engine, and the
 * later fixtures add settings, accounts, loggers or journaling managers. Collaborators, encryption
 * and launch options outlive a test, so they are set before the core is built and put back
 * afterwards.
 */
#include "../settings/ReversingEncryption.h"
// The core facade over a run: building the core only with an engine context, the engine reaching the
// core's widgets and the pages learning of their changes, the two shut-down phases, and the facade's
// pointers read from another thread while the main thread tears down.

#include <AccountAccessDelegate.h>
#include <AccountDataSource.h>
#include <AccountDelegate.h>
#include <AudioHanger.h>
#include <Base64Codec.h>
#include <Core.h>
#include <CoreContext.h>
#include <DebugTokenMint.h>
#include <DeploymentParams.h>
#include <EventLoggerCore.h>
#include <ILogContext.h>
#include <IVTRoom.h>
#include <KeepingLogger.h>
#include <LogUtility.h>
#include <Identifier.h>
#include <LaunchOptionsFile.h>
#include <LaunchSystem.h>
#include <Navigator.h>
#include <Lifecycle.h>
#include <MainQueue.h>
#include <ManualMainQueue.h>
#include <NotificationCenter.h>
#include <QLWebApi_.h>
#include <PlatformWidgetBroadcaster.h>
#include <QLAppEngine.h>
#include <QLAppPanelTargets.h>
#include <QLWgtUndef.h>
#include <RecorderDataSource.h>
#include <RoomEntryStore.h>
#include <RoomEventObject.h>
#include <BroadcastProvider.h>
#include <Broadcaster.h>
#include <Service.h>
#include <SettingSystem.h>
#include <StandinCoreManagers.h>
#include <StandinJournal.h>
#include <StandinWebService.h>
#include <StandinLogContext.h>
#include <TempFolder.h>
#include <UriCommand.h>
#include <UriLoginDelegate.h>
#include <UserDependentStoreHolder.h>
#include <WaitUntil.h>
#include <WebAccess.h>
#include <WidgetManager.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>
#include <picojson.h>

#include <algorithm>
#include <stdexcept>
#include <atomic>
#include <cctype>
#include <chrono>
#include <cstdlib>
#include <map>
#include <mutex>
#include <filesystem>
#include <optional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

using namespace VELTRANO;

namespace {

using veltrano_test::ReversingEncryption;

// The widget behind the engine's message line. A test writes `value` and then calls
// notify_to_ui(38, 0, ""), upon which the core reads the number through Value().
class MessageWidget final : public QLWidget {
public:
    int Value() const override { return value; }
    int value = 0;
};

// An account service that answers a text for its widget 3 and fails the others.
class AccountProbe final : public Service {
public:
    AccountProbe() : Service(nullptr, nullptr) {}
    std::string id() const override { return "C0595DA3-F028-4E34-9C9D-EAF82588C406"; }
    std::string name() const override { return "Account"; }
    std::string version() const override { return "1.0.0"; }
    // The entity id is worked into the text so that the test can see it arrive. For other widgets
    // the value is empty and the error set, which the pages have to see as an error code without a
    // value.
    ServiceValueResult value(int32_t widget_id, const std::string& entity_id) override {
        if (widget_id == 3) {
            return {ServiceValue{std::string("name of ") + entity_id}, std::nullopt};
        }
        return {std::nullopt, ServiceError::hasNoValue};
    }
    // The state 1 differs from the 2 that vs_show leads to in the other messages, so a 1 in a
    // posted message shows that this service was asked.
    std::optional<uint32_t> viewState(int32_t, const std::string&) override { return 1; }
};

// The base of the fixtures here. It prepares everything around the core but does not build it, so
// each test can choose the order of initializeQLContext and initialize and the parameters itself.
class CoreFacade : public ::testing::Test {
protected:
    void SetUp() override {
        // The queue goes in before anything can post to it. The former queue is kept because the
        // installation is process-wide and TearDown has to restore it.
        m_previous = MainQueue::install(m_queue);
        // Messages for the pages travel as Base64 in the notification's payload. They are decoded
        // on arrival, so the tests compare plain JSON text.
        m_observer = NotificationCenter::defaultCenter().addObserver(
            "core", [this](const std::string&, const std::string& payload) {
                m_messages.push_back(Base64Codec::decode(payload));
            });
        m_message_widget.app = &m_engine;
        m_message_widget.widget_id = 38;
        m_message_widget.view_state = &vs_show;
        // Panel 0 has the message line and nothing else. A null answer tells the engine that it
        // has no such widget.
        m_targets.set(0, [this](int id, const std::string&) -> QLWidgetBinder* {
            return id == 38 ? &m_message_widget : nullptr;
        });
        // As the engine model does when it hands the engine to the core.
        m_engine.SetWidgetBridge(&Core::shared());
        // Posting to the pages is switched on last, when the observer and the engine's widgets are
        // in place.
        PlatformWidgetBroadcaster::setEnabled(true);
    }
    // Both phases run here even when a test has run them itself or never initialised the core, so
    // they must accept repeated calls. The queue ends after the core, which may still use it while
    // shutting down, and the former queue comes back last.
    void TearDown() override {
        PlatformWidgetBroadcaster::setEnabled(false);
        Core::shared().finalizePhase1();
        Core::shared().finalizePhase2();
        NotificationCenter::defaultCenter().removeObserver(m_observer);
        m_queue->shutdown();
        MainQueue::install(m_previous);
    }

    // The settings folder is one that is not expected to exist, so these tests start without
    // stored settings. Tests that need files put a temporary folder in its place.
    CoreParameter parameter() const {
        CoreParameter p;
        p.settings_directory = "/nonexistent";
        p.record_directory = m_records.path().string();
        return p;
    }

    // Tasks posted to this queue wait until a test calls runPending, which makes it visible
    // whether something happened at once or was only queued.
    std::shared_ptr<ManualMainQueue> m_queue = std::make_shared<ManualMainQueue>();
    std::shared_ptr<MainQueue> m_previous;
    NotificationCenter::ObserverId m_observer = 0;
    std::vector<std::string> m_messages;
    QLAppPanelTargets m_targets;
    // The engine is built from m_targets, so m_targets has to be declared before it: members are
    // constructed in the order of their declaration and destroyed in reverse.
    QLApp_ m_engine{m_targets.seam()};
    MessageWidget m_message_widget;
    // The recorder makes its folder at start-up: keep it out of the user's music folder.
    veltrano_test::TempFolder m_records{"veltrano-core-records"};
};

// Before initialize the facade has nothing behind it, yet its calls stay allowed. Readers get an
// empty text or null, and the commands do nothing and post no message.
TEST_F(CoreFacade, WithoutACoreContextEverythingAnswersEmpty) {
    Core& core = Core::shared();
    EXPECT_EQ(core.context(), nullptr);
    EXPECT_EQ(core.runUriCommand("veltrano://login"), "");
    EXPECT_EQ(core.getLogId(), "");
    EXPECT_EQ(core.qlApp(), nullptr);
    core.request("e30=", "tool");
    core.login();
    core.save();
    core.bridgeWidgetNotification(1, 26, "");
    EXPECT_TRUE(m_messages.empty());
}

// Calling initialize first still creates a context, but one without managers or a lifecycle. A
// caller therefore has to ask isInitialized and cannot conclude from a context that is not null
// that the core was built.
TEST_F(CoreFacade, InitializeBeforeTheEngineContextLeavesTheCoreUnbuilt) {
    Core& core = Core::shared();
    core.initialize(parameter());
    const auto context = core.context();
    ASSERT_NE(context, nullptr);
    EXPECT_FALSE(context->isInitialized());
    EXPECT_EQ(context->widgetManager(26), nullptr);
    EXPECT_EQ(context->lifecycle(), nullptr);
    // The engine already points at the core as its bridge, so a lookup on a core panel arrives
    // there even now. It has to end at the undefined widget.
    EXPECT_EQ(m_engine.Target(1, 26, ""), QLAppWidgetUndefined());
    core.request("e30=", "tool");
    EXPECT_TRUE(m_messages.empty());
}

// One pass through the normal life: engine context, build, first phase, second phase, then an
// attempt to start again. The order of the calls is the subject, so each step checks what is still
// there and what is gone.
TEST_F(CoreFacade, ARunFromBuildToTheSecondShutDownPhase) {
    Core& core = Core::shared();
    core.initializeQLContext(&m_engine, nullptr);
    EXPECT_EQ(core.qlApp(), &m_engine);
    EXPECT_EQ(core.qlWebApi(), nullptr);
    core.initialize(parameter());

    // This copy is held to the end of the test, because the checks after the second phase read
    // through it when the facade itself answers null.
    const auto context = core.context();
    ASSERT_NE(context, nullptr);
    ASSERT_TRUE(context->isInitialized());
    // Each panel of the core's own list has a manager after the build. Panels 14 and 0 are not the
    // core's, so asking for them gives null.
    for (const int32_t panel : CoreContext::kPanelOrder) {
        EXPECT_NE(context->widgetManager(panel), nullptr) << panel;
    }
    EXPECT_EQ(context->widgetManager(14), nullptr);
    EXPECT_EQ(context->widgetManager(0), nullptr);
    // The engine reaches the core's widgets, and reading one asks the lifecycle service.
    QLWidgetBinder* app_state = m_engine.Target(1, 26, "");
    ASSERT_NE(app_state, QLAppWidgetUndefined());
    EXPECT_EQ(app_state->Value(), 1);

    // Building ended with the application state 1, which the pages learned as a lifecycle notification.
    ASSERT_FALSE(m_messages.empty());
    // The message is compared whole, which fixes the order of its members and its line breaks as
    // well. The transaction id -1 marks an announcement that answers no request; an answer carries
    // the id of its request. Only the last message is looked at, since the build may post others
    // before it.
    EXPECT_EQ(
        m_messages.back(),
        "{\n\"serviceId\": \"4BEBE863-E2D6-4FAC-B8CB-55586F405DD1\",\n\"widgetId\": 1,\n"
        "\"entityId\": \"\",\n\"transactionId\": -1,\n\"error\": {\n\"code\": 0,\n\"message\": \"\"\n},\n"
        "\"state\": 2,\n\"value\": 1\n}");

    // The first phase lets go of the engine but keeps the context, so late callers still find a
    // lifecycle, now in the state notRunning.
    core.finalizePhase1();
    EXPECT_EQ(core.qlApp(), nullptr);
    EXPECT_NE(core.context(), nullptr);
    EXPECT_EQ(context->lifecycle()->getAppState(), AppState::notRunning);
    m_messages.clear();
    core.bridgeWidgetNotification(1, 26, "");  // no engine context any more
    EXPECT_TRUE(m_messages.empty());

    // The second phase drops the context itself, and the facade answers as it did before the first
    // initialize.
    core.finalizePhase2();
    EXPECT_EQ(core.context(), nullptr);
    EXPECT_EQ(core.runUriCommand("x"), "");
    EXPECT_EQ(core.getLogId(), "");
    // A caller's copy keeps the context alive beyond the second phase.
    EXPECT_NE(context->widgetManager(26), nullptr);

    // A restart needs a new engine context first.
    core.initialize(parameter());
    EXPECT_FALSE(core.context()->isInitialized());
}

// Follows a change from the engine's notify call to the text the pages get. The probe takes the
// place of the account service, so value, state and error are known in advance.
TEST_F(CoreFacade, ACoreWidgetChangeReachesThePagesWithItsEntityStateAndError) {
    Core& core = Core::shared();
    core.initializeQLContext(&m_engine, nullptr);
    core.initialize(parameter());
    // Registering under an id that the core already uses makes the new service the one that is
    // asked. This has to come after the build, which registers the core's own services.
    core.context()->registerService("C0595DA3-F028-4E34-9C9D-EAF82588C406", std::make_shared<AccountProbe>());
    m_messages.clear();

    // The two calls differ in the widget and the entity: the probe has a text for widget 3 and an
    // error for widget 4. Both are posted, since a failed read is news for the pages too.
    m_engine.notify_to_ui(3, 17, "user-1");
    m_engine.notify_to_ui(4, 17, "");
    ASSERT_EQ(m_messages.size(), 2U);
    EXPECT_EQ(m_messages[0],
              "{\n\"serviceId\": \"C0595DA3-F028-4E34-9C9D-EAF82588C406\",\n\"widgetId\": 3,\n"
              "\"entityId\": \"user-1\",\n\"transactionId\": -1,\n\"error\": {\n\"code\": 0,\n\"message\": "
              "\"\"\n},\n"
              "\"state\": 1,\n\"value\": \"name of user-1\"\n}");
    // A failed read shows as code 9, and the member "value" is left out altogether, not sent as
    // null.
    EXPECT_NE(m_messages[1].find("\"code\": 9"), std::string::npos) << m_messages[1];
    EXPECT_EQ(m_messages[1].find("\"value\""), std::string::npos) << m_messages[1];

    // Engine panels have no core widget: the message line is posted by the engine side, as the system
    // service's value.
    m_messages.clear();
    m_engine.notify_to_ui(38, 0, "");
    ASSERT_EQ(m_messages.size(), 1U);
    EXPECT_NE(
        m_messages[0].find("\"serviceId\": \"DEEB89F6-CF41-40C3-A185-8ECFED0A6CD5\",\n\"widgetId\": 38,"),
        std::string::npos)
        << m_messages[0];
}

// The core reads the message widget at the moment of the notification, so `value` has to be set
// before notify_to_ui is called.
TEST_F(CoreFacade, TheMessageWidgetDrivesTheSessionState) {
    Core& core = Core::shared();
    core.initializeQLContext(&m_engine, nullptr);
    core.initialize(parameter());
    const auto lifecycle = core.context()->lifecycle();
    ASSERT_NE(lifecycle, nullptr);

    // A session-end message (4, 7 to 14) has the studio manager finish leaving.
    const std::vector<std::pair<int, SessionState>> steps = {{5, SessionState::joining},
                                                             {7, SessionState::none},
                                                             {6, SessionState::inSession},
                                                             {0, SessionState::inSession}};
    // The steps build on one another. Message 5 leads to joining, 7 ends that again, 6 leads into
    // the session, and 0 must leave the state reached before as it is. In another order the last
    // expectation would not hold.
    for (const auto& [message, expected] : steps) {
        m_message_widget.value = message;
        m_engine.notify_to_ui(38, 0, "");
        EXPECT_EQ(lifecycle->getSessionState(), expected) << message;
    }
}

// A notification for widget -1 stands for the whole panel. For the main panel it spreads to the
// driver panel as well, which is why panel 1 gets a widget here too.
TEST_F(CoreFacade, AWholeMainPanelRefreshPostsEachWidgetOfAKindThenTheDriverPanel) {
    Core& core = Core::shared();
    core.initializeQLContext(&m_engine, nullptr);
    core.initialize(parameter());
    // One widget answers for each id on both panels, so what gets posted depends on the core's own
    // choice of widgets and not on what the engine has.
    QLWidget any;
    any.app = &m_engine;
    any.view_state = &vs_show;
    m_targets.set(0, [&any](int, const std::string&) -> QLWidgetBinder* { return &any; });
    m_targets.set(1, [&any](int, const std::string&) -> QLWidgetBinder* { return &any; });
    m_messages.clear();
    m_engine.notify_to_ui(-1, 0, "");
    // The lookups above hold a reference to the local `any`. They have to be replaced before the
    // test ends, since TearDown still shuts the core down with this engine and could otherwise
    // reach a widget that is gone.
    m_targets.set(1, nullptr);
    m_targets.set(0, [this](int id, const std::string&) -> QLWidgetBinder* {
        return id == 38 ? &m_message_widget : nullptr;
    });

    std::vector<std::pair<std::string, int64_t>> posted;
    // Only the service and widget ids are kept for the comparison. The full list is 63 long: 48
    // entries of the main panel, then 15 of the driver panel, in exactly this order.
    for (const std::string& message : m_messages) {
        picojson::value json;
        ASSERT_EQ(picojson::parse(json, message), "") << message;
        EXPECT_EQ(json.get("transactionId").get<int64_t>(), -1);
        posted.emplace_back(json.get("serviceId").to_str(), json.get("widgetId").get<int64_t>());
    }
    std::vector<std::pair<std::string, int64_t>> expected;
    // Every main-panel widget up to 76 that carries a value, a flag, an enabled state, a list or a text,
    // without the two message-line widgets 37 and 38.
    for (const int64_t id :
         {1,  3,  4,  5,  6,  7,  8,  9,  10, 11, 12, 13, 14, 16, 17, 18, 19, 20, 30, 39, 42, 43, 45, 46,
          47, 48, 49, 50, 51, 52, 53, 54, 55, 58, 59, 60, 61, 62, 63, 64, 65, 67, 70, 71, 72, 73, 74, 75}) {
        expected.emplace_back(Identifier::Service::system, id);
    }
    for (int64_t id = 1; id <= 15; ++id) {
        expected.emplace_back(Identifier::Service::audioDevice, id);
    }
    EXPECT_EQ(posted, expected);
}

// Room events arrive on the room client's thread, while subscribers expect the main thread. The
// test checks the hand-over and that an event without an owner is turned away.
TEST_F(CoreFacade, ARoomEventFromAClientThreadReachesKey29OnTheMainThreadOnlyWithAnOwner) {
    Core& core = Core::shared();
    core.initializeQLContext(&m_engine, nullptr);
    core.initialize(parameter());
    // The subscription is tied to this object. The handler writes into the local `received`, so it
    // is unsubscribed before the test returns.
    const auto owner = std::make_shared<int>(0);
    std::vector<std::pair<RoomEventKind, std::thread::id>> received;
    BroadcastProvider::broadcaster()->subscribe(
        owner, Notification::Key::roomEvent, [&received](const Notification& notification) {
            const auto* event = notification.payload<RoomEventObject>();
            ASSERT_NE(event, nullptr);
            received.emplace_back(event->kind, std::this_thread::get_id());
        });
    bool with_owner = false;
    // The two flags start with the opposite of what is expected, so they would both fail if the
    // calls on the client's thread never ran.
    bool without_owner = true;
    std::thread client([&] {
        // The event lives on the client thread's stack and is gone after the join. The handler
        // runs only later, so what it gets has to be a copy and not a pointer to this object.
        RoomEventObject event;
        event.kind = RoomEventKind::serviceConnected;
        event.owner = core.context().get();
        with_owner = CoreContext::receiveRoomEvent(event);
        RoomEventObject orphan;
        orphan.kind = RoomEventKind::memberLeft;
        without_owner = CoreContext::receiveRoomEvent(orphan);
    });
    client.join();
    EXPECT_TRUE(with_owner);
    EXPECT_FALSE(without_owner);
    EXPECT_TRUE(received.empty());  // nothing runs on the client's thread
    m_queue->runPending();
    ASSERT_EQ(received.size(), 1U);
    EXPECT_EQ(received[0].first, RoomEventKind::serviceConnected);
    EXPECT_EQ(received[0].second, std::this_thread::get_id());
    BroadcastProvider::broadcaster()->unsubscribe(owner);
}

// An exception during the build must not leave initialize. The context stays with the parts made
// so far, and both phases have to cope with the missing ones.
TEST_F(CoreFacade, ACoreWhoseBuildThrewStillShutsDown) {
    CoreContext::Collaborators collaborators;
    collaborators.log_context = []() -> std::shared_ptr<ILogContext> { throw std::runtime_error("no log"); };
    // The collaborators are read while the core is built, so they have to be set before
    // initialize. They are taken back right after it, because otherwise the next core in this
    // process would throw too.
    CoreContext::setCollaborators(std::move(collaborators));
    Core& core = Core::shared();
    core.initializeQLContext(&m_engine, nullptr);
    EXPECT_NO_THROW(core.initialize(parameter()));
    CoreContext::setCollaborators({});
    const auto context = core.context();
    ASSERT_NE(context, nullptr);
    // Built up to the step that threw: the lifecycle and the settings are there, the room client not,
    // and the core never reached the running state.
    ASSERT_NE(context->lifecycle(), nullptr);
    EXPECT_NE(context->settingsManager(), nullptr);
    EXPECT_EQ(context->roomClient(), nullptr);
    EXPECT_NE(context->lifecycle()->getAppState(), AppState::running);
    core.finalizePhase1();
    core.finalizePhase2();
    EXPECT_EQ(core.context(), nullptr);
}

// The identity system as the core makes it: it keeps the access interface and client it was made with.
class MadeAccount final : public AccountDataSource, public AccountDelegate {
public:
    explicit MadeAccount(std::string access_token) : token(std::move(access_token)) {}
    std::string getUserId() const override { return "u"; }
    std::string getClientId() const override { return "c"; }
    std::string getAccessToken() const override { return token; }
    std::string generateLoginUri() override { return "https://login.invalid/"; }
    const std::string token;
    // What the maker was handed is kept here, so the test can compare it with the core's own web
    // access and the process-wide client.
    std::shared_ptr<AccountAccessDelegate> access;
    qlwebapi::QLWebApi* web_api = nullptr;
};

// The maker runs inside the core, long after the function that created it has returned. It and the
// test therefore share this holder through a shared_ptr, and the test finds the account in it
// after the build.
struct MadeAccountCapture {
    std::shared_ptr<MadeAccount> account;
};

// Only the account maker is replaced; the rest of the collaborators keep their defaults. The
// lambda holds the capture by value and so keeps it alive for as long as the core has the maker.
CoreContext::Collaborators accountCollaborators(const std::shared_ptr<MadeAccountCapture>& capture) {
    CoreContext::Collaborators collaborators;
    collaborators.account = [capture](const std::shared_ptr<AccountAccessDelegate>& access,
                                      qlwebapi::QLWebApi* web_api) -> std::shared_ptr<AccountDataSource> {
        capture->account = std::make_shared<MadeAccount>("token-1");
        capture->account->access = access;
        capture->account->web_api = web_api;
        return capture->account;
    };
    return collaborators;
}

// Checks that account and web access form one ring: the account calls out through the core's web
// access, and the web access takes its token from the account.
TEST_F(CoreFacade, TheIdentitySystemIsMadeWithTheCoresWebAccessOverTheEnginesWebClient) {
    const auto capture = std::make_shared<MadeAccountCapture>();
    CoreContext::setCollaborators(accountCollaborators(capture));
    // The core gets a plain pointer to this local object. That is why both phases run at the end
    // of the test itself and not only in TearDown, when the object would already be gone.
    CoreStandin::StandinWebService web_api;
    Core& core = Core::shared();
    core.initializeQLContext(&m_engine, &web_api);
    core.initialize(parameter());
    CoreContext::setCollaborators({});
    const auto context = core.context();
    ASSERT_TRUE(context->isInitialized());
    ASSERT_NE(capture->account, nullptr);
    ASSERT_NE(context->webAccess(), nullptr);
    // One object: the account's access interface is the core's web access, over the engine's client;
    // a client that keeps no session gets no token.
    EXPECT_EQ(capture->account->access,
              std::static_pointer_cast<AccountAccessDelegate>(context->webAccess()));
    // Null although the engine did supply a client; the next test, without an engine client, gets
    // the process-wide one at this place.
    EXPECT_EQ(capture->account->web_api, nullptr);
    EXPECT_EQ(context->accountDataSource(), capture->account);
    EXPECT_EQ(context->accountDelegate(), capture->account);
    EXPECT_EQ(context->webAccess()->accessToken(), "token-1");
    // The call goes in at the account's end and is counted at the engine's client, which proves
    // that the whole path is connected.
    EXPECT_TRUE(capture->account->access->deleteProfile({}));
    EXPECT_EQ(web_api.deletions(), 1);

    // An account given later replaces the identity system for the web access too.
    const auto other = std::make_shared<MadeAccount>("token-2");
    // The web access must not keep the first account's token: after the exchange it answers
    // "token-2", so it asks the account that is current at the time.
    context->setAccountDataSource(other);
    EXPECT_EQ(context->webAccess()->accessToken(), "token-2");
    core.finalizePhase1();
    core.finalizePhase2();
}

TEST_F(CoreFacade, WithoutAnEngineWebClientTheWebAccessUsesTheProcessWideOne) {
    const auto capture = std::make_shared<MadeAccountCapture>();
    CoreContext::setCollaborators(accountCollaborators(capture));
    Core& core = Core::shared();
    core.initializeQLContext(&m_engine, nullptr);
    core.initialize(parameter());
    CoreContext::setCollaborators({});
    ASSERT_NE(capture->account, nullptr);
    // Compared as addresses, so it has to be the very same instance and not just another client of
    // that kind.
    EXPECT_EQ(capture->account->web_api, qlwebapi::getQLWebApiInstance().get());
    // Without an account maker the core makes its identity system: no token before a login.
    CoreContext::setCollaborators({});
    // The first core is taken down completely before the second one is started in the same test. A
    // new build needs a new engine context, because the first phase has dropped the old one.
    core.finalizePhase1();
    core.finalizePhase2();
    core.initializeQLContext(&m_engine, nullptr);
    core.initialize(parameter());
    ASSERT_NE(core.context()->webAccess(), nullptr);
    EXPECT_EQ(core.context()->webAccess()->accessToken(), "");
    ASSERT_NE(core.context()->accountDataSource(), nullptr);
    EXPECT_EQ(core.context()->accountDataSource()->getAccessToken(), "");
}

// The stand-ins' journal over one core: the build's steps and both shut-down phases, in order.
class CoreJournal : public CoreFacade {
protected:
    /** Builds a core whose journal step `throw_at` throws (none: ""), then runs both phases. */
    void run(const std::string& throw_at) {
        CoreContext::Collaborators collaborators;
        const auto journal = m_journal;
        // The step is written before the exception is thrown, so the step that failed is the last
        // entry of m_build. The journal is captured as a shared_ptr of its own, not through the
        // fixture.
        collaborators.step = [journal, throw_at](const std::string& step) {
            journal->write(step);
            if (step == throw_at) {
                throw std::runtime_error("step failed");
            }
        };
        collaborators.log_context = [] { return std::make_shared<CoreStandin::StandinLogContext>(); };
        collaborators.managers = CoreStandin::standinManagerMakers(m_journal, m_made, true);
        CoreContext::setCollaborators(std::move(collaborators));
        Core& core = Core::shared();
        core.initializeQLContext(&m_engine, nullptr);
        EXPECT_NO_THROW(core.initialize(parameter()));
        // Taking the collaborators back now does not silence the journal: the steps of both phases
        // below are still written, so the core keeps the set it was built with.
        CoreContext::setCollaborators({});
        // The journal is copied and emptied between build and shut-down, so that each half can be
        // compared on its own.
        m_build = m_journal->entries();
        m_journal->clear();
        core.finalizePhase1();
        core.finalizePhase2();
        m_phases = m_journal->entries();
    }

    std::shared_ptr<CoreStandin::StandinJournal> m_journal = std::make_shared<CoreStandin::StandinJournal>();
    std::shared_ptr<CoreStandin::StandinCoreManagers> m_made =
        std::make_shared<CoreStandin::StandinCoreManagers>();
    std::vector<std::string> m_build;
    std::vector<std::string> m_phases;
};

// The root's own steps and what the managers' stand-ins were asked, in one sequence: each manager is
// made with its configuration and initialised before the next one is made.
TEST_F(CoreJournal, TheCoreIsBuiltAndShutDownInOrder) {
    run("");
    const std::vector<std::string> build{"web access",
                                         "bus",
                                         "panel 26",
                                         "panel 17",
                                         "panel 18",
                                         "panel 19",
                                         "panel 20",
                                         "panel 21",
                                         "panel 22",
                                         "panel 25",
                                         "panel 15",
                                         "panel 16",
                                         "panel 23",
                                         "panel 24",
                                         "panel 27",
                                         "panel 28",
                                         "recorder",
                                         "service manager",
                                         "system store",
                                         "lifecycle",
                                         "settings manager",
                                         "user stores",
                                         "account",
                                         "log context",
                                         "log creator",
                                         "navigator",
                                         "room client",
                                         "toolbox",
                                         "ProfileManager.initialize",
                                         "profile manager",
                                         "profile editor",
                                         "Lobby.initialize",
                                         "lobby",
                                         "RoomEditor.initialize",
                                         "room editor",
                                         "RoomEntryHistory.made 100",
                                         "room entry history",
                                         "Reception.initialize",
                                         "reception",
                                         "Community.initialize",
                                         "community",
                                         "ChatController.initialize",
                                         "chat controller",
                                         "StudioManager.initialize",
                                         "studio manager",
                                         "NewsProvider.made 60",
                                         "news provider",
                                         "AdsProvider.made 3600",
                                         "ads provider",

                                         "promotion holder",
                                         "ActivityController.made 10000",
                                         "activity controller 10000",
                                         "settings restored",
                                         "running",
                                         "Initialized"};
    EXPECT_EQ(m_build, build);
    // The managers end roughly in reverse of the build, with the studio manager first. The quit
    // event and the flush come before the account and the lifecycle go, while what the event
    // reports can still be read. The room client outlives all of the first phase and ends in the
    // second.
    const std::vector<std::string> phases{
        "phase 1 quitting",        "phase 1 quit event",       "phase 1 log flushed",
        "phase 1 user stores",     "phase 1 promotion holder", "StudioManager.finalize",
        "phase 1 studio manager",  "ChatController.finalize",  "phase 1 chat controller",
        "Community.finalize",      "phase 1 community",        "Reception.finalize",
        "phase 1 reception",       "RoomEditor.finalize",      "phase 1 room editor",
        "ProfileManager.finalize", "phase 1 profile manager",  "Lobby.finalize",
        "phase 1 lobby",           "phase 1 toolbox",          "phase 1 web access",
        "phase 1 navigator",       "phase 1 account",          "phase 1 settings manager",
        "phase 1 lifecycle",       "phase 1 service manager",  "phase 1 bus",
        "phase 2 room client",     "phase 2 room instance"};
    EXPECT_EQ(m_phases, phases);
}

// One row per place where the build breaks off. `step` is the journal entry that throws, and
// `phases` is the complete journal of both shut-down phases afterwards.
struct FailingStep {
    const char* name;
    const char* step;
    // A part counts as made once its step is reported. A build that stops at "lifecycle" thus
    // still has "phase 1 quitting" and "phase 1 lifecycle", but nothing for the settings manager,
    // which comes one step later. The entry "phase 2 room instance" is in each row, as it depends
    // on no step of the build.
    std::vector<std::string> phases;
};

class CoreJournalFailing : public CoreJournal, public ::testing::WithParamInterface<FailingStep> {};

// A build that stops at any step still shuts down: each phase step only for a part that was made.
const FailingStep kFailingSteps[] = {
    {"WebAccess", "web access", {"phase 1 web access", "phase 1 bus", "phase 2 room instance"}},
    {"ThirdPanel", "panel 18", {"phase 1 web access", "phase 1 bus", "phase 2 room instance"}},
    {"ServiceManager",
     "service manager",
     {"phase 1 web access", "phase 1 service manager", "phase 1 bus", "phase 2 room instance"}},
    {"Lifecycle",
     "lifecycle",
     {"phase 1 quitting", "phase 1 web access", "phase 1 lifecycle", "phase 1 service manager", "phase 1 bus",
      "phase 2 room instance"}},
    {"RoomClient",
     "room client",
     {"phase 1 quitting", "phase 1 quit event", "phase 1 log flushed", "phase 1 user stores",
      "phase 1 web access", "phase 1 navigator", "phase 1 account", "phase 1 settings manager",
      "phase 1 lifecycle", "phase 1 service manager", "phase 1 bus", "phase 2 room client",
      "phase 2 room instance"}},
    {"StudioManager", "studio manager", {"phase 1 quitting",         "phase 1 quit event",
                                         "phase 1 log flushed",      "phase 1 user stores",
                                         "StudioManager.finalize",   "phase 1 studio manager",
                                         "ChatController.finalize",  "phase 1 chat controller",
                                         "Community.finalize",       "phase 1 community",
                                         "Reception.finalize",       "phase 1 reception",
                                         "RoomEditor.finalize",      "phase 1 room editor",
                                         "ProfileManager.finalize",  "phase 1 profile manager",
                                         "Lobby.finalize",           "phase 1 lobby",
                                         "phase 1 toolbox",          "phase 1 web access",
                                         "phase 1 navigator",        "phase 1 account",
                                         "phase 1 settings manager", "phase 1 lifecycle",
                                         "phase 1 service manager",  "phase 1 bus",
                                         "phase 2 room client",      "phase 2 room instance"}},
};

TEST_P(CoreJournalFailing, ShutsDownWhatWasBuilt) {
    run(GetParam().step);
    // The next line reads the last entry, and back() on an empty vector is undefined, so an empty
    // journal has to stop the test here.
    ASSERT_FALSE(m_build.empty());
    EXPECT_EQ(m_build.back(), GetParam().step);
    EXPECT_EQ(m_phases, GetParam().phases);
}

INSTANTIATE_TEST_SUITE_P(Steps, CoreJournalFailing, ::testing::ValuesIn(kFailingSteps),
                         [](const ::testing::TestParamInfo<FailingStep>& step_info) {
                             // GoogleTest takes this text as part of the test's name, so the names
                             // in the table have to be unique and made of letters, digits or
                             // underscores, without spaces.
                             return std::string(step_info.param.name);
                         });

// The same state, loggedOut, has two meanings. Without an earlier login it changes nothing and the
// application keeps running; after a login it leads to restartRequired.
TEST_F(CoreFacade, ALogoutAfterALoginAsksForARestart) {
    Core& core = Core::shared();
    core.initializeQLContext(&m_engine, nullptr);
    core.initialize(parameter());
    const auto lifecycle = core.context()->lifecycle();
    lifecycle->setLoginState(LoginState::loggedOut);  // never logged in
    EXPECT_EQ(lifecycle->getAppState(), AppState::running);
    lifecycle->setLoginState(LoginState::loggedIn);
    // Only the processing state changes here while the login state is still loggedIn. The
    // application state follows at once, before the logout is complete.
    lifecycle->setLoginProcessingState(LoginProcessingState::loggingOut);
    EXPECT_EQ(lifecycle->getAppState(), AppState::loggingOut);
    lifecycle->setLoginState(LoginState::loggedOut);
    EXPECT_EQ(lifecycle->getAppState(), AppState::restartRequired);
}

// The worker calls the facade's readers without a pause while the main thread builds and ends the
// core 200 times. The facade has to guard its pointers for this; a plain pointer read on one
// thread and written on the other would be a data race.
TEST_F(CoreFacade, TheLoginWorkerReadsThePointersWhileTheMainThreadTearsDown) {
    // No messages are posted in this test, so 200 rounds do not fill the list that the observer
    // writes to.
    PlatformWidgetBroadcaster::setEnabled(false);
    Core& core = Core::shared();
    std::atomic<bool> stop{false};
    std::atomic<int> seen_engine{0};
    std::thread worker([&] {
        while (!stop.load()) {
            // The worker holds its own reference during each turn. When the main thread drops the
            // core's reference in that time, the context ends on this thread instead.
            const auto context = core.context();
            // The engine pointer is compared and never followed, so it does not matter that the
            // core may drop it at the same moment.
            if (core.qlApp() == &m_engine) {
                seen_engine.fetch_add(1);
            }
            (void)core.qlWebApi();
        }
    });
    for (int run = 0; run < 200; ++run) {
        core.initializeQLContext(&m_engine, nullptr);
        core.initialize(parameter());
        core.finalizePhase1();
        core.finalizePhase2();
    }
    // The flag has to be set before the join, or the worker's loop would never end and the join
    // would wait for good.
    stop.store(true);
    worker.join();
    EXPECT_EQ(core.context(), nullptr);
    EXPECT_GE(seen_engine.load(), 0);
}

// The signed-in account as the identity system will give it.
class FixedAccount final : public AccountDataSource {
public:
    std::string getUserId() const override { return user_id; }
    std::string getClientId() const override { return std::string(); }
    std::string getAccessToken() const override { return std::string(); }
    // Left open for writing so that one account object can act as several users in turn: logIn
    // puts the next id here before it reports the login.
    std::string user_id;
};

// A built core over a real settings folder, with an account whose user id the test chooses. Tests
// based on it start with the core running and nobody logged in.
class CoreLogin : public CoreFacade {
protected:
    void SetUp() override {
        CoreFacade::SetUp();
        ASSERT_TRUE(m_settings.made());
        // The encryption has to be in place before the core is built and until it has written its
        // files. Reversing the bytes can be undone, so a test can read back what was stored.
        SettingSystem::setEncryption(std::make_shared<ReversingEncryption>());
        Core& core = Core::shared();
        core.initializeQLContext(&m_engine, nullptr);
        CoreParameter p;
        p.settings_directory = m_settings.path().string();
        p.record_directory = m_records.path().string();
        core.initialize(p);
        ASSERT_TRUE(core.context()->isInitialized());
        // The account is exchanged after the build, which itself still ran with the account the
        // core made on its own.
        core.context()->setAccountDataSource(m_account);
    }
    // The base goes first, because the shut-down in it still writes settings. Removing the
    // encryption earlier would change how those files are stored.
    void TearDown() override {
        CoreFacade::TearDown();
        SettingSystem::setEncryption(nullptr);
    }

    // The user id has to be set before the login state: the change of state opens the user's store
    // at once, and the tests look at the store's path directly after this call.
    void logIn(const std::string& user_id) {
        m_account->user_id = user_id;
        Core::shared().context()->lifecycle()->setLoginState(LoginState::loggedIn);
    }

    // Paths are given relative to the settings folder, so the temporary name does not matter. They
    // are sorted because a directory iterator promises no order.
    std::vector<std::string> files() const {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::recursive_directory_iterator(m_settings.path())) {
            if (entry.is_regular_file()) {
                names.push_back(std::filesystem::relative(entry.path(), m_settings.path()).string());
            }
        }
        std::sort(names.begin(), names.end());
        return names;
    }

    veltrano_test::TempFolder m_settings;
    std::shared_ptr<FixedAccount> m_account = std::make_shared<FixedAccount>();
};

// Two users log in one after the other in the same run. The test follows one store object as it
// moves from folder to folder and then reads both files back.
TEST_F(CoreLogin, LoginAThenBPutsEachUsersRoomEntryHistoryInItsOwnFolder) {
    const auto context = Core::shared().context();
    // These pointers are fetched once, before the first login, and used for both users, so a login
    // must change the content behind them and not replace the objects.
    const auto store = context->userDependentStoreHolder()->getRoomEntryStore();
    const auto history = context->roomEntryHistoryHolderDelegate();
    const auto entries = context->roomEntryHistoryHolderDataSource();
    ASSERT_TRUE(history && entries);
    logIn("user-A");
    EXPECT_EQ(store->path(), (m_settings.path() / "user-A" / "roomEntry").string());
    ASSERT_TRUE(history->recordEntry({"room-a", "", "password-of-a"}));
    logIn("user-B");
    EXPECT_EQ(store->path(), (m_settings.path() / "user-B" / "roomEntry").string());
    // A's entries went into A's file and left the memory before B's were loaded.
    EXPECT_FALSE(entries->getEntry("room-a"));
    ASSERT_TRUE(history->recordEntry({"room-b", "", ""}));

    // The first phase is needed before the files are read, since B's entries are written back only
    // when the core ends. A's were written at the change of user.
    Core::shared().finalizePhase1();
    // The settings manager wrote the engine's settings back beside the toolbox's file.
    EXPECT_EQ(files(),
              (std::vector<std::string>{"audio.json", "extra_audio.json", "id.json", "preferences.json",
                                        "tool_window.json", "user-A/roomEntry", "user-B/roomEntry"}));
    // A new store object reads the file from disk, so the comparison rests on what was saved and
    // not on what a live store still has in memory. It uses the encryption that TearDown has not
    // yet removed.
    const auto stored = [this](const char* user) {
        auto reread = std::make_shared<RoomEntryStore>();
        reread->initialize((m_settings.path() / user / "roomEntry").string());
        EXPECT_TRUE(reread->load());
        return reread->getHistoryJson().value_or(std::string());
    };
    // A's password may stand only in A's file. The checks go both ways, since a mix-up could carry
    // B's room back to A as easily as A's forward to B.
    const std::string of_a = stored("user-A");
    const std::string of_b = stored("user-B");
    EXPECT_NE(of_a.find("password-of-a"), std::string::npos);
    EXPECT_EQ(of_a.find("room-b"), std::string::npos);
    EXPECT_NE(of_b.find("room-b"), std::string::npos);
    EXPECT_EQ(of_b.find("room-a"), std::string::npos);
    EXPECT_EQ(of_b.find("password-of-a"), std::string::npos);
}

// The user id becomes a folder name. Taken as it is, "../elsewhere" would end up beside the
// settings folder, so such an id has to open no store at all.
TEST_F(CoreLogin, AUserIdThatClimbsOutOfTheSettingsFolderOpensNoStore) {
    const auto store = Core::shared().context()->userDependentStoreHolder()->getRoomEntryStore();
    logIn("../elsewhere");
    EXPECT_EQ(store->path(), "");
    logIn("");  // no user id yet: nothing is opened either
    EXPECT_EQ(store->path(), "");
    // With no path open there is nowhere to write this text. The file list after the first phase
    // shows only the files that belong to no user.
    store->setHistoryJson("lost on purpose");
    Core::shared().finalizePhase1();
    EXPECT_EQ(files(), (std::vector<std::string>{"audio.json", "extra_audio.json", "id.json",
                                                 "preferences.json", "tool_window.json"}));
    EXPECT_FALSE(std::filesystem::exists(m_settings.path().parent_path() / "elsewhere"));
}

// A page's request comes in encoded, is routed by its service id and is answered with a message
// that repeats the transaction id. Here 3 goes in and 3 comes back, where an announcement would
// have -1.
TEST_F(CoreLogin, PageMessagesReachTheServicesThroughTheCore) {
    const auto context = Core::shared().context();
    ASSERT_NE(context->getService("59F8A47E-314D-47D7-B83E-5FA587AEDBFB"), nullptr);
    EXPECT_EQ(context->getService("59F8A47E-314D-47D7-B83E-5FA587AEDBFB")->name(), "Persistence");
    m_messages.clear();
    Core::shared().request(Base64Codec::encode("{\"serviceId\": \"4BEBE863-E2D6-4FAC-B8CB-55586F405DD1\", "
                                               "\"widgetId\": 2, \"transactionId\": 3, \"operation\": 0}"),
                           "tool");
    Core::shared().request("e30=", "tool");
    ASSERT_EQ(m_messages.size(), 2U);
    EXPECT_EQ(
        m_messages[0],
        "{\n\"serviceId\": \"4BEBE863-E2D6-4FAC-B8CB-55586F405DD1\",\n\"widgetId\": 2,\n"
        "\"entityId\": \"\",\n\"transactionId\": 3,\n\"error\": {\n\"code\": 0,\n\"message\": \"\"\n},\n"
        "\"state\": 2,\n\"value\": 0\n}");
    // A request that cannot be carried out is still answered, with code 2, so a page is not left
    // waiting in silence.
    EXPECT_NE(m_messages[1].find("\"code\": 2,"), std::string::npos) << m_messages[1];
}

// A widget of the engine's audio-driver panel, answered by the audio-device service.
class DriverWidget final : public QLWidget {
public:
    int Value() const override { return value; }
    const std::vector<std::string>& List() const override { return list; }
    // Only the value and the list can be set here. A flag widget is played by the number 1, which
    // has to come out as true in the message.
    int value = 0;
    std::vector<std::string> list;
};

// The widget's panel decides which service speaks for it: panel 1 belongs to the audio-device
// service, so its changes go out under that id with the values read from the engine.
TEST_F(CoreLogin, AnEngineWidgetChangeIsAnsweredByTheServiceOfItsPanel) {
    DriverWidget names;  // widget 1: a list with its choices
    names.app = &m_engine;
    names.panel_id = 1;
    names.widget_id = 1;
    names.view_state = &vs_show;
    names.value = 2;
    names.list = {"a", "b", "c"};
    DriverWidget flag;  // widget 12: a flag
    flag.app = &m_engine;
    flag.panel_id = 1;
    flag.widget_id = 12;
    flag.view_state = &vs_show;
    flag.value = 1;
    // The lookup hands out pointers to the two local widgets. The id -1, which a notification for
    // the whole panel uses, is answered with `names` as well; the remaining ids have no widget.
    m_targets.set(1, [&](int id, const std::string&) -> QLWidgetBinder* {
        if (id == 1 || id == -1) {
            return &names;
        }
        return id == 12 ? &flag : nullptr;
    });
    m_messages.clear();
    m_engine.notify_to_ui(12, 1, "");
    m_engine.notify_to_ui(5, 1, "");  // the engine has no such widget: nothing
    ASSERT_EQ(m_messages.size(), 1U);
    EXPECT_EQ(
        m_messages[0],
        "{\n\"serviceId\": \"6CE4F0FE-C64C-43B5-B4F2-6E039E59F42B\",\n\"widgetId\": 12,\n"
        "\"entityId\": \"\",\n\"transactionId\": -1,\n\"error\": {\n\"code\": 0,\n\"message\": \"\"\n},\n"
        "\"state\": 2,\n\"value\": true\n}");

    // The whole panel: each widget the engine has, in order, with its appendix.
    m_messages.clear();
    m_engine.notify_to_ui(-1, 1, "");
    ASSERT_EQ(m_messages.size(), 2U);
    EXPECT_NE(m_messages[0].find("\"widgetId\": 1,"), std::string::npos) << m_messages[0];
    // The choices and the chosen value travel together. The value is posted as the number 2 and
    // not as the text of a choice, so a page needs the options to show it.
    EXPECT_NE(m_messages[0].find("\"options\": [\n\"a\",\n\"b\",\n\"c\"\n],\n\"value\": 2"),
              std::string::npos)
        << m_messages[0];
    EXPECT_NE(m_messages[1].find("\"widgetId\": 12,"), std::string::npos) << m_messages[1];

    // Panel 0's message line has no service yet: only the session state follows it, which the pages
    // learn from the lifecycle.
    m_messages.clear();
    m_message_widget.value = 5;
    m_engine.notify_to_ui(38, 0, "");
    EXPECT_EQ(Core::shared().context()->lifecycle()->getSessionState(), SessionState::joining);
    // The settings panel's reset widget follows too (the settings manager keeps it up to date).
    const auto lifecycle_messages =
        std::count_if(m_messages.begin(), m_messages.end(), [](const std::string& m) {
            // Other services may post at the same time, so only the messages of the lifecycle
            // service are counted. There has to be exactly one, about its widget 5, since message
            // 5 changes the session state once.
            return m.find("\"serviceId\": \"4BEBE863-E2D6-4FAC-B8CB-55586F405DD1\"") != std::string::npos;
        });
    ASSERT_EQ(lifecycle_messages, 1);
    EXPECT_NE(std::find_if(m_messages.begin(), m_messages.end(),
                           [](const std::string& m) {
                               return m.find(
                                          "\"serviceId\": \"4BEBE863-E2D6-4FAC-B8CB-55586F405DD1\",\n"
                                          "\"widgetId\": 5,") != std::string::npos;
                           }),
              m_messages.end());
    // The widgets above end with this test; the settings manager reads the audio panel again when the
    // core shuts down.
    m_targets.set(1, [](int, const std::string&) -> QLWidgetBinder* { return nullptr; });
}

// The feature services as the core holds them: found by id, answering page messages through the
// core's request path from the core's own recorder, and hanging audio hooks in the core's mixer.
class CoreServices : public CoreLogin {
protected:
    // Some effects of a request are queued for the main thread. The queue is run right away, so
    // that the answer and the announcements are all in m_messages when send returns.
    void send(const std::string& json) {
        Core::shared().request(Base64Codec::encode(json), "tool");
        m_queue->runPending();
    }

    /** The messages that contain every one of the parts, in the order they arrived. */
    std::vector<std::string> messagesWith(const std::vector<std::string>& parts) const {
        // The parts may stand anywhere in a message and in any order. Tests check the size of the
        // result, which also catches a message that was posted twice.
        std::vector<std::string> found;
        for (const auto& message : m_messages) {
            if (std::all_of(parts.begin(), parts.end(), [&](const std::string& part) {
                    return message.find(part) != std::string::npos;
                })) {
                found.push_back(message);
            }
        }
        return found;
    }

    // The value goes into the JSON text exactly as given, so the caller decides its type: a text
    // needs its own quotes, as in "\"take one.wav\"", while 5 is a number. Left empty, the member
    // is not written at all. Operation 0 reads a widget and 2 acts on it.
    static std::string recorderCommand(int widget_id, int transaction_id, int operation,
                                       const std::string& value_json = std::string()) {
        return "{\"serviceId\": \"" + Identifier::Service::recorder +
               "\", \"widgetId\": " + std::to_string(widget_id) +
               ", \"transactionId\": " + std::to_string(transaction_id) +
               ", \"operation\": " + std::to_string(operation) +
               (value_json.empty() ? std::string() : ", \"value\": " + value_json) + "}";
    }

    // The comma after each number belongs to the pattern. Without it a search for code 1 would
    // also find 11 and 12, and transaction 1 would match 10.
    static std::string answerOf(int transaction_id, int code) {
        return "\"transactionId\": " + std::to_string(transaction_id) +
               ",\n\"error\": {\n\"code\": " + std::to_string(code) + ",";
    }
};

// Looks up each service by its id and then asks it for its own, so a service registered under a
// foreign id would show.
TEST_F(CoreServices, EveryFeatureServiceIsFoundUnderItsId) {
    const auto context = Core::shared().context();
    const std::vector<std::pair<std::string, std::string>> rows = {
        {Identifier::Service::recorder, "Recorder"},
        {Identifier::Service::metronome, "Metronome"},
        {Identifier::Service::audioPlayer, "AudioPlayer"},
        {Identifier::Service::environment, "Environment"},
    };
    for (const auto& [id, name] : rows) {
        const auto service = context->getService(id);
        ASSERT_NE(service, nullptr) << name;
        EXPECT_EQ(service->id(), id);
        EXPECT_EQ(service->name(), name);
    }
    // A widgetless tool service answers through the core like any other.
    m_messages.clear();
    // The service has no widgets, so the read fails with code 4 and carries no value. The point is
    // that the request reached it and was answered once.
    send("{\"serviceId\": \"" + Identifier::Service::metronome +
         "\", \"widgetId\": -1, \"transactionId\": 4, \"operation\": 0}");
    ASSERT_EQ(m_messages.size(), 1U);
    EXPECT_NE(m_messages[0].find(answerOf(4, 4)), std::string::npos) << m_messages[0];
    EXPECT_EQ(m_messages[0].find("\"value\""), std::string::npos) << m_messages[0];
}

// One request with an effect leads to two messages: the answer with the request's own transaction
// id, and the navigator's announcement with -1 that also reaches pages that did not ask.
TEST_F(CoreServices, NavigationRequestsReachTheCoresNavigatorAndItsAnnouncementsThePages) {
    const auto context = Core::shared().context();
    ASSERT_NE(context->navigator(), nullptr);
    // Both accessors have to lead to one object, since a second navigator would take the requests
    // while the pages read the first.
    EXPECT_EQ(context->navigatorDelegate(), context->navigator());
    m_messages.clear();
    const auto command = [](int widget_id, int transaction_id, int operation, const std::string& value_json) {
        return "{\"serviceId\": \"" + Identifier::Service::navigation +
               "\", \"widgetId\": " + std::to_string(widget_id) +
               ", \"transactionId\": " + std::to_string(transaction_id) +
               ", \"operation\": " + std::to_string(operation) +
               (value_json.empty() ? std::string() : ", \"value\": " + value_json) + "}";
    };
    send(command(21, 4, 2, "80"));
    ASSERT_EQ(messagesWith({answerOf(4, 0)}).size(), 1U) << ::testing::PrintToString(m_messages);
    // The navigator's own announcement of the zoom factor, read back through the Navigation service.
    EXPECT_EQ(messagesWith({"\"serviceId\": \"" + Identifier::Service::navigation + "\",\n\"widgetId\": 21,",
                            "\"transactionId\": -1,", "\"value\": 80"})
                  .size(),
              1U)
        << ::testing::PrintToString(m_messages);
    m_messages.clear();
    // The same 80, this time in quotes, is a text and is refused with code 8. Unlike the number
    // above, it must not be converted silently.
    send(command(21, 5, 2, "\"80\""));
    EXPECT_EQ(messagesWith({answerOf(5, 8)}).size(), 1U) << ::testing::PrintToString(m_messages);
}

// The requests run through the real recorder of the core, so the test can compare each answer with
// what the recorder itself reports.
TEST_F(CoreServices, RecorderRequestsThroughTheCoreReachTheCoresRecorder) {
    const auto recorder = Core::shared().context()->recorderDataSource();
    ASSERT_NE(recorder, nullptr);
    ASSERT_NE(Core::shared().context()->recorderDelegate(), nullptr);
    m_messages.clear();

    // Naming the file: the action is answered, and the recorder's own announcement of widget 3 reaches
    // the pages, read back through the recorder service.
    send(recorderCommand(3, 7, 2, "\"take one.wav\""));
    EXPECT_EQ(recorder->getFileName(), "take one.wav");
    ASSERT_EQ(messagesWith({answerOf(7, 0)}).size(), 1U) << ::testing::PrintToString(m_messages);
    const auto announced =
        messagesWith({"\"serviceId\": \"" + Identifier::Service::recorder + "\",\n\"widgetId\": 3,",
                      "\"transactionId\": -1,", "\"value\": \"take one.wav\""});
    EXPECT_EQ(announced.size(), 1U) << ::testing::PrintToString(m_messages);

    m_messages.clear();
    // Six requests follow without emptying the list in between; each has its own transaction id,
    // by which its answer is found. The codes tell the refusals apart: 12 for a name outside the
    // folder, 8 for a wrong type, 11 for a widget that cannot be written and 4 for a widget that
    // gives no value.
    send(recorderCommand(3, 8, 0));
    send(recorderCommand(1, 9, 0));
    send(recorderCommand(3, 10, 2, "\"../outside.wav\""));  // a name that leaves the folder
    send(recorderCommand(3, 11, 2, "5"));                   // not a text
    send(recorderCommand(1, 12, 2, "5"));                   // the take is read-only
    send(recorderCommand(6, 13, 0));
    EXPECT_EQ(messagesWith({answerOf(8, 0), "\"value\": \"take one.wav\""}).size(), 1U);
    EXPECT_EQ(messagesWith({answerOf(9, 0), "\"value\": 0"}).size(), 1U);
    EXPECT_EQ(messagesWith({answerOf(10, 12)}).size(), 1U);
    EXPECT_EQ(messagesWith({answerOf(11, 8)}).size(), 1U);
    EXPECT_EQ(messagesWith({answerOf(12, 11)}).size(), 1U);
    EXPECT_EQ(messagesWith({answerOf(13, 4)}).size(), 1U);
    // The refused names must leave the earlier one untouched.
    EXPECT_EQ(recorder->getFileName(), "take one.wav");
    // Six requests, six messages: neither a read nor a refused action may lead to an announcement.
    EXPECT_EQ(m_messages.size(), 6U) << ::testing::PrintToString(m_messages);

    // Resetting the take is announced as widget 1 with 0.
    m_messages.clear();
    // Widget 2 is an action without a value of its own. Its effect shows on widget 1, so the
    // announcement has to name that one and not the widget of the request.
    send(recorderCommand(2, 14, 2));
    EXPECT_EQ(messagesWith({answerOf(14, 0)}).size(), 1U);
    EXPECT_EQ(messagesWith({"\"widgetId\": 1,", "\"transactionId\": -1,", "\"value\": 0"}).size(), 1U)
        << ::testing::PrintToString(m_messages);
}

// Sets environment variables for one test and puts the earlier values back.
class ScopedEnvironment {
public:
    // May be called several times, also for the same name; each call adds the value found at that
    // moment to the list.
    void set(const char* name, const std::string& value) {
        // The pointer from getenv may become invalid with the next setenv, so the text is copied
        // before the variable is changed. A null pointer means that the variable was not set,
        // which is stored as nullopt and differs from an empty value.
        const char* previous = std::getenv(name);
        m_saved.emplace_back(name, previous ? std::optional<std::string>(previous) : std::nullopt);
        ::setenv(name, value.c_str(), 1);
    }
    ~ScopedEnvironment() {
        // The list is undone from the back. If a name was set twice, first from "a" to "b" and
        // then to "c", the restored values are "b" and after that "a", the one from before the
        // test.
        for (auto it = m_saved.rbegin(); it != m_saved.rend(); ++it) {
            if (it->second) {
                ::setenv(it->first.c_str(), it->second->c_str(), 1);
            } else {
                ::unsetenv(it->first.c_str());
            }
        }
    }

private:
    std::vector<std::pair<std::string, std::optional<std::string>>> m_saved;
};

// The folder from the parameters comes first. Only without one does the recorder go to the user's
// music folder, which the test moves into a temporary home.
TEST_F(CoreServices, TheRecorderUsesTheGivenFolderElseTheUsersRecordingsFolder) {
    Core& core = Core::shared();
    CoreParameter given;
    // Neither "given" nor "takes" exists yet, so the recorder has to create the parent folder too.
    // The core is already running here, and a second initialize has to apply the new parameters.
    given.record_directory = (m_records.path() / "given" / "takes").string();
    core.initialize(given);
    EXPECT_TRUE(std::filesystem::is_directory(given.record_directory));

    veltrano_test::TempFolder home{"veltrano-core-home"};
    ASSERT_TRUE(home.made());
    // Declared after `home`, so it is destroyed first: the variables are back at their old values
    // before the folder they point into is removed.
    ScopedEnvironment environment;
    environment.set("HOME", home.path().string());
    environment.set("XDG_CONFIG_HOME", (home.path() / "config").string());
    core.initialize(CoreParameter{});
    EXPECT_TRUE(std::filesystem::is_directory(home.path() / "Music" / "VELTRANO_REC"));
    // The core is ended inside the test, while the temporary home and the variables are still
    // there. In TearDown both would already be gone.
    core.finalizePhase1();
    core.finalizePhase2();
}

// A service does not own the mixer it hangs hooks in. The test first shows the path working and
// then that it ends with the core, though the service lives on.
TEST_F(CoreServices, AnAudioHookInsertedThroughAServiceReachesTheCoresMixer) {
    auto context = Core::shared().context();
    ASSERT_NE(std::dynamic_pointer_cast<DummyMixer>(context->audioHanger()), nullptr);
    const auto service = context->getService(Identifier::Service::audioPlayer);
    ASSERT_NE(service, nullptr);
    const AudioHookReceiver receiver = [](const std::shared_ptr<DummyAudioData>&) {
        return AudioHookResult::passed;
    };

    // The mixer answers each hook with a fresh upper-case UUID; it keeps none, so removing one fails.
    const std::string first = service->insertAudioHook(0, AudioHookNodeId::render, receiver, 1);
    const std::string second = service->insertAudioHook(0, AudioHookNodeId::render, receiver, 1);
    ASSERT_EQ(first.size(), 36U) << first;
    EXPECT_NE(first, second);
    // The characters are taken as unsigned char because islower is undefined for negative values,
    // which a plain char can have.
    EXPECT_TRUE(std::none_of(first.begin(), first.end(), [](unsigned char c) { return std::islower(c); }))
        << first;
    EXPECT_FALSE(service->removeAudioHook(first));

    // Once the core is gone, a service kept elsewhere hangs nothing.
    Core::shared().finalizePhase1();
    Core::shared().finalizePhase2();
    // The test's own copy has to go as well, since it would keep the context alive beyond the
    // second phase. The service that is still held must not keep it alive either, and so gives
    // back no hook id.
    context.reset();
    EXPECT_EQ(service->insertAudioHook(0, AudioHookNodeId::render, receiver, 1), "");
}

}  // namespace

namespace {

using veltrano_test::KeepingLogger;

// An account whose answers are all constants, each of them different, so that a mix-up of two ids
// would be seen in the sent event.
class IdentifiedAccount final : public AccountDataSource {
public:
    std::string getUserId() const override { return "user-7"; }
    std::string getClientId() const override { return "client-7"; }
    std::string getAccessToken() const override { return std::string(); }
    std::string getIndividualId() const override { return "device-7"; }
    std::string getLoginSystemName() const override { return "member"; }
};

/** A core on a desktop platform over a logger that keeps its events. */
class CoreUsageEvents : public CoreFacade {
protected:
    // The core is built on call and not in SetUp, because the tests differ in the platform, and
    // some also have to set launch options before the build reads them.
    void build(std::optional<Platform> platform) {
        ASSERT_TRUE(m_settings.made());
        CoreContext::Collaborators collaborators;
        const auto configured = m_configured;
        // The configuration is written down and not applied, so no upload is set up in the test.
        // The list shows how often it was asked for and with what.
        collaborators.configure_usage_log = [configured](const LogConfig& config) {
            configured->push_back(config);
        };
        CoreContext::setCollaborators(std::move(collaborators));
        Core& core = Core::shared();
        core.initializeQLContext(&m_engine, nullptr);
        CoreParameter p;
        p.platform = platform;
        p.application_version = Version(2, 3, 1);
        p.os_version = "Linux 6.1.0";
        p.settings_directory = m_settings.path().string();
        p.record_directory = m_records.path().string();
        // The core gets a plain pointer to the fixture's logger, so the logger has to outlive it.
        // TearDown ends the core first for this reason.
        p.logger = &m_logger;
        core.initialize(p);
        CoreContext::setCollaborators({});
        ASSERT_TRUE(core.context()->isInitialized());
        core.context()->setAccountDataSource(m_account);
    }
    // Ending the core still sends an event to the logger. Only after that may the logger be
    // closed.
    void TearDown() override {
        CoreFacade::TearDown();
        (void)m_logger.endCoreSystem();
    }

    veltrano_test::TempFolder m_settings{"veltrano-core-usage"};
    KeepingLogger m_logger;
    std::shared_ptr<IdentifiedAccount> m_account = std::make_shared<IdentifiedAccount>();
    std::shared_ptr<std::vector<LogConfig>> m_configured = std::make_shared<std::vector<LogConfig>>();
};

// The event is sent in the first phase, when account, platform and version can still be read, and
// the test compares its fields one by one with what build put in.
TEST_F(CoreUsageEvents, QuittingSendsTheQuitEventWithTheCommonFieldsThenFlushes) {
    build(Platform::linux);
    const auto context = Core::shared().context();
    // One creator for the managers that send usage events, one controller for the engine's signals.
    ASSERT_NE(context->logCreatorDelegate(), nullptr);
    EXPECT_NE(context->activityControllerDelegate(), nullptr);
    EXPECT_NE(context->logContext(), nullptr);
    EXPECT_EQ(m_configured->size(), 1U);  // the desktop's upload was configured once

    Core::shared().finalizePhase1();
    // The kept events are looked at only after the quit event has been reported, since its way
    // through the logger need not be finished when the phase returns.
    ASSERT_TRUE(m_logger.waitForEventThenFlush("quit"));
    std::vector<evtlog::EVENT_LOG> quits;
    for (const evtlog::EVENT_LOG& event : m_logger.kept()) {
        if (event.event_name == "quit") {
            quits.push_back(event);
        }
    }
    ASSERT_EQ(quits.size(), 1U);
    EXPECT_EQ(quits[0].account_system, "member");
    EXPECT_EQ(quits[0].category, "user_operation");
    // The map is compared as a whole, so an additional field would fail as well. The version
    // appears here as "2.3.1", without the "v" that logVersionString puts before it. The hashed
    // log id is empty, as no log id was set.
    const std::map<std::string, std::string> common{{"user_id", "user-7"},         {"hashed_log_id", ""},
                                                    {"device_id", "device-7"},     {"platform", "linux"},
                                                    {"os_version", "Linux 6.1.0"}, {"app_version", "2.3.1"}};
    EXPECT_EQ(quits[0].text_params, common);
}

// The upload and the log context are separate matters: on ios no configuration is made, yet code
// that asks for the log context must not get null.
TEST_F(CoreUsageEvents, APlatformThatIsNoDesktopConfiguresNoUploadButStillHasItsLogContext) {
    build(Platform::ios);
    EXPECT_TRUE(m_configured->empty());
    EXPECT_NE(Core::shared().context()->logContext(), nullptr);
}

// The facade keeps no log id of its own. It passes on what the log context has at the time, so an
// id that is set after the build shows up at once.
TEST_F(CoreUsageEvents, TheLogIdIsTheLogContexts) {
    build(Platform::linux);
    const auto context = Core::shared().context();
    context->logContext()->setAccountLogId("log-id-3");
    EXPECT_EQ(Core::shared().getLogId(), "log-id-3");
}

}  // namespace

namespace {

/** An account that the test signs in and out, and that finishes a browser login when asked. */
class RoutedAccount final : public AccountDataSource, public AccountDelegate, public UriLoginDelegate {
public:
    explicit RoutedAccount(std::shared_ptr<CoreStandin::StandinJournal> journal)
        : m_journal(std::move(journal)) {}
    std::string getUserId() const override { return "user-r"; }
    std::string getClientId() const override { return "client-r"; }
    std::string getAccessToken() const override { return std::string(); }
    bool isLoggedIn() const override { return logged_in; }
    std::string generateLoginUri() override { return std::string(); }
    // The command is written into the journal with its state and code, so a test can see that both
    // came out of the URI unchanged. A "-" stands for a part that was not there.
    void login(const std::shared_ptr<LoginCommand>& command) override {
        m_journal->write("Account.login " + command->state().value_or("-") + " " +
                         command->code().value_or("-"));
    }
    // This is the account's own view, kept apart from the login state of the lifecycle. logIn sets
    // both; the URI tests set only this one, so no login handler runs in them.
    bool logged_in = false;

private:
    std::shared_ptr<CoreStandin::StandinJournal> m_journal;
};

/** A core on the managers' stand-ins, all writing into one journal with the root's own steps. */
class CoreRouting : public CoreFacade {
protected:
    void SetUp() override {
        CoreFacade::SetUp();
        ASSERT_TRUE(m_settings.made());
        SettingSystem::setEncryption(std::make_shared<ReversingEncryption>());
        CoreContext::Collaborators collaborators;
        const auto journal = m_journal;
        const auto step_off_main = m_step_off_main;
        collaborators.step = [journal, step_off_main](const std::string& step) {
            // Steps should reach the journal on the main thread only. The flag is atomic because
            // it would be written from another thread in exactly the case it is meant to catch.
            if (!MainQueue::onMainThread()) {
                step_off_main->store(true);
            }
            journal->write(step);
        };
        collaborators.log_context = [] { return std::make_shared<CoreStandin::StandinLogContext>(); };
        collaborators.managers = CoreStandin::standinManagerMakers(m_journal, m_made, true);
        collaborators.log_ip_address = [journal] { journal->write("log ip address"); };
        CoreContext::setCollaborators(std::move(collaborators));
        Core& core = Core::shared();
        core.initializeQLContext(&m_engine, nullptr);
        CoreParameter p = parameter();
        // The path from parameter() is replaced by a real folder, because a login opens the user's
        // stores below it and one test saves a history there.
        p.settings_directory = m_settings.path().string();
        core.initialize(p);
        CoreContext::setCollaborators({});
        ASSERT_TRUE(core.context()->isInitialized());
        core.context()->setAccountDataSource(m_account);
        // The steps of the build are thrown away, so the tests see only what they set off
        // themselves.
        m_journal->clear();
    }
    void TearDown() override {
        CoreFacade::TearDown();
        SettingSystem::setEncryption(nullptr);
    }
    // The account has to say "logged in" before the lifecycle does: the handlers run inside
    // setLoginState and may already ask the account.
    void logIn() {
        m_account->logged_in = true;
        Core::shared().context()->lifecycle()->setLoginState(LoginState::loggedIn);
    }
    /** Runs the main queue's tasks until `step` is in the journal; false when it never came. */
    bool runMainUntilStep(const std::string& step) {
        // The queue is run inside the waiting condition, because the awaited step arrives as a
        // task for this very thread; merely sleeping would never let it run. The 30 seconds are an
        // upper limit and not a delay, since the wait ends as soon as the step is there.
        return VELTRANO::TestLoopback::waitUntil(
            [&] {
                m_queue->runPending();
                const std::vector<std::string> entries = m_journal->entries();
                return std::find(entries.begin(), entries.end(), step) != entries.end();
            },
            std::chrono::seconds(30));
    }

    veltrano_test::TempFolder m_settings{"veltrano-core-routing"};
    std::shared_ptr<CoreStandin::StandinJournal> m_journal = std::make_shared<CoreStandin::StandinJournal>();
    std::shared_ptr<CoreStandin::StandinCoreManagers> m_made =
        std::make_shared<CoreStandin::StandinCoreManagers>();
    // Made from m_journal and therefore declared after it. The other way round, the account would
    // get a pointer that is still empty.
    std::shared_ptr<RoutedAccount> m_account = std::make_shared<RoutedAccount>(m_journal);
    /** Set when a step of the root reached the journal on another thread than the main one. */
    std::shared_ptr<std::atomic<bool>> m_step_off_main = std::make_shared<std::atomic<bool>>(false);
};

// A login starts a fixed sequence. All of it up to "room client preparing" happens before
// setLoginState returns, and the rest follows when the background work has reported back.
TEST_F(CoreRouting, ALoginDownloadsEverythingThenSignalsPresenceThenPreparesTheRoomClientOffTheMainThread) {
    logIn();
    std::vector<std::string> expected{"ProfileManager.downloadAvatarCatalog",
                                      "ProfileManager.downloadSpecialAvatarCatalog",
                                      "ProfileManager.downloadGenreDictionary",
                                      "ProfileManager.downloadProductDictionary",
                                      "ProfileManager.downloadPartDictionary",
                                      "ProfileManager.downloadProfile",
                                      "ProfileManager.downloadPart",
                                      "ProfileManager.downloadActivities",
                                      "Lobby.downloadTagDictionary",

                                      "NewsProvider.fetchNews forced",
                                      "AdsProvider.fetchAds forced",
                                      "ActivityController.signal 0 forced",
                                      "room client account",
                                      "room client preparing"};
    // The handler has returned; the prepare's answer comes later through the main queue.
    EXPECT_EQ(m_journal->entries(), expected);
    // The test must let the prepare finish before it compares again. The two new entries then have
    // to stand at the end, with the reception told after the root's own step.
    ASSERT_TRUE(runMainUntilStep("room client prepare"));
    expected.insert(expected.end(), {"room client prepare", "Reception.roomClientPrepared"});
    EXPECT_EQ(m_journal->entries(), expected);
    // The prepare itself works on another thread, but its answer has to be handed over before
    // anything is journaled.
    EXPECT_FALSE(m_step_off_main->load());
    // No room service is named: the prepare failed, and it runs no more.
    EXPECT_FALSE(Core::shared().context()->isRoomClientPrepared());
    EXPECT_FALSE(Core::shared().context()->isRoomClientPreparing());
}

/** A room service that takes connections and never answers: the room client's prepare waits. */
class SilentRoomService {
public:
    SilentRoomService() {
        // No connection is ever accepted. The system completes connections to a listening socket
        // by itself, so the client gets through and then waits for an answer that does not come.
        m_socket = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        // Bound to the loopback address only, with the port left at 0 by the empty initialiser.
        // The system then picks a free port, which getsockname reads back below, so tests running
        // side by side do not collide.
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof(address);
        // The conditions are tried in order and the first failure ends the chain. m_host then
        // stays empty, which the fixture takes as a reason to stop.
        if (m_socket < 0 || ::bind(m_socket, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
            ::listen(m_socket, 8) != 0 ||
            ::getsockname(m_socket, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
            return;
        }
        m_host = "127.0.0.1:" + std::to_string(ntohs(address.sin_port));
    }
    // The socket is closed here even if a later step of the constructor failed, since only the -1
    // or another negative number means that there is none.
    ~SilentRoomService() {
        if (m_socket >= 0) {
            ::close(m_socket);
        }
    }
    // A copy would hold the same descriptor, and the two destructors would close it twice.
    SilentRoomService(const SilentRoomService&) = delete;
    SilentRoomService& operator=(const SilentRoomService&) = delete;
    /** "127.0.0.1:port"; empty when the socket could not be made. */
    const std::string& host() const { return m_host; }

private:
    int m_socket = -1;
    std::string m_host;
};

/** The core's room client names the silent room service. */
class CoreSilentRoomService : public CoreRouting {
protected:
    // The options have to be written and launched before the base builds the core, because the
    // room client takes its host from them.
    void SetUp() override {
        ASSERT_FALSE(m_service.host().empty());
        ASSERT_TRUE(m_options.made());
        ASSERT_TRUE(
            veltrano_test::writeLaunchOptions(m_options.path(), {{"appSyncHostName", m_service.host()}}));
        LaunchParameter launch;
        launch.option_directory = m_options.path().string();
        LaunchSystem::shared().launch(launch);
        CoreRouting::SetUp();
    }
    // The core is ended before the launch options are put back, so it never runs with a host that
    // changed under it.
    void TearDown() override {
        CoreRouting::TearDown();
        LaunchSystem::shared().launch(LaunchParameter{});
    }
    static bool connecting(const std::shared_ptr<CoreContext>& context) {
        IVTRoom::ClientState state = IVTRoom::ClientState::idle;
        return context->roomClient()->getState(state) == IVTRoom::ClientState::connecting;
    }

    SilentRoomService m_service;
    veltrano_test::TempFolder m_options{"veltrano-core-silent-room"};
};

// The service never answers, so the prepare cannot finish by itself. This gives the test time to
// show that the main thread is free meanwhile and that a shut-down does not wait for the service.
TEST_F(CoreSilentRoomService, TheMainThreadRunsOnWhileThePrepareWaitsAndAShutDownEndsIt) {
    logIn();
    const auto context = Core::shared().context();
    EXPECT_TRUE(context->isRoomClientPreparing());
    EXPECT_FALSE(context->isRoomClientPrepared());
    // The connection is opened on another thread, so the state is polled. The checks that follow
    // need the client to be in the middle of connecting.
    ASSERT_TRUE(
        VELTRANO::TestLoopback::waitUntil([&] { return connecting(context); }, std::chrono::seconds(30)));
    // A task posted now runs on the main thread while the room client still waits for the service.
    bool ran = false;
    ASSERT_TRUE(m_queue->post([&ran] { ran = true; }));
    m_queue->runPending();
    EXPECT_TRUE(ran);
    EXPECT_TRUE(connecting(context));
    // A logout and a new login meanwhile start no second prepare: the running one answers for both.
    context->lifecycle()->setLoginState(LoginState::loggedOut);
    logIn();
    // The second login does run its other steps again, so only the entries about the room client
    // are compared. They must still be the two of the first login.
    EXPECT_EQ(m_journal->entriesStartingWith("room client"),
              (std::vector<std::string>{"room client account", "room client preparing"}));
    EXPECT_TRUE(context->isRoomClientPreparing());

    m_journal->clear();
    // Both phases have to return although the client still waits. If the prepare were not broken
    // off, the test would hang here.
    Core::shared().finalizePhase1();
    Core::shared().finalizePhase2();
    // The queue is run once more after the shut-down, to give an answer that was already on its
    // way the chance to arrive. Only then does its absence in the journal mean something.
    m_queue->runPending();
    const std::vector<std::string> entries = m_journal->entries();
    // Before the account and the room client end.
    ASSERT_FALSE(entries.empty());
    EXPECT_EQ(entries.front(), "phase 1 room client prepare ended");
    // The dropped prepare's answer reaches nobody.
    EXPECT_EQ(std::find(entries.begin(), entries.end(), "room client prepare"), entries.end());
    EXPECT_FALSE(context->isRoomClientPrepared());
    EXPECT_FALSE(context->isRoomClientPreparing());
    EXPECT_FALSE(m_step_off_main->load());
}

// Covers the full way of the history: saved into the user's folder, loaded at the next login of
// that user and read out again when the core ends.
TEST_F(CoreRouting, TheRoomEntryHistoryIsLoadedFromTheUsersStoreAndWrittenBackAtTheShutDown) {
    const auto store = Core::shared().context()->userDependentStoreHolder()->getRoomEntryStore();
    logIn();
    // At the first login nothing is stored yet. Neither the history nor the reception may then be
    // bothered, because an empty load would announce a change that did not happen.
    EXPECT_EQ(m_journal->entriesStartingWith("RoomEntryHistory."), std::vector<std::string>{});
    EXPECT_EQ(m_journal->entriesStartingWith("Reception."), std::vector<std::string>{});
    store->setHistoryJson("[\"room-1\"]");
    Core::shared().context()->userDependentStoreHolder()->finalize();  // saved into the user's folder
    m_journal->clear();
    logIn();  // the same user again: the stored history is loaded
    EXPECT_EQ(m_journal->entriesStartingWith("RoomEntryHistory."),
              std::vector<std::string>{"RoomEntryHistory.load [\"room-1\"]"});
    // A page that read the history before the sign-in is told to read it again.
    EXPECT_EQ(m_journal->entriesStartingWith("Reception."),
              std::vector<std::string>{"Reception.historyReplaced"});
    m_journal->clear();
    Core::shared().finalizePhase1();
    const std::vector<std::string> entries = m_journal->entries();
    const auto read = std::find(entries.begin(), entries.end(), "RoomEntryHistory.getHistoryJson");
    const auto stores_ended = std::find(entries.begin(), entries.end(), "phase 1 user stores");
    ASSERT_NE(read, entries.end());
    // The history has to be fetched while the user's stores are still open. Read after their end,
    // the entries of this run would have no file to go to.
    EXPECT_LT(read, stores_ended);
}

TEST_F(CoreRouting, AFinishedPromotionRegistrationSignalsPresenceOnlyWithItsPayload) {
    const auto main = BroadcastProvider::broadcaster();
    // A notification without the appendix is no finished registration and must be ignored. Posting
    // on the main thread reaches the handlers at once, so both checks work without running the
    // queue.
    main->post(Notification(Notification::Key::promotionRegistered));
    EXPECT_TRUE(m_journal->entries().empty());
    main->post(Notification(Notification::Key::promotionRegistered, std::string(), {},
                            {{Notification::appendiceGeneralKey, std::string("promotion-1")}}));
    EXPECT_EQ(m_journal->entries(), std::vector<std::string>{"ActivityController.signal 0 forced"});
}

// Two events come from a client thread, and only the one about the new connection may lead to a
// log entry. Nothing at all happens until the main queue runs.
TEST_F(CoreRouting, AnEstablishedRoomServiceConnectionLogsTheAddressesOnTheMainThread) {
    RoomEventObject other;
    other.owner = Core::shared().context().get();
    other.kind = RoomEventKind::serviceDisconnected;
    // The copy takes over the owner, without which the event would be refused. The two differ in
    // their kind alone.
    RoomEventObject connected = other;
    connected.kind = RoomEventKind::serviceConnected;
    std::thread client([&] {
        EXPECT_TRUE(CoreContext::receiveRoomEvent(other));
        EXPECT_TRUE(CoreContext::receiveRoomEvent(connected));
    });
    client.join();
    EXPECT_TRUE(m_journal->entries().empty());
    m_queue->runPending();
    EXPECT_EQ(m_journal->entries(), std::vector<std::string>{"log ip address"});
}

// `answer` is what runUriCommand returns: the path of the command that ran, or an empty text when
// none did. The journal shows the effect on the managers, and the last member whether the
// notification for a linked account went out.
struct UriCase {
    const char* name;
    bool logged_in;
    const char* uri;
    const char* answer;
    std::vector<std::string> journal;
    bool posts_twitter_linked;
};

// GoogleTest finds this function through the type and prints the name with it. Otherwise it would
// show the raw bytes of the structure in a failure.
void PrintTo(const UriCase& c, std::ostream* out) {
    *out << c.name;
}

class CoreUriCommands : public CoreRouting, public ::testing::WithParamInterface<UriCase> {};

// Each command has its own condition. A login runs only while logged out and the linked notice
// only while logged in, whereas joining a group runs in both cases and first asks the studio
// manager to leave the session. Words or schemes that are not known give an empty answer and no
// effect.
const UriCase kUriCases[] = {
    {"LoginWhileLoggedOut",
     false,
     "veltrano2:login?state=s1&code=c1",
     "login",
     {"Account.login s1 c1"},
     false},
    {"LoginWhileLoggedIn", true, "veltrano2:login?state=s1&code=c1", "", {}, false},
    {"JoinGroupLeavesTheSessionFirst",
     true,
     "veltrano2:am9pbmdyb3VwP3Jvb21faWQ9cjEmZ3JvdXBuYW1lPWc=",  // joingroup?room_id=r1&groupname=g
     "joingroup",
     {"StudioManager.requestExit", "Reception.nominate joingroup"},
     false},
    {"JoinGroupLoggedOut",
     false,
     "veltrano2:am9pbmdyb3VwP3Jvb21faWQ9cjE=",  // joingroup?room_id=r1
     "joingroup",
     {"StudioManager.requestExit", "Reception.nominate joingroup"},
     false},
    {"TwitterLinkedLoggedOut", false, "veltrano2:twitterLinked", "", {}, false},
    {"TwitterLinkedLoggedIn", true, "veltrano2:twitterLinked", "twitterLinked", {}, true},
    {"VstWarning", true, "veltrano2:vstwarn", "", {}, false},
    {"UnknownWord", true, "veltrano2:nothing", "", {}, false},
    {"OtherScheme", true, "https://h/login", "", {}, false},
};

TEST_P(CoreUriCommands, AnswerThePathOfWhatRan) {
    const UriCase& c = GetParam();
    // Only the account's answer is changed and the lifecycle is left alone, so the journal holds
    // the effects of the command and none of a login.
    m_account->logged_in = c.logged_in;
    const auto owner = std::make_shared<int>(0);
    int twitter_linked = 0;
    BroadcastProvider::broadcaster()->subscribe(owner, Notification::Key::twitterLinked,
                                                [&twitter_linked](const Notification&) { ++twitter_linked; });
    EXPECT_EQ(Core::shared().runUriCommand(c.uri), c.answer);
    // The answer comes back at once, but effects may be queued, so the queue is run before the
    // journal is compared with the complete list.
    m_queue->runPending();
    EXPECT_EQ(m_journal->entries(), c.journal);
    EXPECT_EQ(twitter_linked, c.posts_twitter_linked ? 1 : 0);
}

INSTANTIATE_TEST_SUITE_P(Uris, CoreUriCommands, ::testing::ValuesIn(kUriCases),
                         [](const ::testing::TestParamInfo<UriCase>& uri_info) {
                             return std::string(uri_info.param.name);
                         });

// Joining a group works while logged out, as the table above shows. With no account object at all
// it does not run either, so being logged out and having no account are two different cases.
TEST_F(CoreRouting, WithoutAnAccountNoUriCommandRuns) {
    Core::shared().context()->setAccountDataSource(nullptr);
    EXPECT_EQ(Core::shared().runUriCommand("veltrano2:am9pbmdyb3VwP3Jvb21faWQ9cjE="), "");
    EXPECT_TRUE(m_journal->entries().empty());
}

// Runs through 0 to 15, so both edges of the range are covered: 6 and 15 do nothing, 7 and 14 end
// the session. Of the 16 messages 9 end it, the 4 and the eight from 7 to 14.
TEST_F(CoreRouting, TheMessageLineEndsTheStudioSessionForFourAndSevenToFourteen) {
    for (int message = 0; message <= 15; ++message) {
        // Emptied in each round, so an entry belongs to the message just sent and cannot be left
        // over from the one before.
        m_journal->clear();
        m_message_widget.value = message;
        m_engine.notify_to_ui(38, 0, "");
        const bool ends = message == 4 || (message >= 7 && message <= 14);
        EXPECT_EQ(m_journal->entries(),
                  ends ? std::vector<std::string>{"StudioManager.exit"} : std::vector<std::string>{})
            << message;
    }
}

}  // namespace

namespace {

// `environment` is null when the option is not written at all, and `table` is the last part of the
// expected address. `debug` decides whether a token for the debug mode is added.
struct UploadCase {
    const char* name;
    bool debug;
    const char* environment;
    const char* table;
    const char* key;
};

void PrintTo(const UploadCase& c, std::ostream* out) {
    *out << c.name;
}

const std::string kSampleDeployment =
    std::string(VELTRANO_TEST_DATA_DIR) + "/deployment/sample_deployment.json";

/** The launch's environment chooses the desktop upload: only a debug launch may leave production. */
class CoreUsageUpload : public CoreUsageEvents, public ::testing::WithParamInterface<UploadCase> {
protected:
    // The base does not build the core yet. This leaves the test time to write its launch options,
    // and the sample deployment is already set when the addresses are read.
    void SetUp() override {
        CoreUsageEvents::SetUp();
        ASSERT_TRUE(m_options.made());
        qlconstparam::setDeploymentFile(kSampleDeployment);
    }
    // The core is ended first, while its options and the deployment file are still valid. After
    // that both process-wide settings are reset for the next test.
    void TearDown() override {
        CoreUsageEvents::TearDown();
        LaunchSystem::shared().launch(LaunchParameter{});  // no options: production, debug off
        qlconstparam::setDeploymentFile(std::string());
    }
    veltrano_test::TempFolder m_options{"veltrano-core-options"};
};

// The second and third rows ask for the same environment and differ only in the debug mode.
// Without it the wish for staging is ignored and production is used.
const UploadCase kUploadCases[] = {
    {"ProductionByDefault", false, nullptr, "veltrano_app_prod", "sample-evtlog-key-prod-5d1e"},
    {"StagingWithoutDebugIsProduction", false, "stg", "veltrano_app_prod", "sample-evtlog-key-prod-5d1e"},
    {"StagingUnderDebug", true, "stg", "veltrano_app_dev", "sample-evtlog-key-dev-7a3c"},
};

TEST_P(CoreUsageUpload, UsesTheEnvironmentsAddressAndKey) {
    const UploadCase& c = GetParam();
    veltrano_test::LaunchOptions options;
    // Without an environment nothing is written, which tests the default itself and not a default
    // that was written out.
    if (c.environment != nullptr) {
        options.emplace_back("apiEnvironment", std::string(c.environment));
    }
    if (c.debug) {
        // The token is made from the same sample deployment that the fixture has set, so that the
        // launch accepts it. An empty token would quietly turn the third row into a case without
        // debug, hence the check that stops the test.
        const std::string token = veltrano_test::mintDebugToken(kSampleDeployment, "20991231");
        ASSERT_FALSE(token.empty());
        options.emplace_back("debugModeForLocal", token);
    }
    ASSERT_TRUE(veltrano_test::writeLaunchOptions(m_options.path(), options));
    LaunchParameter launch;
    launch.option_directory = m_options.path().string();
    // The launch has to come before build, because the upload is configured while the core is
    // being built.
    LaunchSystem::shared().launch(launch);
    build(Platform::linux);
    const LogConfig expected{
        std::string("https://events.sample-deploy.invalid/postback/v3/event/veltrano_source/") + c.table,
        c.key};
    // The whole list is compared, so the upload must have been configured exactly once and with
    // both the address and the key of the same environment.
    EXPECT_EQ(*m_configured, std::vector<LogConfig>{expected});
}

INSTANTIATE_TEST_SUITE_P(Environments, CoreUsageUpload, ::testing::ValuesIn(kUploadCases),
                         [](const ::testing::TestParamInfo<UploadCase>& upload_info) {
                             return std::string(upload_info.param.name);
                         });

}  // namespace
