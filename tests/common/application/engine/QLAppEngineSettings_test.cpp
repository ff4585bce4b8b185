// The settings panel on initialised engines in a test room, with the stand-in driver, real audio settings
// files and a recording log context: the start-up restore starts the driver silently, closing the panel
// in a room leaves and re-enters it only after a change the session depends on, and the members'
// recording state goes to the room it belongs to. The settings manager moves the stored values to and
// from the engine: a plug-in driver's configuration is never stored, and every fader step comes back
// through the files in another process.

#include "EngineInRoom.h"
#include "SessionEngineState.h"

#include "../../../app/linux/rigs/loopback/wav_analysis.h"

#include <wave_image.h>

#include <AudioSettings.h>
#include <BroadcastStation.h>
#include <Broadcaster.h>
#include <InternalLogWatch.h>
#include <QLAppDependency.h>
#include <QLAppDrvSelector.h>
#include <QLAppHandlers.h>
#include <QLMIDIINDevice.h>
#include <QLMIDIOUTDevice.h>
#include <QLWgtList.h>
#include <ManualMainQueue.h>
#include <QLPanelMember.h>
#include <QLSoundQuality.h>
#include <RoomDelegateSpy.h>
#include <Rack.h>
#include <StandinLogContext.h>
#include <StandinReception.h>
#include <ChildProcess.h>
#include <TempFolder.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <cstdint>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

/** The engine lets its tests set fields that only its start record sets. */
class QLAppEngineTestAccess {
public:
    static void setDriverAutoStart(QLApp_& engine, int flag) { engine.m_driver_auto_start = flag; }
    static void setPlayTestPaths(QLApp_& engine, const std::string& path) {
        engine.m_player.setPlayTestPaths(path, path);
    }
};

namespace {

using engine_test::EngineInRoom;
using engine_test::TestRoom;
using VELTRANO::CoreStandin::StandinCoreContext;
using VELTRANO::CoreStandin::StandinLogContext;
using VELTRANO::CoreStandin::StandinReception;
using VELTRANO::CoreStandin::StandinStudioManager;

/** How long a join or a member's arrival may take in the test room on a loaded machine. */
constexpr std::chrono::seconds kRoomDeadline{90};

/** The log's lines that hold any of `needles`, one a line, for a failure's message. */
std::string failureLines(const veltrano_test::InternalLogWatch& log,
                         const std::vector<std::string>& needles) {
    (void)log.flush();
    std::string out;
    for (const std::string& line : log.lines()) {
        if (std::any_of(needles.begin(), needles.end(),
                        [&](const std::string& n) { return line.find(n) != std::string::npos; })) {
            out += line + "\n";
        }
    }
    return out;
}

/** Gives an engine of `EngineInRoom` audio settings files and a log context that records usage events. */
class SettingsHarness {
public:
    SettingsHarness(EngineInRoom& member, const veltrano_test::TempFolder& folder, const std::string& name)
        : m_member(member) {
        QLApp_& engine = member.engine();
        m_core = std::dynamic_pointer_cast<StandinCoreContext>(engine.dependency());
        StandinCoreContext::Parts parts = m_core->parts();
        m_settings = VELTRANO::CoreStandin::makeSettingsManager((folder.path() / name).string(), &engine, "");
        m_audio_settings = m_settings->getAudioSettings();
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
    /** Whether the engine told the studio that the member is gone (its connection failed or it left). */
    bool memberGone(const std::string& client_id) const {
        const auto calls = m_studio->calls();
        return std::any_of(calls.begin(), calls.end(), [&](const StandinStudioManager::Call& c) {
            return c.name == "setMemberState" && c.client_id == client_id &&
                   c.state == VELTRANO::MemberState::gone;
        });
    }
    int studioCalls(const std::string& name) const {
        const auto calls = m_studio->calls();
        return static_cast<int>(std::count_if(
            calls.begin(), calls.end(), [&](const StandinStudioManager::Call& c) { return c.name == name; }));
    }
    StandinLogContext& log() { return *m_log; }
    std::shared_ptr<VELTRANO::Preferences> preferences() const { return m_settings->getPreferences(); }
    VELTRANO::SettingsManager& settings() const { return *m_settings; }
    const std::shared_ptr<VELTRANO::AudioSettings>& audioSettings() const { return m_audio_settings; }
    /** Gives the core a reception whose nominee the test sets (a nominee means the panel shows). */
    std::shared_ptr<StandinReception> addReception() {
        auto reception = std::make_shared<StandinReception>();
        StandinCoreContext::Parts parts = m_core->parts();
        parts.reception_data_source = reception;
        m_core->setParts(parts);
        return reception;
    }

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
    std::shared_ptr<VELTRANO::SettingsManager> m_settings;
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
    harness->settings().restoreSettings();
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
    harness->settings().restoreSettings();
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
    harness->settings().restoreSettings();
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

/** Rounds of the join while the panel is open: VELTRANO_PANEL_JOIN_ROUNDS when set (the bench runs many
 *  copies of many rounds under load), else 3. */
int panelJoinRounds() {
    const char* text = std::getenv("VELTRANO_PANEL_JOIN_ROUNDS");
    const int rounds = text != nullptr ? std::atoi(text) : 0;
    return rounds > 0 ? rounds : 3;
}

/** One round's room with its owner, fresh for each round. */
struct OwnerInRoom {
    OwnerInRoom() {
        if (room.ready() && alice.start(false)) {
            harness = std::make_unique<SettingsHarness>(alice, folder, "alice");
        }
    }
    ~OwnerInRoom() { harness.reset(); }
    OwnerInRoom(const OwnerInRoom&) = delete;
    OwnerInRoom& operator=(const OwnerInRoom&) = delete;
    OwnerInRoom(OwnerInRoom&&) = delete;
    OwnerInRoom& operator=(OwnerInRoom&&) = delete;

    veltrano_test::TempFolder folder;
    TestRoom room;
    EngineInRoom alice{room, "client-alice", "user-alice"};
    std::unique_ptr<SettingsHarness> harness;
};

// The owner's panel is open while a member joins: the owner gets the member's console, and closing the
// panel leaves and re-enters the room. Each round starts afresh; the wait for the member ends as soon as
// the owner has the member or has heard that the member's connection failed, and a failure shows the
// engine's reasons from the log.
TEST(SettingsPanelJoinTest, AMemberWhoCameWhileThePanelWasOpenLeadsToTheRejoin) {
    veltrano_test::InternalLogWatch log_watch;
    const int rounds = panelJoinRounds();
    for (int round = 1; round <= rounds; ++round) {
        SCOPED_TRACE("round " + std::to_string(round) + " of " + std::to_string(rounds));
        OwnerInRoom world;
        ASSERT_NE(world.harness, nullptr);
        QLApp_& engine = world.alice.engine();
        world.harness->settings().restoreSettings();
        const auto reasons = [&] {
            return failureLines(log_watch,
                                {"add_member failed", "getCurrentCerts failed", "joinresult error"});
        };
        ASSERT_TRUE(world.harness->joinByButton(world.room)) << "the owner's join failed:\n" << reasons();

        engine.presentSettingsPanel();
        EngineInRoom bob(world.room, "client-bob", "user-bob");
        ASSERT_TRUE(bob.start(false));
        ASSERT_TRUE(bob.join(1)) << "the member's join failed:\n" << reasons();
        const auto arrived = [&] { return engine.getStudio().getPanelMember(bob.clientId()) != nullptr; };
        ASSERT_TRUE(world.room.waitFor([&] { return arrived() || world.harness->memberGone(bob.clientId()); },
                                       kRoomDeadline))
            << "the member neither came nor failed";
        ASSERT_TRUE(arrived()) << "the member's connection failed:\n" << reasons();
        engine.closeSettingsPanel();
        EXPECT_EQ(world.harness->studioCalls("turnOwnRoomOnlineForRejoin"), 1);
        EXPECT_TRUE(world.room.waitFor([&] { return engine.sessionState() == 2; }, kRoomDeadline));
    }
}

TEST_F(SettingsPanelTest, WithAutoStartOffClosingOutsideARoomLeavesTheDriverStopped) {
    QLApp_& engine = alice.engine();
    QLAppEngineTestAccess::setDriverAutoStart(engine, 0);
    harness->settings().restoreSettings();
    EXPECT_FALSE(alice.driver().IsRunning());
    QLAppEngineTestAccess::setDriverAutoStart(engine, 1);
    engine.presentSettingsPanel();
    engine.closeSettingsPanel();
    EXPECT_TRUE(alice.driver().IsRunning());
}

// ---- helpers of the panel, sleep and player tests ----

/** What one engine announced, in order, with the value each widget had then. */
class Announcements {
public:
    struct Entry {
        int widget_id;
        int panel_id;
        int value;
    };
    explicit Announcements(QLApp_& engine) : m_engine(engine) {
        s_current = this;
        m_engine.Attach(m_owner, [](void* /*owner*/, int widget_id, int panel_id) {
            s_current->m_entries.push_back(
                {widget_id, panel_id, s_current->m_engine.Target(widget_id, panel_id, "")->Value()});
        });
    }
    ~Announcements() {
        m_engine.Detach(m_owner);
        s_current = nullptr;
    }
    Announcements(const Announcements&) = delete;
    Announcements& operator=(const Announcements&) = delete;
    Announcements(Announcements&&) = delete;
    Announcements& operator=(Announcements&&) = delete;

    const std::vector<Entry>& entries() const { return m_entries; }
    void clear() { m_entries.clear(); }
    /** The values main widget `widget_id` was announced with. */
    std::vector<int> valuesOf(int widget_id) const {
        std::vector<int> values;
        for (const Entry& e : m_entries) {
            if (e.widget_id == widget_id && e.panel_id == 0) {
                values.push_back(e.value);
            }
        }
        return values;
    }
    bool saw(int widget_id, int panel_id) const {
        return std::any_of(m_entries.begin(), m_entries.end(), [&](const Entry& e) {
            return e.widget_id == widget_id && e.panel_id == panel_id;
        });
    }

private:
    static inline Announcements* s_current = nullptr;
    QLApp_& m_engine;
    std::shared_ptr<int> m_owner = std::make_shared<int>(0);
    std::vector<Entry> m_entries;
};

/** A stereo 16-bit WAV file of a 440 Hz tone. */
std::string writeToneFile(const veltrano_test::TempFolder& folder, const std::string& name, double seconds) {
    const std::string path = folder.file(name);
    EXPECT_TRUE(
        veltrano_test::writeWav16(path, 48000, 2, veltrano_test::stereoTone(440, 0.2, 48000, seconds)));
    return path;
}

/** Writes a tone file and makes it the backing track; its path, or "" when the engine refused it. */
std::string setBackingTrack(QLApp_& engine, const veltrano_test::TempFolder& folder, const std::string& name,
                            double seconds) {
    const std::string path = writeToneFile(folder, name, seconds);
    QLWgtEdit& edit = engine.mainWidgets().audio_file;
    edit.DoIt(std::string(path));
    return edit.text == path ? path : std::string();
}

RTP_SES_AUDFILEINFO playerInfo(QLApp_& engine) {
    RTP_SES_AUDFILEINFO info{};
    EXPECT_EQ(rtp_ses_GetAudioFileInfo(engine.sessionContext(), &info), RTP_SES_OK);
    return info;
}

std::uint8_t storedCapture(QLApp_& engine) {
    const auto levels = engine_test::readStoredLevels(engine.sessionContext());
    return levels ? levels->capture : 255;
}

// ---- members' recording state ----

TEST_F(SettingsPanelTest, AMembersRecordingGoesToTheRoomOfItsPeerKind) {
    QLApp_& engine = alice.engine();
    const std::shared_ptr<VELTRANO::VTRoomDelegate> room_client = engine.roomDelegate();
    const auto spy = std::make_shared<veltrano_test::RoomDelegateSpy>(room_client);
    engine.SetCoreContext(engine.dependency(), engine.logContext(),
                          std::dynamic_pointer_cast<VELTRANO::VTRoomDataSource>(room_client), spy);
    QLMainWidgets& w = engine.mainWidgets();
    w.room_id.text = "own-room";
    w.linked_room_id.text = "linked-room";
    alice.studioManager().enterRoom(VELTRANO::RoomProperty{.id = "own-room"}, true, alice.clientId());
    struct Member {
        const char* client_id;
        std::int64_t index;
        std::uint32_t peer_kind;
    };
    for (const Member& m :
         {Member{"own-member", 1, 1}, Member{"linked-member", 2, 0}, Member{"visitor", 3, 2}}) {
        alice.studioManager().setMemberIndex(m.client_id, m.index, false);
        QLPanelMember* console = engine.getStudio().getPanelMember(m.client_id);
        ASSERT_NE(console, nullptr) << m.client_id;
        console->member_id = rtp_ses::MemberID(NETC_AF_INET4, m.client_id, m.peer_kind);
    }

    using Sent = std::vector<std::vector<std::string>>;  // {room id, state}: 1 recording, 2 not
    struct Step {
        const char* client_id;
        bool starts;
        bool file_recording;
        Sent sent;
    };
    const std::vector<Step> steps = {
        {"linked-member", true, false, {{"linked-room", "1"}}},  // the first to record in the linked room
        {"visitor", true, false, {}},                            // another console records already
        {"own-member", true, false, {{"own-room", "1"}}},        // the own room hears of every member
        {"linked-member", true, false, {}},                      // shown as recording already
        {"linked-member", false, false, {}},                     // the others still record
        {"own-member", false, false, {{"own-room", "2"}}},
        {"visitor", false, false, {{"linked-room", "2"}}},  // the last one stopped
        {"visitor", false, false, {}},                      // shown as not recording already
        {"own-member", true, true, {}},                     // while the user records to a file: nothing
        {"linked-member", true, true, {}},
        {"own-member", false, true, {}},
        {"linked-member", false, true, {}},
    };
    for (std::size_t i = 0; i < steps.size(); ++i) {
        const Step& step = steps[i];
        SCOPED_TRACE(i);
        w.file_recording.on_state = step.file_recording;
        QL_SES_EVENT event;
        event.handler = QLAppHandlers::notify_updaterecstate;
        event.engine = &engine;
        event.id = engine.getStudio().getPanelMember(step.client_id)->member_id;
        event.code = step.starts ? 1 : 0;
        QLAppHandlers::play(engine, event);
        EXPECT_EQ(engine.getStudio().getPanelMember(step.client_id)->recording.value, step.starts ? 1 : 0);
        EXPECT_EQ(spy->calls("setRecState"), step.sent);
        spy->clear();
    }
    w.file_recording.on_state = false;
}

// ---- the limiters ----

TEST_F(SettingsPanelTest, LimiterPreferencesFollowTheirNotificationsFromAnyThread) {
    QLApp_& engine = alice.engine();
    using Bypass = std::pair<int, int>;  // main output, input
    const auto bypass = [&] {
        const auto levels = engine_test::readStoredLevels(engine.sessionContext());
        return levels ? Bypass{levels->bypass_main_out_limiter, levels->bypass_input_limiter}
                      : Bypass{-1, -1};
    };
    ASSERT_EQ(bypass(), Bypass(0, 0)) << "both limiters are on by default";
    const std::shared_ptr<VELTRANO::Broadcaster> bus = VELTRANO::BroadcastStation::shared().main();
    ASSERT_TRUE(bus);
    struct Change {
        const char* preference;
        VELTRANO::Notification::Key key;
        bool enabled;
        Bypass expected;
    };
    using Key = VELTRANO::Notification::Key;
    const std::vector<Change> changes = {
        {"isEnabledInputLimiter", Key::inputLimiter, false, {0, 1}},
        {"isEnabledMainOutLimiter", Key::mainOutLimiter, false, {1, 1}},
        {"isEnabledInputLimiter", Key::inputLimiter, true, {1, 0}},
        {"isEnabledMainOutLimiter", Key::mainOutLimiter, true, {0, 0}},
    };
    for (const Change& c : changes) {
        SCOPED_TRACE(c.preference);
        harness->preferences()->nominateStored(c.preference, c.enabled);
        harness->preferences()->commit();
        // The bus calls its subscribers on the thread that posts.
        std::thread poster([&] { bus->post(c.key); });
        poster.join();
        EXPECT_EQ(bypass(), c.expected);
    }
    // Another key changes neither.
    harness->preferences()->nominateStored("isEnabledInputLimiter", false);
    harness->preferences()->commit();
    bus->post(Key::mainOutLimiter);
    EXPECT_EQ(bypass(), Bypass(0, 0));
    // A finalised engine follows no notification any more.
    engine.Finalize(true);
    bus->post(Key::inputLimiter);
}

/**
 * The core's services, passed on; once armed, the next call of `settingsManagerDataSource` from another
 * thread than the one that made it waits until released, so that a notification's handler stands still
 * inside the engine.
 */
class HeldDependency final : public VELTRANO::QLAppDependency {
public:
    explicit HeldDependency(std::shared_ptr<VELTRANO::QLAppDependency> inner) : m_inner(std::move(inner)) {}

    void arm() { m_armed = true; }
    bool waitHeld() {
        std::unique_lock<std::mutex> lock(m_mutex);
        return m_changed.wait_for(lock, std::chrono::seconds(60), [this] { return m_held; });
    }
    void release() {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_released = true;
        m_changed.notify_all();
    }

    std::shared_ptr<VELTRANO::SettingsManagerDataSource> settingsManagerDataSource() const override {
        if (std::this_thread::get_id() != m_maker && m_armed.exchange(false)) {
            std::unique_lock<std::mutex> lock(m_mutex);
            m_held = true;
            m_changed.notify_all();
            m_changed.wait(lock, [this] { return m_released; });
        }
        return m_inner->settingsManagerDataSource();
    }
    std::shared_ptr<VELTRANO::UriDataSource> uriDataSource() const override {
        return m_inner->uriDataSource();
    }
    std::shared_ptr<VELTRANO::SettingsManagerDelegate> settingsManagerDelegate() const override {
        return m_inner->settingsManagerDelegate();
    }
    std::shared_ptr<VELTRANO::LifecycleDataSource> lifecycleDataSource() const override {
        return m_inner->lifecycleDataSource();
    }
    std::shared_ptr<VELTRANO::LifecycleDelegate> lifecycleDelegate() const override {
        return m_inner->lifecycleDelegate();
    }
    std::shared_ptr<VELTRANO::AccountDataSource> accountDataSource() const override {
        return m_inner->accountDataSource();
    }
    std::shared_ptr<VELTRANO::ProfileDataSource> profileDataSource() const override {
        return m_inner->profileDataSource();
    }
    std::shared_ptr<VELTRANO::ProfileDelegate> profileDelegate() const override {
        return m_inner->profileDelegate();
    }
    std::shared_ptr<VELTRANO::ReceptionDataSource> receptionDataSource() const override {
        return m_inner->receptionDataSource();
    }
    std::shared_ptr<VELTRANO::StudioDataSource> studioDataSource() const override {
        return m_inner->studioDataSource();
    }
    std::shared_ptr<VELTRANO::StudioDelegate> studioDelegate() const override {
        return m_inner->studioDelegate();
    }
    std::shared_ptr<VELTRANO::ActivityControllerDelegate> activityControllerDelegate() const override {
        return m_inner->activityControllerDelegate();
    }

private:
    std::shared_ptr<VELTRANO::QLAppDependency> m_inner;
    std::thread::id m_maker = std::this_thread::get_id();
    mutable std::atomic<bool> m_armed{false};
    mutable std::mutex m_mutex;
    mutable std::condition_variable m_changed;
    mutable bool m_held = false;
    bool m_released = false;
};

// A limiter notification posted on another thread may still run its handler when the main thread ends
// the engine: the end waits for it, instead of leaving the handler on an engine that is gone.
TEST_F(SettingsPanelTest, FinalizeWaitsForALimiterHandlerThatRuns) {
    QLApp_& engine = alice.engine();
    const auto held = std::make_shared<HeldDependency>(engine.dependency());
    const std::shared_ptr<VELTRANO::VTRoomDelegate> room_client = engine.roomDelegate();
    engine.SetCoreContext(held, engine.logContext(),
                          std::dynamic_pointer_cast<VELTRANO::VTRoomDataSource>(room_client), room_client);
    const std::shared_ptr<VELTRANO::Broadcaster> bus = VELTRANO::BroadcastStation::shared().main();
    ASSERT_TRUE(bus);
    held->arm();
    std::thread poster([&] { bus->post(VELTRANO::Notification::Key::inputLimiter); });
    ASSERT_TRUE(held->waitHeld()) << "the handler never asked for the preferences";

    // The test's thread stands aside while another thread plays the main thread's part.
    std::atomic<bool> finalised{false};
    std::thread finaliser([&] {
        engine.Finalize(true);
        finalised = true;
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    EXPECT_FALSE(finalised) << "the engine ended under a running handler";
    held->release();
    poster.join();
    finaliser.join();
    EXPECT_TRUE(finalised);
    EXPECT_FALSE(engine.isInitialized());
}

// ---- the reception panel ----

TEST_F(SettingsPanelTest, TheReceptionPanelTestsTheAudioAndClosingRestoresThePlayer) {
    QLApp_& engine = alice.engine();
    QLMainWidgets& w = engine.mainWidgets();
    const std::shared_ptr<StandinReception> reception = harness->addReception();
    harness->settings().restoreSettings();
    ASSERT_TRUE(alice.driver().IsRunning());
    const std::string track = setBackingTrack(engine, folder, "track.wav", 1.0);
    ASSERT_FALSE(track.empty());
    w.player_source.DoIt(1);  // the metronome, not running
    ASSERT_EQ(w.player_source.value, 1);
    Announcements announced(engine);

    reception->setNominee(VELTRANO::RoomProperty{.id = "nominated-room"});
    engine.presentReceptionPanel();
    EXPECT_EQ(w.player_source.value, 0) << "the reception tests with the backing track's source";
    EXPECT_FALSE(alice.driver().IsRunning());
    EXPECT_EQ(storedCapture(engine), 0);
    EXPECT_TRUE(announced.saw(-1, 1)) << "the whole driver panel";
    EXPECT_TRUE(announced.saw(45, 0));
    EXPECT_TRUE(announced.saw(46, 0));

    // The input test runs the driver and lets the microphone through; its end stops the driver again.
    w.rec_test.DoIt();
    EXPECT_TRUE(alice.driver().IsRunning());
    EXPECT_EQ(storedCapture(engine), w.mic_volume.value);
    w.rec_test.DoIt();
    EXPECT_FALSE(alice.driver().IsRunning());

    reception->setNominee(std::nullopt);
    engine.closeReceptionPanel();
    EXPECT_TRUE(alice.driver().IsRunning()) << "auto-start";
    EXPECT_EQ(storedCapture(engine), w.mic_volume.value);
    const RTP_SES_AUDFILEINFO info = playerInfo(engine);
    EXPECT_NE(info.open, 0) << "the backing track is open again";
    EXPECT_EQ(w.audio_file.text, track);
    const std::vector<std::string> names = harness->eventNames();
    EXPECT_EQ(std::count(names.begin(), names.end(), "device_setting"), 1);
}

// ---- resetting the settings ----

TEST_F(SettingsPanelTest, ResetAppliesTheDefaultsAndStoresTheDriversDefaults) {
    QLApp_& engine = alice.engine();
    harness->settings().restoreSettings();
    QLAudioDriverConfig changed;
    alice.driver().GetPreference(changed);
    changed.sample_rate = 44100;
    changed.buffer_size = 256;
    alice.driver().SetPreference(changed);
    engine.applyAudioDriveConfig(changed);
    ASSERT_EQ(harness->audioSettings()->getSamplerate(), 44100);
    harness->preferences()->nominateStored("micInputVolume", 0.25);
    harness->preferences()->commit();
    Announcements announced(engine);

    harness->settings().reset();
    // The reset puts the preferences back to their defaults: unity, 127 of 216 (not 126).
    EXPECT_EQ(engine.mainWidgets().mic_volume.value, 127);
    EXPECT_EQ(storedCapture(engine), 127);
    EXPECT_EQ(harness->preferences()->getMicInputVolume(), VELTRANO::Preferences::kDefaultVolume);
    EXPECT_EQ(harness->audioSettings()->getSamplerate(), QLAppDrvStandin::kDefaultRate);
    EXPECT_EQ(harness->audioSettings()->getBufferSize(), 128);
    // The message line, then the whole main panel, then the VST-mode indicator.
    const auto& entries = announced.entries();
    const auto at = [&](int widget_id, int panel_id) {
        return std::find_if(entries.rbegin(), entries.rend(), [&](const Announcements::Entry& e) {
            return e.widget_id == widget_id && e.panel_id == panel_id;
        });
    };
    ASSERT_NE(at(38, 0), entries.rend());
    ASSERT_NE(at(-1, 0), entries.rend());
    ASSERT_NE(at(1, 0), entries.rend());
    EXPECT_GT(at(38, 0), at(-1, 0));  // reverse iterators: 38 came first
    EXPECT_GT(at(-1, 0), at(1, 0));
}

// ---- sleep and wake ----

TEST_F(SettingsPanelTest, SleepWithAPanelOpenEndsItsAudioTest) {
    QLApp_& engine = alice.engine();
    QLMainWidgets& w = engine.mainWidgets();
    const std::string play_test = writeToneFile(folder, "play-test.wav", 5.0);
    QLAppEngineTestAccess::setPlayTestPaths(engine, play_test);
    const std::shared_ptr<StandinReception> reception = harness->addReception();
    harness->settings().restoreSettings();

    struct PanelCase {
        const char* name;
        QLWgtButton* test;
        std::function<void()> open;
        std::function<void()> close;
    };
    const std::vector<PanelCase> cases = {
        {"settings panel, playback test", &w.play_test, [&] { engine.presentSettingsPanel(); },
         [&] { engine.closeSettingsPanel(); }},
        {"reception panel, input test", &w.rec_test,
         [&] {
             reception->setNominee(VELTRANO::RoomProperty{.id = "nominated-room"});
             engine.presentReceptionPanel();
         },
         [&] {
             reception->setNominee(std::nullopt);
             engine.closeReceptionPanel();
         }},
    };
    for (const PanelCase& c : cases) {
        SCOPED_TRACE(c.name);
        c.open();
        c.test->DoIt();
        ASSERT_TRUE(c.test->on_state);
        ASSERT_TRUE(alice.driver().IsRunning());

        engine.OnSuspend();
        EXPECT_FALSE(c.test->on_state) << "the test ends with the sleep";
        EXPECT_EQ(playerInfo(engine).open, 0) << "the test file is closed";
        EXPECT_FALSE(alice.driver().IsRunning());
        EXPECT_EQ(storedCapture(engine), 0);

        // The ended test had the driver running only for itself: the wake starts none.
        engine.OnResume();
        EXPECT_FALSE(alice.driver().IsRunning());
        if (engine.isPresentedSettingsPanel()) {
            EXPECT_NE(playerInfo(engine).open, 0) << "the play-test file is open again";
        }
        c.close();
        EXPECT_TRUE(alice.driver().IsRunning());
    }
}

// The driver's input file is gone after the sleep, so the driver cannot start again: after three tries
// the backing track is given up instead of being reopened; with the file back the wake reopens it.
TEST(WakeAfterSleep, ReopensTheBackingTrackOnlyWhenTheDriverStartsAgain) {
    veltrano_test::TempFolder folder;
    TestRoom room;
    ASSERT_TRUE(room.ready());
    const std::string input = writeToneFile(folder, "input.wav", 1.0);
    QLAppDrvStandin::Options options;
    options.input = QLAppDrvStandin::Input::wav;
    options.input_wav = input;
    EngineInRoom bob(room, "client-bob", "user-bob", options);
    ASSERT_TRUE(bob.start(false));
    SettingsHarness harness(bob, folder, "bob");
    QLApp_& engine = bob.engine();
    QLMainWidgets& w = engine.mainWidgets();
    harness.settings().restoreSettings();
    ASSERT_TRUE(bob.driver().IsRunning());
    const std::string track = setBackingTrack(engine, folder, "track.wav", 1.0);
    ASSERT_FALSE(track.empty());

    struct WakeCase {
        const char* name;
        bool input_kept;
    };
    for (const WakeCase& c : {WakeCase{"driver starts", true}, WakeCase{"driver fails", false}}) {
        SCOPED_TRACE(c.name);
        engine.OnSuspend();
        EXPECT_FALSE(bob.driver().IsRunning());
        EXPECT_EQ(playerInfo(engine).open, 0);
        if (!c.input_kept) {
            std::filesystem::remove(input);
        }
        const int starts_before = bob.driver().startCount();
        engine.OnResume();
        EXPECT_EQ(bob.driver().IsRunning(), c.input_kept);
        EXPECT_EQ(w.audio_file.text, c.input_kept ? track : std::string());
        EXPECT_EQ(w.transport_cell, c.input_kept ? QL_VIEW_STATE_SHOW : QL_VIEW_STATE_NOOP);
        EXPECT_EQ(playerInfo(engine).open != 0, c.input_kept);
        if (c.input_kept) {
            EXPECT_EQ(bob.driver().startCount(), starts_before + 1);
        }
    }
}

// ---- the backing track in the long cycle ----

TEST_F(SettingsPanelTest, LongCycleFollowsTheBackingTrackAndStopsItAtItsEnd) {
    QLApp_& engine = alice.engine();
    QLMainWidgets& w = engine.mainWidgets();
    harness->settings().restoreSettings();
    ASSERT_TRUE(alice.driver().IsRunning());
    const std::string track = setBackingTrack(engine, folder, "short-track.wav", 0.6);
    ASSERT_FALSE(track.empty());
    Announcements announced(engine);

    w.audio_file_play.DoIt();
    ASSERT_TRUE(w.audio_file_play.on_state);
    // Half-second cycles, run more often here; the track ends after 0.6 s of the driver's output.
    ASSERT_TRUE(room.waitFor([&] {
        engine.OnLongCycleTimer();
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        return !w.audio_file_play.on_state;
    })) << "the track never ended";
    const std::vector<int> positions = announced.valuesOf(14);
    ASSERT_FALSE(positions.empty());
    EXPECT_TRUE(std::is_sorted(positions.begin(), positions.end() - 1)) << "the position only moves on";
    EXPECT_GT(*std::max_element(positions.begin(), positions.end()), 0);
    EXPECT_EQ(positions.back(), 0) << "the stop at the end rewinds";
    EXPECT_EQ(announced.valuesOf(15).back(), 0);
    EXPECT_EQ(w.audio_file_position.value, 0);
    EXPECT_EQ(w.source_cell, QL_VIEW_STATE_SHOW);
    // Stopped: the next cycles leave the backing track alone.
    announced.clear();
    engine.OnLongCycleTimer();
    EXPECT_FALSE(announced.saw(11, 0));
    EXPECT_FALSE(announced.saw(14, 0));

    // Repeating, the track plays on past its end.
    w.audio_file_repeat.DoIt();
    ASSERT_TRUE(w.audio_file_repeat.on_state);
    w.audio_file_play.DoIt();
    const std::uint64_t from = alice.driver().cycles();
    const std::uint64_t two_lengths = 48000 * 12 / 10 / 128;
    ASSERT_TRUE(room.waitFor([&] {
        engine.OnLongCycleTimer();
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        return alice.driver().cycles() >= from + two_lengths;
    }));
    EXPECT_TRUE(w.audio_file_play.on_state);
}

// ---- alarm sounds ----

/** A complete RIFF WAVE image of a 16-bit stereo sine, as the start record carries each alarm sound. */
std::string sineImage(double frequency_hz, std::uint32_t rate, double seconds) {
    const auto frames = static_cast<std::uint32_t>(seconds * rate);
    const std::vector<unsigned char> image =
        veltrano_test::WaveImage().fmt(2, rate).sine(frames, frequency_hz, rate, 9830).bytes();
    return {image.begin(), image.end()};
}

/** The spans (seconds) in which `x` carries sound, by 10 ms windows. */
std::vector<veltrano_test::Span> soundingSpans(const std::vector<double>& x, double rate) {
    std::vector<veltrano_test::Span> spans;
    const auto window = static_cast<std::size_t>(rate / 100);
    bool sounding = false;
    for (std::size_t at = 0; at + window <= x.size(); at += window) {
        double sum = 0;
        for (std::size_t i = at; i < at + window; ++i) {
            sum += x[i] * x[i];
        }
        const bool loud = std::sqrt(sum / static_cast<double>(window)) > 0.02;
        const double start_s = static_cast<double>(at) / rate;
        if (loud && !sounding) {
            spans.push_back({start_s, start_s + 0.01});
        } else if (loud) {
            spans.back().end_s = start_s + 0.01;
        }
        sounding = loud;
    }
    return spans;
}

// Each alarm image goes to its own slot (error, join, loss; 48 kHz images three slots up): at each rate
// every alert kind sounds its own image at that rate. Tones 44.1 kHz images played at 48 kHz (or the other
// way round) would come out about 9 % off, far from every other tone.
TEST(AlarmSounds, EachAlertSoundsItsOwnImageAtTheDriversRate) {
    // error 44.1, error 48, join 44.1, join 48, loss 44.1, loss 48
    const std::array<double, 6> tones = {300, 500, 700, 900, 1100, 1300};
    struct RateCase {
        std::int32_t rate;
        std::array<double, 3> heard;  // error, join, loss
    };
    for (const RateCase& c : {RateCase{48000, {500, 900, 1300}}, RateCase{44100, {300, 700, 1100}}}) {
        SCOPED_TRACE(c.rate);
        veltrano_test::TempFolder folder;
        TestRoom room;
        ASSERT_TRUE(room.ready());
        QLAppDrvStandin::Options options;
        options.output_wav = folder.file("main-out.wav");
        EngineInRoom alice(room, "client-alice", "user-alice", options);
        QLAppInitParam& record = alice.startRecord();
        record.alarm_error_44k = sineImage(tones[0], 44100, 0.2);
        record.alarm_error_48k = sineImage(tones[1], 48000, 0.2);
        record.alarm_join_44k = sineImage(tones[2], 44100, 0.2);
        record.alarm_join_48k = sineImage(tones[3], 48000, 0.2);
        record.alarm_loss_44k = sineImage(tones[4], 44100, 0.2);
        record.alarm_loss_48k = sineImage(tones[5], 48000, 0.2);
        ASSERT_TRUE(alice.start(false));
        QLAudioDriverConfig config;
        alice.driver().GetPreference(config);
        config.sample_rate = c.rate;
        alice.driver().SetPreference(config);
        SettingsHarness harness(alice, folder, "alice");
        QLApp_& engine = alice.engine();
        harness.settings().restoreSettings();
        ASSERT_TRUE(alice.driver().IsRunning());

        // 0.6 s of output per alert: 0.2 s of sound and a pause, counted in cycles, not in wall time.
        const std::uint64_t cycles_per_alert = static_cast<std::uint64_t>(c.rate) * 6 / 10 / 128;
        for (int kind = 0; kind < 3; ++kind) {
            const std::uint64_t from = alice.driver().cycles();
            engine.alert(kind);
            ASSERT_TRUE(room.waitFor([&] { return alice.driver().cycles() >= from + cycles_per_alert; }))
                << "kind " << kind;
        }
        std::string error;
        ASSERT_EQ(alice.driver().finishOutput(&error), PLATFORM_AUDIO_OK) << error;
        veltrano_test::WavData wav;
        ASSERT_TRUE(veltrano_test::readWav(options.output_wav, &wav, &error)) << error;
        ASSERT_EQ(wav.rate, c.rate);
        const std::vector<double> left = veltrano_test::channelPart(wav, 0, 0, 1e9);
        const std::vector<veltrano_test::Span> spans = soundingSpans(left, wav.rate);
        ASSERT_EQ(spans.size(), 3U);
        for (int kind = 0; kind < 3; ++kind) {
            const veltrano_test::Span& span = spans[static_cast<std::size_t>(kind)];
            EXPECT_NEAR(span.length_s(), 0.2, 0.03) << "kind " << kind;
            const std::vector<double> middle =
                veltrano_test::channelPart(wav, 0, span.start_s + 0.03, span.end_s - 0.03);
            EXPECT_NEAR(veltrano_test::strongestFrequency(middle, wav.rate, 200, 1500, 5),
                        c.heard[static_cast<std::size_t>(kind)], 10)
                << "kind " << kind;
        }
    }
}

}  // namespace

// ---- the settings manager on the engine ----

TEST_F(SettingsPanelTest, RestorePushesStoredFractionsAsTheirStepsAndSaveTakesTheEnginesBack) {
    QLApp_& engine = alice.engine();
    harness->preferences()->nominateStored("micInputVolume", 0.5);
    harness->preferences()->commit();
    QLMainWidgets& w = engine.mainWidgets();
    w.player_source.value = 0;
    harness->settings().restoreSettings();
    EXPECT_EQ(w.mic_volume.value, 108);
    EXPECT_EQ(w.masterout_volume.value, 127) << "the default is unity, not 126";
    EXPECT_EQ(w.player_source.value, 0) << "the player or metronome choice is put back";

    // Steps that a truncating product lost come back as themselves through a save and a restore.
    for (int step : {61, 111, 117, 122, 127, 216, 0}) {
        w.mic_volume.DoIt(step);
        harness->settings().save();
        harness->settings().restoreSettings();
        EXPECT_EQ(w.mic_volume.value, step);
    }
    EXPECT_EQ(harness->audioSettings()->getSamplerate(), 48000) << "\"48000 Hz\" is stored as 48000";
}

namespace {

/** Set in the child that reads back the folders a test saved; names their parent folder. */
constexpr const char* kSavedStepsVariable = "VELTRANO_TEST_SAVED_STEPS";
constexpr int kVolumeSteps = 216;
constexpr int kReverbSteps = 127;
/** The main panel's faders a folder stores: microphone, file input and main output volume, reverb. */
constexpr std::array<int, 4> kStepWidgets = {6, 9, 20, 67};

/** The steps folder `step` stores, in the order of `kStepWidgets`. */
std::array<int, 4> stepsOf(int step) {
    return {step, kVolumeSteps - step, step, step % (kReverbSteps + 1)};
}

}  // namespace

// An engine whose driver list offers a stand-in and a plug-in driver of the name "VST mode" (two
// stand-ins behind the program's driver selector): the plug-in's configuration belongs to the plug-in.
TEST(SettingsManagerVstMode, SaveTakesNothingFromThePluginDriverAndRestoreKeepsIt) {
    const auto queue = std::make_shared<VELTRANO::ManualMainQueue>();
    const std::shared_ptr<VELTRANO::MainQueue> previous = VELTRANO::MainQueue::install(queue);
    veltrano_test::TempFolder folder;
    QLAppDrvStandin real({});
    QLAppDrvStandin::Options plugin_options;
    plugin_options.name = "VST mode";
    plugin_options.name_id = 21;
    QLAppDrvStandin plugin(plugin_options);
    QLAppDrvSelector selector({&real, &plugin}, nullptr);
    QLMIDIINDevice midi_in(PLATFORM_MIDI_BACKEND_NONE);
    QLMIDIOUTDevice midi_out(PLATFORM_MIDI_BACKEND_NONE);
    {
        QLApp_ engine;
        auto studio = std::make_shared<StandinStudioManager>(&engine.getStudio());
        auto core = StandinCoreContext::makeDefault();
        StandinCoreContext::Parts parts = core->parts();
        parts.studio_data_source = studio;
        parts.studio_delegate = studio;
        auto settings = VELTRANO::CoreStandin::makeSettingsManager(folder.path().string(), &engine, "");
        ASSERT_NE(settings, nullptr);
        parts.settings_manager = settings;
        core->setParts(parts);
        QLAppInitParam param;
        param.audio_driver = &selector;
        param.midi_in = &midi_in;
        param.midi_out = &midi_out;
        ASSERT_TRUE(engine.Initialize(param));
        engine.SetCoreContext(core, nullptr, nullptr, nullptr);
        selector.DetectDrivers();
        engine.Prepare(true);
        engine.Wakeup(false);
        auto* list = dynamic_cast<QLWgtList*>(engine.Target(1, 1, ""));
        ASSERT_NE(list, nullptr);
        ASSERT_EQ(list->List(), (std::vector<std::string>{"Stand-in", "VST mode"}));
        const auto selected = [list] {
            const int index = list->Value();
            return index >= 0 && static_cast<std::size_t>(index) < list->List().size()
                       ? list->List()[static_cast<std::size_t>(index)]
                       : std::string();
        };

        // The real driver's configuration is stored; then the plug-in takes over at another format.
        settings->save();
        const std::filesystem::path audio_file = folder.path() / "audio.json";
        const std::string stored = veltrano_test::readFileBytes(audio_file);
        ASSERT_EQ(settings->getAudioSettings()->getDriverName(), "Stand-in");
        list->select_handler(list, 1);
        ASSERT_EQ(selector.CurrentDriver(), &plugin);
        QLAudioDriverConfig config;
        plugin.GetPreference(config);
        config.sample_rate = 44100;
        config.buffer_size = 256;
        plugin.SetPreference(config);

        settings->save();
        EXPECT_EQ(veltrano_test::readFileBytes(audio_file), stored)
            << "the plug-in mode's configuration is never stored";
        EXPECT_EQ(settings->getAudioSettings()->getDriverName(), "Stand-in");
        EXPECT_EQ(settings->getAudioSettings()->getSamplerate(), 48000);

        settings->restoreSettings();
        EXPECT_EQ(selected(), "VST mode") << "the restore does not switch away from the plug-in";
        EXPECT_EQ(selector.CurrentDriver(), &plugin);
        settings->save();
        EXPECT_EQ(veltrano_test::readFileBytes(audio_file), stored);
        studio->setStudio(nullptr);
        engine.Finalize(true);
    }
    queue->runPending();
    VELTRANO::MainQueue::install(previous);
}

// One folder per step: this process moves the faders and saves, a child process of this same test
// (told by the variable) restores each folder into its own engine and prints the faders it sees.
TEST_F(SettingsPanelTest, EveryFaderStepSurvivesASaveANewProcessAndARestore) {
    QLApp_& engine = alice.engine();
    const auto fader = [&engine](int id) { return engine.Target(id, 0, ""); };
    if (const char* saved = std::getenv(kSavedStepsVariable)) {
        for (int step = 0; step <= kVolumeSteps; ++step) {
            auto manager = VELTRANO::CoreStandin::makeSettingsManager(
                (std::filesystem::path(saved) / std::to_string(step)).string(), &engine, "");
            ASSERT_NE(manager, nullptr);
            manager->restoreSettings();
            std::string line = "restored " + std::to_string(step);
            for (int id : kStepWidgets) {
                line += " " + std::to_string(fader(id)->Value());
            }
            std::printf("%s\n", line.c_str());
        }
        std::fflush(stdout);
        return;
    }

    const std::filesystem::path saved = folder.path() / "steps";
    for (int step = 0; step <= kVolumeSteps; ++step) {
        const std::array<int, 4> steps = stepsOf(step);
        for (std::size_t i = 0; i < kStepWidgets.size(); ++i) {
            fader(kStepWidgets[i])->DoIt(steps[i]);
        }
        auto manager =
            VELTRANO::CoreStandin::makeSettingsManager((saved / std::to_string(step)).string(), &engine, "");
        ASSERT_NE(manager, nullptr);
        manager->save();
    }

    const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
    const std::string filter = std::string("--gtest_filter=") +
                               ::testing::UnitTest::GetInstance()->current_test_info()->test_suite_name() +
                               "." + ::testing::UnitTest::GetInstance()->current_test_info()->name();
    VELTRANO::TestBridge::ChildProcess child;
    ASSERT_TRUE(child.start({self, filter}, {std::string(kSavedStepsVariable) + "=" + saved.string()}));
    std::map<int, std::array<int, 4>> restored;
    std::string line;
    while (child.readLine(&line, std::chrono::seconds(240))) {
        std::istringstream fields(line);
        std::string word;
        int step = -1;
        std::array<int, 4> values{};
        if (fields >> word >> step >> values[0] >> values[1] >> values[2] >> values[3] &&
            word == "restored") {
            restored[step] = values;
        }
    }
    int exit_code = -1;
    ASSERT_TRUE(child.wait(std::chrono::seconds(60), &exit_code));
    EXPECT_EQ(exit_code, 0) << "the child's own checks failed";
    ASSERT_EQ(restored.size(), static_cast<std::size_t>(kVolumeSteps + 1));
    for (const auto& [step, values] : restored) {
        EXPECT_EQ(values, stepsOf(step)) << "folder " << step;
    }
}
