// The settings panel on initialised engines in a test room, with the stand-in driver, real audio settings
// files and a recording log context: the start-up restore starts the driver silently, closing the panel
// in a room leaves and re-enters it only after a change the session depends on, and the members'
// recording state goes to the room it belongs to.

#include "EngineInRoom.h"

#include <AudioSettings.h>
#include <InternalLogWatch.h>
#include <QLPanelMember.h>
#include <QLSoundQuality.h>
#include <Rack.h>
#include <StandinLogContext.h>
#include <TempFolder.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <string>
#include <vector>

/** The engine lets its tests set fields that only its start record sets. */
class QLAppEngineTestAccess {
public:
    static void setDriverAutoStart(QLApp_& engine, int flag) { engine.m_driver_auto_start = flag; }
};

namespace {

using engine_test::EngineInRoom;
using engine_test::TestRoom;
using VELTRANO::CoreStandin::StandinCoreContext;
using VELTRANO::CoreStandin::StandinLogContext;
using VELTRANO::CoreStandin::StandinSettingsManager;
using VELTRANO::CoreStandin::StandinStudioManager;

/** How long a join or a member's arrival may take in the test room on a loaded machine. */
constexpr std::chrono::seconds kRoomDeadline{90};

/** Gives an engine of `EngineInRoom` audio settings files and a log context that records usage events. */
class SettingsHarness {
public:
    SettingsHarness(EngineInRoom& member, const veltrano_test::TempFolder& folder, const std::string& name)
        : m_member(member) {
        QLApp_& engine = member.engine();
        m_core = std::dynamic_pointer_cast<StandinCoreContext>(engine.dependency());
        StandinCoreContext::Parts parts = m_core->parts();
        m_audio_settings = std::make_shared<VELTRANO::AudioSettings>();
        m_audio_settings->initialize(folder.file(name + "-audio.json"),
                                     folder.file(name + "-extra_audio.json"));
        m_audio_settings->load();
        m_settings =
            std::make_shared<StandinSettingsManager>(parts.settings_manager->preferences(), m_audio_settings);
        parts.settings_manager = m_settings;
        m_studio = std::dynamic_pointer_cast<StandinStudioManager>(parts.studio_delegate);
        m_core->setParts(parts);
        const std::shared_ptr<VELTRANO::VTRoomDelegate> room = engine.roomDelegate();
        engine.SetCoreContext(m_core, m_log, std::dynamic_pointer_cast<VELTRANO::VTRoomDataSource>(room),
                              room);
        // The stored settings are what the driver runs, as the settings manager leaves them after a save.
        QLAudioDriverConfig config;
        member.driver().GetPreference(config);
        engine.applyAudioDriveConfig(config);
        m_audio_settings->save();
        // The core applies the stored preferences to the engine's widgets (the audio interpolation
        // switch among them) before the settings restore.
        engine.applyPreferences();
    }

    /** The names of the usage events recorded so far. */
    std::vector<std::string> eventNames() const {
        std::vector<std::string> names;
        for (const evtlog::EVENT_LOG& record : m_log->records()) {
            names.push_back(record.event_name);
        }
        return names;
    }
    int studioCalls(const std::string& name) const {
        const auto calls = m_studio->calls();
        return static_cast<int>(std::count_if(
            calls.begin(), calls.end(), [&](const StandinStudioManager::Call& c) { return c.name == name; }));
    }
    StandinLogContext& log() { return *m_log; }

    /** Joins as owner by the owner's join button, as the user does. */
    bool joinByButton(TestRoom& room) {
        QLMainWidgets& w = m_member.engine().mainWidgets();
        w.room_id.text = engine_test::kRoomId;
        w.room_password.text = engine_test::kRoomPassword;
        w.service_user_id.text = "user-signed-in";  // the join buttons act once the user is signed in
        if (!m_member.join(0)) {
            return false;
        }
        w.join_owner.on_state = true;  // what pressing it leaves behind
        room.drain();
        return true;
    }

private:
    EngineInRoom& m_member;
    std::shared_ptr<StandinCoreContext> m_core;
    std::shared_ptr<VELTRANO::AudioSettings> m_audio_settings;
    std::shared_ptr<StandinSettingsManager> m_settings;
    std::shared_ptr<StandinStudioManager> m_studio;
    std::shared_ptr<StandinLogContext> m_log = std::make_shared<StandinLogContext>();
};

class SettingsPanelTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(room.ready());
        ASSERT_TRUE(alice.start(false));
        harness = std::make_unique<SettingsHarness>(alice, folder, "alice");
    }
    void TearDown() override { harness.reset(); }

    /** Selects another sound-quality type in the panel than the one shown. */
    void changeQualityType() {
        QLWgtList& types = alice.engine().mainWidgets().quality_types;
        types.selected_index = types.selected_index == 0 ? 1 : 0;
    }

    veltrano_test::InternalLogWatch log_watch;
    veltrano_test::TempFolder folder;
    TestRoom room;
    EngineInRoom alice{room, "client-alice", "user-alice"};
    std::unique_ptr<SettingsHarness> harness;
};

TEST_F(SettingsPanelTest, StartUpRestoreStartsTheDriverSilentlyAndLogsTheStart) {
    QLApp_& engine = alice.engine();
    ASSERT_FALSE(alice.driver().IsRunning());
    StandinSettingsManager::restoreSettings(engine);
    EXPECT_TRUE(alice.driver().IsRunning()) << "closing the panel outside a room auto-starts the driver";
    EXPECT_FALSE(engine.isPresentedSettingsPanel());
    EXPECT_FALSE(engine.isRestoringSettings());
    EXPECT_TRUE(harness->eventNames().empty()) << "no usage event while settings are restored";
    EXPECT_TRUE(
        log_watch.waitFor({"Start audio driver", "DriverName", "Stand-in", "DeviceName", "InputDeviceName",
                           "silence", "OutputDeviceName", "SampleRate", "48000", "BufferSize", "128"}));

    // The same panel opened and closed by the user reports the device setting.
    engine.presentSettingsPanel();
    EXPECT_TRUE(engine.isPresentedSettingsPanel());
    engine.closeSettingsPanel();
    EXPECT_EQ(harness->eventNames(), std::vector<std::string>{"device_setting"});
    EXPECT_TRUE(alice.driver().IsRunning());
}

TEST_F(SettingsPanelTest, ClosingInARoomAfterAQualityChangeLeavesAndEntersAgain) {
    QLApp_& engine = alice.engine();
    StandinSettingsManager::restoreSettings(engine);
    ASSERT_TRUE(harness->joinByButton(room));

    engine.presentSettingsPanel();
    changeQualityType();
    engine.closeSettingsPanel();
    EXPECT_EQ(harness->studioCalls("turnOwnRoomOnlineForRejoin"), 1);
    const auto records = harness->log().records();
    const auto leave = std::find_if(records.begin(), records.end(),
                                    [](const evtlog::EVENT_LOG& r) { return r.event_name == "leave_room"; });
    ASSERT_NE(leave, records.end());
    EXPECT_EQ(leave->text_params.at("disconnect_reason"), "temporary for setting");
    EXPECT_TRUE(room.waitFor([&] { return engine.sessionState() == 2; }, kRoomDeadline))
        << "the same join button entered again";
    EXPECT_TRUE(engine.mainWidgets().join_owner.on_state);
    EXPECT_TRUE(alice.driver().IsRunning());
}

TEST_F(SettingsPanelTest, ClosingInARoomWithoutAChangeStaysInTheRoom) {
    QLApp_& engine = alice.engine();
    StandinSettingsManager::restoreSettings(engine);
    ASSERT_TRUE(harness->joinByButton(room));
    const std::uint32_t join_id = engine.joinId();

    engine.presentSettingsPanel();
    engine.closeSettingsPanel();
    room.drain();
    EXPECT_EQ(harness->studioCalls("turnOwnRoomOnlineForRejoin"), 0);
    const std::vector<std::string> names = harness->eventNames();
    EXPECT_EQ(std::count(names.begin(), names.end(), "leave_room"), 0);
    EXPECT_EQ(engine.sessionState(), 2);
    EXPECT_EQ(engine.joinId(), join_id);
}

TEST_F(SettingsPanelTest, AMemberWhoCameWhileThePanelWasOpenLeadsToTheRejoin) {
    QLApp_& engine = alice.engine();
    StandinSettingsManager::restoreSettings(engine);
    ASSERT_TRUE(harness->joinByButton(room));

    engine.presentSettingsPanel();
    EngineInRoom bob(room, "client-bob", "user-bob");
    ASSERT_TRUE(bob.start(false));
    ASSERT_TRUE(bob.join(1));
    ASSERT_TRUE(room.waitFor([&] { return engine.getStudio().getPanelMember(bob.clientId()) != nullptr; },
                             kRoomDeadline));
    engine.closeSettingsPanel();
    EXPECT_EQ(harness->studioCalls("turnOwnRoomOnlineForRejoin"), 1);
    EXPECT_TRUE(room.waitFor([&] { return engine.sessionState() == 2; }, kRoomDeadline));
}

TEST_F(SettingsPanelTest, WithAutoStartOffClosingOutsideARoomLeavesTheDriverStopped) {
    QLApp_& engine = alice.engine();
    QLAppEngineTestAccess::setDriverAutoStart(engine, 0);
    StandinSettingsManager::restoreSettings(engine);
    EXPECT_FALSE(alice.driver().IsRunning());
    QLAppEngineTestAccess::setDriverAutoStart(engine, 1);
    engine.presentSettingsPanel();
    engine.closeSettingsPanel();
    EXPECT_TRUE(alice.driver().IsRunning());
}

}  // namespace
