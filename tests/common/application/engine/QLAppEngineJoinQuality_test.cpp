// The engine's join and leave, its join buttons and out-of-room view states, its quality lists and
// parameters, the fader setter and the alert switch, on an engine with the core's stand-in services.
// The session engine is not started here: every call into it is refused, which is what a refused join
// and a failed read look like.

#include <QLAppEngine.h>
#include <QLMainWidgets.h>
#include <QLPanelMember.h>
#include <QLRoomStaySendState.h>
#include <QLSoundQuality.h>

#include <StandinCoreContext.h>
#include <EngineSettings.h>
#include <TempFolder.h>
#include <StandinStudioManager.h>
#include <StandinUriDataSource.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace {

using VELTRANO::CoreStandin::StandinCoreContext;
using VELTRANO::CoreStandin::StandinStudioManager;
using VELTRANO::CoreStandin::StandinUriDataSource;

// The defaulted comparison is needed by std::find in the leave test and by the tests that compare
// the whole record with an expected list.
struct Announcement {
    int widget_id;
    int panel_id;
    bool operator==(const Announcement&) const = default;
};

// Tests that need no core services use the bare engine; the others call connectCore first. The
// engine's announcements collect in m_announced from SetUp on, so a test that wants only those of
// one call clears the list just before it.
class EngineJoinTest : public testing::Test {
protected:
    void SetUp() override {
        // Must come before Attach: record reaches the fixture through this pointer and doesn't
        // check it for null.
        s_current = this;
        m_engine.Attach(m_observer, &EngineJoinTest::record);
    }
    void TearDown() override {
        // The manager was built on the address of the engine's studio, so it is unhooked while
        // that studio still exists. The pointer is null in tests that never called connectCore.
        if (m_studio_manager) {
            m_studio_manager->setStudio(nullptr);
        }
        s_current = nullptr;
    }

    /** Gives the engine the core's stand-ins: preferences from `preferences_json`, a room when asked. */
    void connectCore(const std::string& preferences_json = "{}", bool with_room = true) {
        std::string error;
        auto settings = VELTRANO::CoreStandin::makeSettingsManager(m_settings_folder.path().string(),
                                                                   &m_engine, preferences_json, &error);
        // ASSERT returns only from this helper, not from the calling test. The failure is recorded
        // with the reason in `error`, and the test goes on without a core.
        ASSERT_TRUE(settings) << error;
        VELTRANO::CoreStandin::StandinCoreContext::Parts parts;
        parts.uri_data_source = m_uri;
        parts.settings_manager = settings;
        // Kept in a member as well as in the parts, because TearDown has to reach it. A second
        // call within one test replaces both the manager and the core.
        m_studio_manager = std::make_shared<StandinStudioManager>(&m_engine.getStudio());
        if (with_room) {
            VELTRANO::RoomProperty room;
            room.id = "room-7";
            m_studio_manager->enterRoom(room, true, "own-client");
        }
        // One object serves as data source and delegate, so what is changed through one is seen
        // through the other.
        parts.studio_data_source = m_studio_manager;
        parts.studio_delegate = m_studio_manager;
        m_core = std::make_shared<StandinCoreContext>(std::move(parts));
        // The three nulls are the log context, the room data source and the room delegate: these
        // tests run without a usage log and without a room client.
        m_engine.SetCoreContext(m_core, nullptr, nullptr, nullptr);
    }

    // Static, so it has no fixture of its own and ignores the owner; s_current leads it to the
    // running test. Only one fixture can listen at a time.
    static void record(void* /*owner*/, int widget_id, int panel_id) {
        s_current->m_announced.push_back({widget_id, panel_id});
    }

    // Finds a match anywhere in the record, whatever its order or number. Tests in which order or
    // repetition counts compare m_announced itself.
    bool announced(int widget_id, int panel_id = 0) const {
        for (const auto& a : m_announced) {
            if (a.widget_id == widget_id && a.panel_id == panel_id) {
                return true;
            }
        }
        return false;
    }

    static inline EngineJoinTest* s_current = nullptr;
    veltrano_test::TempFolder m_settings_folder;
    // Declared before m_main, which binds to this engine's widgets while the fixture is being
    // constructed.
    QLApp_ m_engine;
    QLMainWidgets& m_main = m_engine.mainWidgets();
    // The number is never read; the object only serves as the owner that Attach takes.
    std::shared_ptr<int> m_observer = std::make_shared<int>(0);
    std::shared_ptr<StandinUriDataSource> m_uri = std::make_shared<StandinUriDataSource>();
    std::shared_ptr<StandinStudioManager> m_studio_manager;
    std::shared_ptr<StandinCoreContext> m_core;
    std::vector<Announcement> m_announced;
};

// The main panel's cells that a join changes, in one comparable record.
struct JoinCells {
    // All six fields have one type and joinCells fills them by position, so a swapped pair would
    // compile. Keep both lists in the same order.
    QL_VIEW_STATE nickname, room_entry, join, in_session, remaining_time, time_limited;
    bool operator==(const JoinCells&) const = default;
};

// Returns copies, so a record taken before a call keeps the old states while the call changes the
// panel.
JoinCells joinCells(const QLMainWidgets& main) {
    return {main.nickname_cell,   main.room_entry_cell,     main.join_cell,
            main.in_session_cell, main.remaining_time_cell, main.time_limited_cell};
}

TEST_F(EngineJoinTest, RefusedJoinsShowMessage7AndChangeNothing) {
    struct Case {
        const char* what;
        bool core;
        bool room;
    };
    // The order matters because all cases share one engine and a connected core is not taken away
    // again: first nothing, then a core without a room, then a core with one. Each case gets past
    // the reason that stopped the one before.
    for (const Case& c : {Case{"no core services", false, false}, Case{"no room in the studio", true, false},
                          Case{"refused by the session engine", true, true}}) {
        SCOPED_TRACE(c.what);
        if (c.core) {
            connectCore("{}", c.room);
        }
        m_engine.initialize_view_state();
        const JoinCells before = joinCells(m_main);
        // Drops what connecting and initialising announced, so the check that -1 (the whole panel)
        // is absent covers the join alone.
        m_announced.clear();
        EXPECT_FALSE(m_engine.join(0, "room-7", "secret"));
        EXPECT_EQ(m_engine.messageId(), 7);
        // Widget 38 is the message line.
        EXPECT_TRUE(announced(38));
        EXPECT_FALSE(announced(-1));
        EXPECT_EQ(m_engine.sessionState(), 0);
        EXPECT_EQ(m_engine.joinId(), 0U);
        EXPECT_EQ(joinCells(m_main), before);
    }
}

TEST_F(EngineJoinTest, JoinModesOutsideTheJoinButtonsAreRefused) {
    connectCore();
    // One value below mode 0, the owner's join, and two above the modes that have a button.
    for (int mode : {-1, 3, 4}) {
        EXPECT_FALSE(m_engine.join(mode, "room-7", "")) << mode;
        EXPECT_EQ(m_engine.messageId(), 7);
    }
}

TEST_F(EngineJoinTest, JoinButtonsCellFollowsUserIdNicknameAndSession) {
    // Neither the user id nor the nickname is enough alone; only the row with both expects SHOW.
    struct Case {
        const char* user_id;
        const char* nickname;
        QL_VIEW_STATE expected;
    };
    const std::vector<Case> cases = {
        {"", "", QL_VIEW_STATE_NOOP},
        {"", "Ann", QL_VIEW_STATE_NOOP},  // signed out: shown, inert
        {"user-1", "", QL_VIEW_STATE_NOOP},
        {"user-1", "Ann", QL_VIEW_STATE_SHOW},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.user_id) + "/" + c.nickname);
        m_main.service_user_id.text = c.user_id;
        m_main.room_nick.text = c.nickname;
        // Starts from a state other than the expected one, so the first update has something to
        // change. With NOOP expected the cell starts at SHOW, and the call must write NOOP and
        // return true; the second call finds NOOP already there and returns false.
        m_main.join_cell = c.expected == QL_VIEW_STATE_SHOW ? QL_VIEW_STATE_NOOP : QL_VIEW_STATE_SHOW;
        m_engine.display_message(23);
        EXPECT_TRUE(m_engine.update_join_buttons_view_state());
        EXPECT_EQ(m_main.join_cell, c.expected);
        EXPECT_EQ(m_engine.messageId(), 0);  // a change clears the message line
        m_engine.display_message(23);
        EXPECT_FALSE(m_engine.update_join_buttons_view_state());
        EXPECT_EQ(m_engine.messageId(), 23);  // no change: the message stays
    }
}

TEST_F(EngineJoinTest, LeaveResetsTheSessionStateAndTheMainPanel) {
    connectCore();
    // With a user id and a nickname the join cell must end at SHOW, which is why it is set to HIDE
    // below.
    m_main.service_user_id.text = "user-1";
    m_main.room_nick.text = "Ann";
    // Two buttons are on, so clearing only the first one found would leave a checked button
    // behind.
    m_main.join_member.on_state = true;
    m_main.join_time_limited.on_state = true;
    m_main.remaining_time.value = 17;
    m_main.session_text.text = "text";
    m_main.session_text2.text = "text";
    m_main.room_tag.value = 3;
    // Pointers, so that the loop writes the panel's own cells. The check after the leave goes
    // through the same eight cells by value; a cell added here belongs there too.
    for (QL_VIEW_STATE* cell : {&m_main.in_session_cell, &m_main.indicator29_cell, &m_main.widget31_cell,
                                &m_main.time_limited_cell, &m_main.connect_cell, &m_main.cancel_cell,
                                &m_main.connection_status_cell, &m_main.remaining_time_cell}) {
        *cell = QL_VIEW_STATE_SHOW;
    }
    m_main.room_entry_cell = QL_VIEW_STATE_NOOP;
    m_main.recording_cell = QL_VIEW_STATE_SHOW;
    m_main.join_cell = QL_VIEW_STATE_HIDE;
    m_engine.roomStayState().activate(0);

    m_engine.leave();

    EXPECT_EQ(m_engine.sessionState(), 0);
    EXPECT_EQ(m_engine.joinId(), 0U);
    // 1 because a user id is set; the second leave below, without one, gives 0.
    EXPECT_EQ(m_main.login_state.value, 1);
    EXPECT_EQ(m_main.remaining_time.value, 0);
    EXPECT_EQ(m_engine.checked_join_button(), nullptr);
    EXPECT_EQ(m_main.join_cell, QL_VIEW_STATE_SHOW);
    EXPECT_EQ(m_main.room_entry_cell, QL_VIEW_STATE_SHOW);
    EXPECT_EQ(m_main.recording_cell, QL_VIEW_STATE_NOOP);
    for (QL_VIEW_STATE cell : {m_main.in_session_cell, m_main.indicator29_cell, m_main.widget31_cell,
                               m_main.time_limited_cell, m_main.connect_cell, m_main.cancel_cell,
                               m_main.connection_status_cell, m_main.remaining_time_cell}) {
        EXPECT_EQ(cell, QL_VIEW_STATE_HIDE);
    }
    EXPECT_TRUE(m_main.session_text.text.empty());
    EXPECT_TRUE(m_main.session_text2.text.empty());
    EXPECT_EQ(m_main.room_tag.value, 0);
    EXPECT_FALSE(m_engine.roomStayState().active());
    // Widget 56 first, then the whole panel; the join buttons themselves are not announced.
    ASSERT_GE(m_announced.size(), 2U);
    const auto login = std::find(m_announced.begin(), m_announced.end(), Announcement{56, 0});
    const auto panel = std::find(m_announced.begin(), m_announced.end(), Announcement{-1, 0});
    // If widget 56 was never announced, `login` is the end and this fails. A missing panel
    // announcement would pass here, so the next line checks for it.
    EXPECT_LT(login, panel);
    EXPECT_NE(panel, m_announced.end());
    EXPECT_FALSE(announced(25));

    // Only the user id goes; the nickname stays "Ann". The inert join cell therefore comes from
    // being signed out.
    m_main.service_user_id.text.clear();
    m_engine.leave();
    EXPECT_EQ(m_main.login_state.value, 0);
    EXPECT_EQ(m_main.join_cell, QL_VIEW_STATE_NOOP);
}

TEST_F(EngineJoinTest, CheckedJoinButtonIsTheFirstOn) {
    EXPECT_EQ(m_engine.checked_join_button(), nullptr);
    m_main.join_time_limited.on_state = true;
    EXPECT_EQ(m_engine.checked_join_button(), &m_main.join_time_limited);
    // Switched on after the time-limited button yet returned in its place: the buttons' fixed
    // order decides, not the order of pressing.
    m_main.join_member.on_state = true;
    EXPECT_EQ(m_engine.checked_join_button(), &m_main.join_member);
    m_engine.initialize_join_buttons_toggle_check();
    EXPECT_EQ(m_engine.checked_join_button(), nullptr);
}

TEST_F(EngineJoinTest, QualityListsCarryTheirTextIds) {
    m_engine.initialize_audio_format_list(&m_main.quality_types, &m_main.sample_rates, &m_main.codecs,
                                          &m_main.channel_counts);
    const std::vector<std::pair<QLWgtList*, std::vector<std::int32_t>>> lists = {
        {&m_main.quality_types, {2, 3, 4, 5}},
        {&m_main.sample_rates, {6, 7, 8}},
        {&m_main.codecs, {9, 11, 12, 13}},
        {&m_main.channel_counts, {14, 15}},
    };
    for (const auto& [list, ids] : lists) {
        EXPECT_EQ(list->IntList(), ids);
        EXPECT_EQ(list->List(), std::vector<std::string>(ids.size()));
        EXPECT_EQ(list->Value(), 0);
    }
    // The returned codec can differ from the one asked for: G711_ULAW selects row 3, the last of
    // the four, and the call returns ULAW_ICF.
    EXPECT_EQ(m_engine.select_codec_list(&m_main.codecs, RTP_SES_CODEC_G711_ULAW), RTP_SES_CODEC_ULAW_ICF);
    EXPECT_EQ(m_main.codecs.Value(), 3);
    // 7 is the text id of row 1, so this also shows that the argument is not matched against text
    // ids.
    m_engine.select_rate_list(&m_main.sample_rates, 7);  // no such row: unchanged
    EXPECT_EQ(m_main.sample_rates.Value(), 0);
    m_engine.select_chan_list(&m_main.channel_counts, 2);
    EXPECT_EQ(m_main.channel_counts.Value(), 1);
}

TEST_F(EngineJoinTest, CustomQualityComesFromThePreferences) {
    // 9 appears in none of the results below, so an output that still holds 9 was not written.
    int rate = 9;
    int codec = 9;
    int channels = 9;
    m_engine.sq_params_from_sq_type(3, rate, codec, channels);  // no preferences: outputs kept
    EXPECT_EQ(std::vector<int>({rate, codec, channels}), std::vector<int>({9, 9, 9}));

    // Type 3 passes these three values through as they are: 1, 2, 2.
    connectCore(R"({"soundQualitySamplerate": 1, "soundQualityCodec": 2, "soundQualityChannels": 2})");
    m_engine.sq_params_from_sq_type(3, rate, codec, channels);
    EXPECT_EQ(std::vector<int>({rate, codec, channels}), std::vector<int>({1, 2, 2}));
    // Type 2 ignores the preferences. Its 2, 4, 1 differs from the previous result in each
    // position, so outputs left over from type 3 would fail.
    m_engine.sq_params_from_sq_type(2, rate, codec, channels);
    EXPECT_EQ(std::vector<int>({rate, codec, channels}), std::vector<int>({2, 4, 1}));
    EXPECT_EQ(m_engine.sq_codec_from_sq_type(0), 3);
    // The two codec numberings differ: quality codec 1 is session codec 3.
    EXPECT_EQ(m_engine.rtp_ses_codec_from_sq_codec(1), 3);
    // The null driver sets no rate: the 44.1 kHz family.
    EXPECT_EQ(m_engine.selected_sample_rate(), 44100);
    // Rate code 2 is a quarter of the family's rate: 44100 / 4 = 11025.
    EXPECT_EQ(m_engine.freq_from_sq_rate(2), 11025);
}

TEST_F(EngineJoinTest, SetVolumeClampsAndAnnounces) {
    // The fader runs from 0 to 216, and the return value is the clamped one: 300 gives 216, -5
    // gives 0.
    EXPECT_EQ(m_engine.set_volume(&m_main.mic_volume, 300), 216);
    EXPECT_EQ(m_main.mic_volume.value, 216);
    EXPECT_EQ(m_engine.set_volume(&m_main.mic_volume, -5), 0);
    EXPECT_EQ(m_main.mic_volume.value, 0);
    // One announcement for each call, in order; a clamped value is announced like any other.
    EXPECT_EQ(m_announced, (std::vector<Announcement>{{6, 0}, {6, 0}}));
}

TEST_F(EngineJoinTest, AlertSwitchShowsTheVolume) {
    m_main.alert.on_state = true;
    m_engine.enable_alert();
    EXPECT_EQ(m_main.alert_cell, QL_VIEW_STATE_SHOW);
    m_main.alert.on_state = false;
    m_engine.enable_alert();
    EXPECT_EQ(m_main.alert_cell, QL_VIEW_STATE_NOOP);
    // Switching off announces the same two widgets in the same order as switching on.
    EXPECT_EQ(m_announced, (std::vector<Announcement>{{54, 0}, {55, 0}, {54, 0}, {55, 0}}));
}

TEST_F(EngineJoinTest, CyclesOutsideASessionOnlyReadTheMeters) {
    connectCore();
    // Neither zero nor a default, so a cycle that wrote a failed read's result would show.
    m_main.remaining_time.value = 5;
    m_engine.OnShortCycleTimer();
    m_engine.OnLongCycleTimer();
    // Every read failed (no session engine), so nothing was written or announced.
    EXPECT_TRUE(m_announced.empty());
    EXPECT_EQ(m_main.remaining_time.value, 5);
    // Not initialised: sleep and wake do nothing.
    m_engine.OnSuspend();
    m_engine.OnResume();
    EXPECT_TRUE(m_announced.empty());
}

}  // namespace
