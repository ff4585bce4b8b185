// The "Preferences" and "Settings" services over real preferences in a fresh folder and a settings
// manager that journals what it is asked: the nine switches with their broadcasts and bus keys, the
// settings panel, save and reset, the reset's advice during a session, and both services without a
// settings manager.

#include <PreferencesService.h>
#include <SettingsService.h>

#include <BroadcastStation.h>
#include <Broadcaster.h>
#include <Identifier.h>
#include <LifecycleDataSource.h>
#include <ManualMainQueue.h>
#include <Preferences.h>
#include <SettingsManagerContextDataSource.h>
#include <TempFolder.h>

#include <ServiceDoubles.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

using namespace VELTRANO;

using Journal = std::vector<std::string>;

/** The settings manager as the services reach it: real preferences, a journal of the delegate's calls. */
class JournalSettingsManager final : public SettingsManagerDataSource, public SettingsManagerDelegate {
public:
    // The preferences are shared with the fixture, so a test can change or read them directly and
    // see the same state the services work on.
    explicit JournalSettingsManager(std::shared_ptr<Preferences> preferences)
        : m_preferences(std::move(preferences)) {}

    std::shared_ptr<Preferences> getPreferences() const override { return m_preferences; }
    std::shared_ptr<AudioSettings> getAudioSettings() const override { return nullptr; }
    bool isPresentedPanel() const override { return presented; }

    void save() override { journal.push_back("save"); }
    // Leaves the preferences as they are; a test can tell from the journal that the reset was
    // asked for, not what it would restore.
    void reset() override { journal.push_back("reset"); }
    // The one call that changes presented, and it writes no journal entry. Toggling, presenting
    // and closing do the reverse: they are journalled and leave the flag alone.
    void setPanelState(bool shown) override { presented = shown; }
    void togglePanel() override { journal.push_back("toggle"); }
    void presentPanel() override { journal.push_back("present"); }
    void closePanel() override { journal.push_back("close"); }

    bool presented = false;
    Journal journal;

private:
    std::shared_ptr<Preferences> m_preferences;
};

// A lifecycle in which everything but the session is fixed; a test assigns session to move through
// the session states.
class SessionLifecycle final : public LifecycleDataSource {
public:
    AppState getAppState() const override { return AppState::running; }
    LoginState getLoginState() const override { return LoginState::unknown; }
    LoginProcessingState getLoginProcessingState() const override { return LoginProcessingState::idle; }
    ProfileState getProfileState() const override { return ProfileState{}; }
    SessionState getSessionState() const override { return session; }
    bool hasLoginContext() const override { return false; }

    SessionState session = SessionState::none;
};

/** The composition root as far as the services read it. */
class SettingsContext final : public veltrano_test::EmptyCoreContext,
                              public SettingsManagerContextDataSource {
public:
    std::shared_ptr<LifecycleDataSource> lifecycleDataSource() const override { return lifecycle; }
    // Both accessors return the same manager, so setting the one field to null takes away reading
    // and acting at once.
    std::shared_ptr<SettingsManagerDataSource> settingsManagerDataSource() const override { return manager; }
    std::shared_ptr<SettingsManagerDelegate> settingsManagerDelegate() const override { return manager; }

    std::shared_ptr<JournalSettingsManager> manager;
    // May be set to null by a test to show what the services answer when no lifecycle can be
    // asked.
    std::shared_ptr<SessionLifecycle> lifecycle;
};

// Wires both services to one context, one preferences object and one broadcaster. Page
// notifications land in m_broadcaster, while posts on the shared broadcast station are counted in
// m_posted; the two paths are checked separately.
class SettingsServicesTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_folder.made());
        // The test's own queue replaces the process-wide one, so that posts wait until
        // runPending() is called. The previous queue is kept because TearDown has to put it back
        // for the tests that follow.
        m_previous_queue = MainQueue::install(m_queue);
        // Names the file the preferences belong to. The folder is fresh and load() is not called,
        // so the tests start from the defaults.
        m_preferences->initialize(m_folder.file("preferences.json"));
        m_context->manager = std::make_shared<JournalSettingsManager>(m_preferences);
        m_context->lifecycle = std::make_shared<SessionLifecycle>();
        m_preferences_service->setCoreContextDataSource(m_context);
        m_settings_service->setCoreContextDataSource(m_context);
        // Just these three keys are counted; a post under another key would leave no trace in
        // m_posted.
        for (const Notification::Key key : {Notification::Key::logEnabled, Notification::Key::mainOutLimiter,
                                            Notification::Key::inputLimiter}) {
            // The handler captures the fixture by plain pointer, which is why TearDown has to
            // unsubscribe before the fixture goes away.
            BroadcastStation::shared().main()->subscribe(
                m_owner, key, [this, key](const Notification&) { ++m_posted[static_cast<int>(key)]; });
        }
    }
    void TearDown() override {
        // The station outlives the test, so the subscription is removed first. What is still
        // queued then runs while the fixture's members exist, and after that the previous queue
        // returns.
        BroadcastStation::shared().main()->unsubscribe(m_owner);
        m_queue->runPending();
        MainQueue::install(m_previous_queue);
    }

    /** The bus posts made so far, by key. */
    std::map<int, int> posted() {
        // Posts sit in the manual queue until it is run, so counts read without this step would
        // lag behind the actions.
        m_queue->runPending();
        return m_posted;
    }

    veltrano_test::TempFolder m_folder{"veltrano-settings-services"};
    std::shared_ptr<ManualMainQueue> m_queue = std::make_shared<ManualMainQueue>();
    std::shared_ptr<MainQueue> m_previous_queue;
    std::shared_ptr<Preferences> m_preferences = std::make_shared<Preferences>();
    std::shared_ptr<SettingsContext> m_context = std::make_shared<SettingsContext>();
    std::shared_ptr<veltrano_test::RecordingBroadcaster> m_broadcaster =
        std::make_shared<veltrano_test::RecordingBroadcaster>();
    std::shared_ptr<PreferencesService> m_preferences_service =
        std::make_shared<PreferencesService>(m_broadcaster, nullptr);
    std::shared_ptr<SettingsService> m_settings_service =
        std::make_shared<SettingsService>(m_broadcaster, nullptr);
    // Serves as the identity under which the handlers are subscribed and removed; the number it
    // points to is never read.
    std::shared_ptr<int> m_owner = std::make_shared<int>(0);
    // A key that was never posted has no entry. Looking it up with [] creates one holding 0, which
    // is why the tests can compare with 0 directly.
    std::map<int, int> m_posted;
};

TEST_F(SettingsServicesTest, Identities) {
    EXPECT_EQ(m_preferences_service->id(), "26E6C333-5A11-4D69-882E-97DC56DE41F2");
    EXPECT_EQ(m_preferences_service->name(), "Preferences");
    EXPECT_EQ(m_preferences_service->version(), "2.0.0");
    EXPECT_EQ(m_settings_service->id(), "D1B3B330-858F-4CB8-9FF9-F5D3EB526627");
    EXPECT_EQ(m_settings_service->name(), "Settings");
    EXPECT_EQ(m_settings_service->version(), "2.0.0");
}

// Each switch against its own key: the widget reads and writes that key and no other.
struct SwitchCase {
    int32_t widget_id;
    // Used for the test's name and in failure messages. The preference itself is reached through
    // get, not through this text.
    const char* key;
    // A pointer to the getter lets one test body serve all nine switches without a branch for
    // each.
    bool (PreferencesDataSource::*get)() const;
};

class PreferencesSwitch : public SettingsServicesTest, public ::testing::WithParamInterface<SwitchCase> {};

TEST_P(PreferencesSwitch, ReadsWritesAndBroadcastsItsOwnPreference) {
    const SwitchCase& c = GetParam();
    // Reads go through the interface that the getter pointers belong to, beside the service, so a
    // write is confirmed at its source.
    const PreferencesDataSource& reader = *m_preferences;
    // Both values are taken before the first pass: a switch that starts as true runs with false
    // and then true. So each direction is written once, and the loop ends at the value it began
    // with.
    for (const bool wanted : {!(reader.*c.get)(), (reader.*c.get)()}) {
        // Without this the second pass would find the first pass's notification and the count of 1
        // would not hold.
        m_broadcaster->sent.clear();
        // The entity id is echoed in the broadcast but does not select a value: what is written
        // under "tool-7" reads the same under "other".
        ASSERT_EQ(m_preferences_service->act(c.widget_id, "tool-7", ServiceValue{wanted}),
                  ServiceError::none);
        EXPECT_EQ((reader.*c.get)(), wanted) << c.key;
        EXPECT_EQ(m_preferences_service->value(c.widget_id, "other").value, ServiceValue{wanted}) << c.key;
        ASSERT_EQ(m_broadcaster->sent.size(), 1U);
        const ServiceNotification& sent = m_broadcaster->sent[0];
        EXPECT_EQ(sent.serviceId, Identifier::Service::preferences);
        EXPECT_EQ(sent.widgetId, c.widget_id);
        EXPECT_EQ(sent.entityId, "tool-7");
        // The switch was changed by a direct act() and not by a command, so the broadcast has -1
        // where an answer would have the command's transaction id.
        EXPECT_EQ(sent.transactionId, -1);
        EXPECT_EQ(sent.value, ServiceValue{wanted});
        EXPECT_EQ(sent.error, ServiceError::none);
        // Widget 9 is the one switch that sends a view state along, and it is 2; the other eight
        // leave the field empty.
        EXPECT_EQ(sent.state, c.widget_id == 9 ? std::optional<uint32_t>(2) : std::nullopt);
    }
    // Only nominated: the file is written by the settings' next save.
    ASSERT_TRUE(m_preferences->save());
    // A second object reading the same file shows that the value reached the disk and is not just
    // held in memory.
    Preferences again;
    again.initialize(m_folder.file("preferences.json"));
    again.load();
    EXPECT_EQ((static_cast<const PreferencesDataSource&>(again).*c.get)(), (reader.*c.get)()) << c.key;
    EXPECT_EQ(m_preferences_service->appendix(c.widget_id, "").error, ServiceError::hasNoAppendix);
}

// Pairs widget ids 1 to 9 with their getters, so a new switch needs a row here. The key becomes
// the test name, and GoogleTest wants such names unique and made of letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(
    Switches, PreferencesSwitch,
    ::testing::Values(
        SwitchCase{1, "isSuppressedUpdateNotification",
                   &PreferencesDataSource::isSuppressedUpdateNotification},
        SwitchCase{2, "isEnabledLog", &PreferencesDataSource::isEnabledLog},
        SwitchCase{3, "isEnabledAutoReloadOnlineRoomCatalog",
                   &PreferencesDataSource::isEnabledAutoReloadOnlineRoomCatalog},
        SwitchCase{4, "isEnabledAutoMuteIntoLobby", &PreferencesDataSource::isEnabledAutoMuteIntoLobby},
        SwitchCase{5, "isEnabledAutoShowChatMessage", &PreferencesDataSource::isEnabledAutoShowChatMessage},
        SwitchCase{6, "isEnabledSuppressUntrustedVolume",
                   &PreferencesDataSource::isEnabledSuppressUntrustedVolume},
        SwitchCase{7, "isEnabledMainOutLimiter", &PreferencesDataSource::isEnabledMainOutLimiter},
        SwitchCase{8, "isEnabledInputLimiter", &PreferencesDataSource::isEnabledInputLimiter},
        SwitchCase{9, "isEnabledAutoAudioQualitySwitch",
                   &PreferencesDataSource::isEnabledAutoAudioQualitySwitch}),
    [](const ::testing::TestParamInfo<SwitchCase>& param_info) { return std::string(param_info.param.key); });

TEST_F(SettingsServicesTest, TheLogSwitchPostsItsBusKeyAndAMismatchChangesNothing) {
    ASSERT_EQ(m_preferences_service->act(2, "", ServiceValue{true}), ServiceError::none);
    // Exactly one post for one change; posted() runs the queue first, so the post has been
    // delivered by the time it is counted.
    EXPECT_EQ(posted()[static_cast<int>(Notification::Key::logEnabled)], 1);
    EXPECT_TRUE(m_preferences->isEnabledLog());

    m_broadcaster->sent.clear();
    const bool limiter = m_preferences->isEnabledMainOutLimiter();
    // None of these is converted to a boolean, not even the integer 1, the text "true" or a list
    // holding a single true.
    for (const ServiceValue& other :
         {ServiceValue{int64_t{1}}, ServiceValue{}, ServiceValue{1.0}, ServiceValue{std::string("true")},
          ServiceValue{std::vector<bool>{true}}}) {
        EXPECT_EQ(m_preferences_service->act(7, "", other), ServiceError::valueTypeMismatch);
    }
    // A refused value must leave no trace in three places: the stored preference, the bus and the
    // page broadcasts.
    EXPECT_EQ(m_preferences->isEnabledMainOutLimiter(), limiter);
    EXPECT_EQ(posted()[static_cast<int>(Notification::Key::mainOutLimiter)], 0);
    EXPECT_TRUE(m_broadcaster->sent.empty());
}

TEST_F(SettingsServicesTest, PreferencesDefaultsStatesAndUnknownWidgets) {
    // Nothing stored yet: the key's default.
    EXPECT_EQ(m_preferences_service->value(9, "").value, ServiceValue{true});
    // Widget 9 has view state 2 whatever its value: it is true here and still 2 after the switch
    // is turned off below.
    EXPECT_EQ(m_preferences_service->viewState(9, ""), 2U);
    // An empty view state does not mean that a widget is unknown: 1, 2 and 8 exist and answer the
    // same as 10 and 0.
    for (const int32_t widget_id : {1, 2, 8, 10, 0}) {
        EXPECT_FALSE(m_preferences_service->viewState(widget_id, "").has_value()) << widget_id;
    }
    // 0 and 10 are the first ids on either side of the table's 1 to 9. All three operations refuse
    // them, and act() does so although a boolean is the right kind for the switches.
    for (const int32_t widget_id : {0, 10, -1, 100}) {
        EXPECT_EQ(m_preferences_service->value(widget_id, "").error, ServiceError::unknownWidgetId)
            << widget_id;
        EXPECT_EQ(m_preferences_service->appendix(widget_id, "").error, ServiceError::unknownWidgetId);
        EXPECT_EQ(m_preferences_service->act(widget_id, "", ServiceValue{true}),
                  ServiceError::unknownWidgetId);
    }
    EXPECT_TRUE(m_broadcaster->sent.empty());

    // The preference is changed directly and not through act(). The notify call then sends one
    // broadcast with the value as it stands, false, under an empty entity id because no tool asked
    // for it.
    m_preferences->setEnabledAutoAudioQualitySwitch(false);
    m_preferences_service->notifyAutoAudioQualitySwitch();
    ASSERT_EQ(m_broadcaster->sent.size(), 1U);
    EXPECT_EQ(m_broadcaster->sent[0].widgetId, 9);
    EXPECT_EQ(m_broadcaster->sent[0].entityId, "");
    EXPECT_EQ(m_broadcaster->sent[0].value, ServiceValue{false});
    EXPECT_EQ(m_broadcaster->sent[0].state, 2U);
}

TEST_F(SettingsServicesTest, ThePanelOpensClosesAndTogglesThroughTheManager) {
    JournalSettingsManager& manager = *m_context->manager;
    // For widget 1 the value picks the action: empty toggles, true presents and false closes.
    // Widgets 2 and 3, save and reset, take whatever they are given.
    EXPECT_EQ(m_settings_service->act(1, "", ServiceValue{}), ServiceError::none);
    EXPECT_EQ(m_settings_service->act(1, "", ServiceValue{true}), ServiceError::none);
    EXPECT_EQ(m_settings_service->act(1, "", ServiceValue{false}), ServiceError::none);
    EXPECT_EQ(m_settings_service->act(2, "", ServiceValue{int64_t{9}}), ServiceError::none);
    EXPECT_EQ(m_settings_service->act(3, "", ServiceValue{std::string("x")}), ServiceError::none);
    for (const ServiceValue& other :
         {ServiceValue{int64_t{1}}, ServiceValue{1.0}, ServiceValue{std::string("true")}}) {
        EXPECT_EQ(m_settings_service->act(1, "", other), ServiceError::valueTypeMismatch);
    }
    // Five entries for five accepted calls, in their order; the three mismatched values above
    // never reached the manager.
    EXPECT_EQ(manager.journal, (Journal{"toggle", "present", "close", "save", "reset"}));
    EXPECT_TRUE(m_broadcaster->sent.empty());  // the manager announces, not the service

    // Still false after presenting and closing, since this manager only journals those calls. The
    // service reads the flag from the manager afresh, so the change on the next line shows at
    // once.
    EXPECT_EQ(m_settings_service->value(1, "").value, ServiceValue{false});
    manager.setPanelState(true);
    EXPECT_EQ(m_settings_service->value(1, "").value, ServiceValue{true});
    for (const int32_t widget_id : {2, 3}) {
        const ServiceValueResult read = m_settings_service->value(widget_id, "");
        EXPECT_FALSE(read.value.has_value());
        EXPECT_EQ(read.error, ServiceError::hasNoValue);
    }
    for (const int32_t widget_id : {1, 2, 3}) {
        EXPECT_EQ(m_settings_service->appendix(widget_id, "").error, ServiceError::hasNoAppendix);
    }
    // Emptied so that the check after the loop speaks for the unknown ids alone.
    manager.journal.clear();
    for (const int32_t widget_id : {0, 4, -1}) {
        EXPECT_EQ(m_settings_service->value(widget_id, "").error, ServiceError::unknownWidgetId);
        EXPECT_EQ(m_settings_service->appendix(widget_id, "").error, ServiceError::unknownWidgetId);
        EXPECT_EQ(m_settings_service->act(widget_id, "", ServiceValue{}), ServiceError::unknownWidgetId);
        EXPECT_FALSE(m_settings_service->viewState(widget_id, "").has_value());
    }
    EXPECT_TRUE(manager.journal.empty());
}

TEST_F(SettingsServicesTest, TheResetIsAdvisedAgainstDuringASessionYetStillRuns) {
    struct StateCase {
        SessionState session;
        uint32_t reset_state;
    };
    // State 2 without a session and 1 in the five other session states, including those before
    // joining and while leaving.
    for (const StateCase& c : std::vector<StateCase>{{SessionState::none, 2},
                                                     {SessionState::preparing, 1},
                                                     {SessionState::entering, 1},
                                                     {SessionState::joining, 1},
                                                     {SessionState::inSession, 1},
                                                     {SessionState::selfExiting, 1}}) {
        m_context->lifecycle->session = c.session;
        EXPECT_EQ(m_settings_service->viewState(3, ""), c.reset_state) << static_cast<int>(c.session);
        // Panel and save keep state 2 throughout; the session affects the reset alone.
        EXPECT_EQ(m_settings_service->viewState(1, ""), 2U);
        EXPECT_EQ(m_settings_service->viewState(2, ""), 2U);
    }
    // The loop ended in selfExiting, so the reset is asked for while its state is 1. It succeeds
    // and reaches the manager: the state is advice to the page and does not block the action.
    EXPECT_EQ(m_settings_service->act(3, "", ServiceValue{}), ServiceError::none);
    EXPECT_EQ(m_context->manager->journal, Journal{"reset"});
    // Without a lifecycle the session cannot be judged, so widget 3 gives no state at all instead
    // of guessing one. Widget 1 does not depend on the session and still answers 2.
    m_context->lifecycle = nullptr;
    EXPECT_FALSE(m_settings_service->viewState(3, "").has_value());
    EXPECT_EQ(m_settings_service->viewState(1, ""), 2U);
}

TEST_F(SettingsServicesTest, WithoutTheSettingsManagerBothAnswerTheirInternalMessages) {
    const auto expectInternal = [](const ServiceError& error, const char* message) {
        EXPECT_EQ(error.code, 14);
        EXPECT_EQ(error.message, message);
    };
    // The first pass keeps the context but takes its manager away; the second removes the context
    // as well. Both have to give the same answers.
    for (const bool context_gone : {false, true}) {
        m_context->manager = nullptr;
        if (context_gone) {
            m_preferences_service->setCoreContextDataSource(nullptr);
            m_settings_service->setCoreContextDataSource(nullptr);
        }
        // Id 10 is in neither service's table and 9 is not a settings widget, yet they get the
        // internal message too: the manager is looked up before the widget id.
        for (const int32_t widget_id : {1, 2, 9, 10}) {
            // Each service has one message for reading and another for acting, so the four texts
            // tell which call failed.
            expectInternal(*m_preferences_service->value(widget_id, "").error,
                           "294EDD4D-82EB-440F-B75F-9C6971530D71");
            expectInternal(m_preferences_service->act(widget_id, "", ServiceValue{true}),
                           "E623ED2E-DCC0-454C-BB7C-495485107A52");
            expectInternal(*m_settings_service->value(widget_id, "").error,
                           "858C6D28-CD2D-4E76-BFDD-5F7D3C9EF17E");
            expectInternal(m_settings_service->act(widget_id, "", ServiceValue{}),
                           "D866F913-0D63-4269-88E3-05ACD27913DC");
        }
        // Appendices depend on the widget alone.
        EXPECT_EQ(m_preferences_service->appendix(5, "").error, ServiceError::hasNoAppendix);
        EXPECT_EQ(m_settings_service->appendix(3, "").error, ServiceError::hasNoAppendix);
    }
    EXPECT_TRUE(m_broadcaster->sent.empty());
    // With no preferences to read there is no value to announce, so the call ends quietly and
    // sends no error to the pages.
    m_preferences_service->notifyAutoAudioQualitySwitch();
    EXPECT_TRUE(m_broadcaster->sent.empty());
}

}  // namespace
