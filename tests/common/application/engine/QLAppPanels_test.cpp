// The engine's own panels through `Target`: the main panel's widgets and ranges, the twelve member
// consoles bound by the studio manager stand-in, and the console handlers' clamping and announcements.

#include <QLAppEngine.h>
#include <QLMainWidgets.h>
#include <QLPanelMember.h>
#include <QLWgtUndef.h>
#include <StandinStudioManager.h>
#include <Studio.h>

#include <ManualMainQueue.h>

#include <gtest/gtest.h>

#include <atomic>
#include <ostream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

using VELTRANO::CoreStandin::StandinStudioManager;

namespace {

struct Announcement {
    int widget_id;
    int panel_id;
    std::string entity_id;
    int value;
    bool operator==(const Announcement&) const = default;
    // GoogleTest finds this function by the argument's type and uses it to print lists that differ
    // in a readable form.
    friend void PrintTo(const Announcement& a, std::ostream* out) {
        *out << "{" << a.widget_id << ", " << a.panel_id << ", \"" << a.entity_id << "\", " << a.value << "}";
    }
};

class PanelsTest : public ::testing::Test {
protected:
    // s_current is set before the observer is attached, because record reads it on every call.
    void SetUp() override {
        s_current = this;
        m_previous_queue = VELTRANO::MainQueue::install(m_queue);
        m_engine.Attach(m_owner, &record);
    }
    // Detaching first keeps later work from reaching record. The studio manager lets go of the
    // studio while the engine still exists, and what is left in the queue runs before the previous
    // queue comes back.
    void TearDown() override {
        m_engine.Detach(m_owner);
        m_studio_manager.setStudio(nullptr);
        m_queue->runPending();
        VELTRANO::MainQueue::install(m_previous_queue);
        s_current = nullptr;
    }

    // Static, so that it can be passed as a plain function; it finds the fixture through
    // s_current. It reads the value during the call, so a list shows each step and not just the
    // final state.
    static void record(void* /*owner*/, int widget_id, int panel_id) {
        QLWidgetBinder* widget = s_current->m_engine.Target(widget_id, panel_id, "");
        s_current->m_announced.push_back({widget_id, panel_id, widget->EntityId(), widget->Value()});
    }

    /** Enters a room as its owner and places `client_id` on member console `index`, shown as after an
     *  addition: display and control groups active, the buffer range 10 to 100. */
    QLPanelMember& placeMember(const std::string& client_id, std::int64_t index) {
        m_studio_manager.enterRoom(VELTRANO::RoomProperty{.id = "room-1"}, true, "me");
        m_studio_manager.setMemberIndex(client_id, index, false);
        QLPanelMember* console = m_engine.getStudio().getPanelMember(client_id);
        EXPECT_NE(console, nullptr);
        // Set by hand, because no session event has added the member here; a control in an
        // inactive group would not act.
        console->cell_a = QL_VIEW_STATE_SHOW;
        console->cell_b = QL_VIEW_STATE_SHOW;
        console->buffer_min = 10;
        console->buffer_max = 100;
        // Entering the room and binding the member may announce widgets; a test should see only
        // what it causes itself.
        m_announced.clear();
        return *console;
    }

public:
    static inline PanelsTest* s_current = nullptr;
    std::shared_ptr<VELTRANO::ManualMainQueue> m_queue = std::make_shared<VELTRANO::ManualMainQueue>();
    std::shared_ptr<VELTRANO::MainQueue> m_previous_queue;
    QLApp_ m_engine;
    // Declared after the engine and so destroyed before it, since it holds a pointer to the
    // engine's studio.
    StandinStudioManager m_studio_manager{&m_engine.getStudio()};
    std::shared_ptr<int> m_owner = std::make_shared<int>(0);
    std::vector<Announcement> m_announced;
};

TEST_F(PanelsTest, MainPanelWidgetsAndTheirRanges) {
    struct RangeCase {
        int widget_id;
        int min;
        int max;
        int initial;
        int default_value;
    };
    // Widget 32 has no entries to choose from yet, so its range is empty: the largest value, -1,
    // lies below the smallest, 0.
    const std::vector<RangeCase> cases = {
        {6, 0, 216, 127, 127},  {9, 0, 216, 127, 127}, {20, 0, 216, 127, 127},  {55, 0, 216, 127, 127},
        {65, 0, 216, 127, 127}, {67, 0, 127, 0, 0},    {63, 30, 300, 120, 120}, {61, 0, 1, 0, 0},
        {69, 0, 1, 0, 0},       {17, 0, 1, 0, 0},      {32, 0, -1, 0, 0},       {4, 0, 32767, 0, 0},
        {19, 0, 32767, 0, 0},
    };
    for (const RangeCase& c : cases) {
        SCOPED_TRACE(c.widget_id);
        QLWidgetBinder* widget = m_engine.Target(c.widget_id, 0, "");
        ASSERT_NE(widget, QLAppWidgetUndefined());
        // A value that no case expects, so a GetRange that left one of the two unset would be
        // noticed.
        int min = -100;
        int max = -100;
        widget->GetRange(min, max);
        EXPECT_EQ(min, c.min);
        EXPECT_EQ(max, c.max);
        EXPECT_EQ(widget->Value(), c.initial);
        EXPECT_EQ(widget->DefaultRangeValue(), c.default_value);
    }
    // Every id must lead to a widget that carries the same id, panel and engine; a mix-up in the
    // widget table would show here.
    for (int id = 1; id <= QLMainWidgets::kWidgetCount; ++id) {
        QLWidget* widget = dynamic_cast<QLWidget*>(m_engine.Target(id, 0, ""));
        ASSERT_NE(widget, nullptr);
        EXPECT_EQ(widget->widget_id, id);
        EXPECT_EQ(widget->panel_id, 0);
        EXPECT_EQ(widget->app, &m_engine);
    }
    // Ids outside the table give the shared undefined widget and not null, so callers can use the
    // result without a check.
    EXPECT_EQ(m_engine.Target(77, 0, ""), QLAppWidgetUndefined());
    EXPECT_EQ(m_engine.Target(0, 0, ""), QLAppWidgetUndefined());
    // Initial view states of some groups.
    EXPECT_EQ(m_engine.Target(24, 0, "")->ViewState(), QL_VIEW_STATE_NOOP);
    EXPECT_EQ(m_engine.Target(27, 0, "")->ViewState(), QL_VIEW_STATE_HIDE);
    EXPECT_EQ(m_engine.Target(56, 0, "")->ViewState(), QL_VIEW_STATE_HIDE);
    EXPECT_EQ(m_engine.Target(75, 0, "")->ViewState(), QL_VIEW_STATE_SHOW);
}

TEST_F(PanelsTest, ConsolesArePanelsTwoToThirteen) {
    for (int panel = 2; panel <= 13; ++panel) {
        SCOPED_TRACE(panel);
        QLWidget* volume = dynamic_cast<QLWidget*>(m_engine.Target(6, panel, ""));
        ASSERT_NE(volume, nullptr);
        EXPECT_NE(volume, QLAppWidgetUndefined());
        EXPECT_EQ(volume->panel_id, panel);
        EXPECT_EQ(volume->app, &m_engine);
        EXPECT_EQ(volume->ViewState(), QL_VIEW_STATE_HIDE);  // never bound: hidden
        // Id 27 exists on the main panel but not on a console: the two kinds of panel have
        // separate tables.
        EXPECT_EQ(m_engine.Target(27, panel, ""), QLAppWidgetUndefined());
    }
    int min = 0;
    int max = 0;
    m_engine.Target(6, 3, "")->GetRange(min, max);
    EXPECT_EQ(max, 216);
    m_engine.Target(7, 3, "")->GetRange(min, max);
    EXPECT_EQ(max, 254);
}

TEST_F(PanelsTest, StudioManagerBindsMembersThroughTheRack) {
    EXPECT_FALSE(m_studio_manager.getProperty());
    m_studio_manager.enterRoom(VELTRANO::RoomProperty{.id = "room-1"}, true, "me");
    ASSERT_TRUE(m_studio_manager.getProperty());
    EXPECT_EQ(m_studio_manager.getProperty()->id, "room-1");
    EXPECT_TRUE(m_studio_manager.isOwner());
    // Entering a room binds one's own client to index 0 without a call to setMemberIndex.
    EXPECT_EQ(m_studio_manager.getMemberIndex("me"), 0);
    EXPECT_EQ(m_engine.getStudio().getPanelMember(std::string("me")), m_engine.getStudio().getPanelMember(0));

    m_studio_manager.setMemberIndex("peer", 4, true);
    EXPECT_EQ(m_studio_manager.getMemberIndex("peer"), 4);
    EXPECT_FALSE(m_studio_manager.getMemberIndex("stranger"));
    QLPanelMember* console = m_engine.getStudio().getPanelMember(std::string("peer"));
    ASSERT_NE(console, nullptr);
    // Member index 4 is panel 6, since the consoles start at panel 2.
    EXPECT_EQ(console->panelId(), 6);
    EXPECT_EQ(console->member_id, rtp_ses::MemberID("peer"));
    // Binding gives the client id to all widgets of the console, which is how an announcement can
    // be traced to a member.
    for (int id = 1; id <= QLPanelMember::kWidgetCount; ++id) {
        EXPECT_EQ(m_engine.Target(id, 6, "")->EntityId(), "peer") << id;
    }
    EXPECT_EQ(console->volume.value, 127);

    // A member index outside 1 to 10 binds nothing.
    m_studio_manager.setMemberIndex("bad", 11, false);
    EXPECT_FALSE(m_studio_manager.getMemberIndex("bad"));

    m_studio_manager.setMemberState("peer", VELTRANO::MemberState::added);
    EXPECT_EQ(m_engine.getStudio().getRack()->getConsole("peer")->getMemberState(),
              VELTRANO::MemberState::added);
    const auto calls = m_studio_manager.calls();
    // The peer's index, the refused index of "bad" and the state: a refused call is recorded too,
    // while the binding made by entering the room is not.
    ASSERT_EQ(calls.size(), 3U);
    EXPECT_EQ(calls[0].name, "setMemberIndex");
    EXPECT_TRUE(calls[0].flag);
    EXPECT_EQ(calls[2].state, VELTRANO::MemberState::added);

    m_studio_manager.leaveRoom();
    EXPECT_FALSE(m_studio_manager.getProperty());
    EXPECT_FALSE(m_studio_manager.getMemberIndex("peer"));
    EXPECT_FALSE(m_studio_manager.getMemberIndex("me"));
}

TEST_F(PanelsTest, RoomPropertyIsSafeToReadFromAnotherThread) {
    std::atomic<bool> done{false};
    std::atomic<int> reads{0};
    // Reads without pause while the main thread enters and leaves rooms. Either there is no
    // property or the id is whole; a string caught halfway through a change could miss its "room-"
    // start.
    std::thread reader([&] {
        while (!done.load()) {
            if (const auto property = m_studio_manager.getProperty()) {
                EXPECT_EQ(property->id.substr(0, 5), "room-");
            }
            reads.fetch_add(1);
        }
    });
    for (int i = 0; i < 2000; ++i) {
        // The long id does not fit the space that common libraries keep inside a string object, so
        // its text lies on the heap and is allocated anew each round. A reader that shared it
        // instead of holding a copy would touch freed memory.
        m_studio_manager.enterRoom(
            VELTRANO::RoomProperty{.id = "room-with-a-long-identifier-" + std::to_string(i)}, false, "me");
        m_studio_manager.leaveRoom();
    }
    // The reader ends only on this flag, and it has to be joined before the fixture it reads from
    // is taken down.
    done = true;
    reader.join();
    EXPECT_GT(reads.load(), 0);
}

TEST_F(PanelsTest, ConsoleFadersClampAndAnnounceWithTheMembersEntity) {
    QLPanelMember& console = placeMember("peer", 1);
    QLWidgetBinder* pan = m_engine.Target(7, 3, "");
    pan->DoIt(300);
    EXPECT_EQ(pan->Value(), 254);
    pan->DoIt(-3);
    EXPECT_EQ(pan->Value(), 0);
    EXPECT_EQ(m_announced, (std::vector<Announcement>{{7, 3, "peer", 254}, {7, 3, "peer", 0}}));

    // The buffer compares as unsigned: -1 is the largest size and comes down to the maximum.
    struct BufferCase {
        int requested;
        int stored;
    };
    // The limits are the 10 and 100 that placeMember set on this console, not fixed ones: 5 rises
    // to 10 and 101 falls to 100.
    for (const BufferCase& c :
         std::vector<BufferCase>{{-1, 100}, {5, 10}, {50, 50}, {100, 100}, {101, 100}}) {
        m_engine.Target(17, 3, "")->DoIt(c.requested);
        EXPECT_EQ(console.buffer.value, c.stored) << c.requested;
    }
    int min = 0;
    int max = 0;
    // The range reported to the user interface comes from the same two console fields that limit
    // the value.
    console.buffer.GetRange(min, max);
    EXPECT_EQ(min, 10);
    EXPECT_EQ(max, 100);
}

TEST_F(PanelsTest, MuteTogglesAndKeepsTheVolume) {
    QLPanelMember& console = placeMember("peer", 2);
    // A value other than the initial 127, so that a volume reset by muting would be noticed.
    console.volume.value = 90;
    m_engine.Target(24, 4, "")->DoIt();
    EXPECT_TRUE(console.mute.on_state);
    EXPECT_EQ(console.volume.value, 90);
    m_engine.Target(24, 4, "")->DoIt();
    EXPECT_FALSE(console.mute.on_state);
    EXPECT_EQ(console.volume.value, 90);
    ASSERT_FALSE(m_announced.empty());
    // The button's value is its on state, so switching the mute on is announced as 1.
    EXPECT_EQ(m_announced.front(), (Announcement{24, 4, "peer", 1}));
}

TEST_F(PanelsTest, RefusedQualityChangeShowsTheOldSelectionAgain) {
    QLPanelMember& console = placeMember("peer", 1);
    // Four entries make index 2 a valid choice, so the refusal comes from the session engine and
    // not from the list's range.
    console.quality_list.entries = {"", "", "", ""};
    console.quality_list.selected_index = 0;
    console.rate_list.entries = {"", "", ""};
    console.rate_list.selected_index = 0;
    // Outside a session the session engine knows no member format, so the change is refused.
    m_engine.Target(10, 3, "")->DoIt(2);
    EXPECT_EQ(console.quality_list.selected_index, 0);
    EXPECT_EQ(console.rate_list.selected_index, 0);
    // The old index is announced although it did not change: a list that already shows the new
    // choice has to be set back.
    EXPECT_EQ(m_announced, (std::vector<Announcement>{{10, 3, "peer", 0}}));

    m_announced.clear();
    m_engine.Target(19, 3, "")->DoIt(1);
    EXPECT_EQ(console.rate_list.selected_index, 0);
    EXPECT_EQ(m_announced, (std::vector<Announcement>{{19, 3, "peer", 0}}));
}

TEST_F(PanelsTest, UnboundConsoleHandlersStopWhereTheyNeedTheMember) {
    // A console whose widgets carry no member's client id: the pan is still stored and announced, the
    // buffer is not touched.
    QLPanelMember* console = m_engine.getStudio().getPanelMember(5);
    // Opened by hand, so that what holds back the buffer is the missing member and not an inactive
    // group.
    console->cell_b = QL_VIEW_STATE_SHOW;
    m_engine.Target(7, 7, "")->DoIt(200);
    EXPECT_EQ(console->panpot.value, 200);
    m_engine.Target(17, 7, "")->DoIt(40);
    EXPECT_EQ(console->buffer.value, 0);
    // One entry, with an empty entity id: the pan on panel 7. The buffer change stopped before it
    // stored or announced anything.
    EXPECT_EQ(m_announced, (std::vector<Announcement>{{7, 7, "", 200}}));
}

TEST_F(PanelsTest, MainLevelsClampToTheirRanges) {
    struct LevelCase {
        int widget_id;
        int requested;
        int stored;
    };
    // Widget 67 ends at 127, the others at 216. It is first driven up to 127, so the fall to 0 for
    // -1 is a real change from the value before.
    const std::vector<LevelCase> cases = {
        {6, 300, 216}, {6, -5, 0}, {20, 500, 216}, {9, 217, 216}, {67, 300, 127}, {67, -1, 0}, {67, 64, 64},
    };
    for (const LevelCase& c : cases) {
        QLWidgetBinder* fader = m_engine.Target(c.widget_id, 0, "");
        fader->DoIt(c.requested);
        EXPECT_EQ(fader->Value(), c.stored) << c.widget_id << " <- " << c.requested;
        ASSERT_FALSE(m_announced.empty());
        // The list grows over all cases, so only its last entry belongs to this one.
        EXPECT_EQ(m_announced.back(), (Announcement{c.widget_id, 0, "", c.stored}));
    }
}

TEST_F(PanelsTest, PlayerSourceOtherThanZeroOrOneChangesNothing) {
    m_engine.Target(69, 0, "")->DoIt(2);
    EXPECT_EQ(m_engine.Target(69, 0, "")->Value(), 0);
    m_engine.Target(69, 0, "")->DoIt(0);  // the current value: nothing either
    // Covers both calls: neither the refused 2 nor the repeated 0 may announce anything.
    EXPECT_TRUE(m_announced.empty());
}

TEST_F(PanelsTest, RecordingFileNameKeepsItsBlanksUnlessItIsBlank) {
    QLMainWidgets& main = m_engine.mainWidgets();
    QLWidgetBinder* name = m_engine.Target(60, 0, "");
    name->DoIt(std::string("   "));
    EXPECT_EQ(main.recording_file_name.text, "");
    EXPECT_TRUE(m_announced.empty());  // unchanged: the empty name already

    main.recording_cell = QL_VIEW_STATE_SHOW;
    // Sets open mode 1 first, so that the return to 0 caused by the new name can be seen. The
    // group must be active for this to take effect.
    m_engine.Target(61, 0, "")->DoIt(1);
    EXPECT_EQ(main.recording_open_mode.value, 1);
    name->DoIt(std::string(" take 1 "));
    EXPECT_EQ(main.recording_file_name.text, " take 1 ");
    EXPECT_EQ(main.recording_open_mode.value, 0);  // a new name starts with open mode 0
    // Outside a session the recording group stays inert, which changed the cell: 61 is announced too.
    EXPECT_EQ(main.recording_cell, QL_VIEW_STATE_NOOP);
    // All three come from the new name; setting the open mode before it announced nothing. Widget
    // 61 already reads 0 here, so the mode was reset before its announcement.
    EXPECT_EQ(m_announced, (std::vector<Announcement>{{60, 0, "", 0}, {59, 0, "", 0}, {61, 0, "", 0}}));

    // Open modes other than 0 and 1 are not taken.
    main.recording_cell = QL_VIEW_STATE_SHOW;
    m_engine.Target(61, 0, "")->DoIt(2);
    EXPECT_EQ(main.recording_open_mode.value, 0);
}

TEST_F(PanelsTest, PlaybackIsRefusedWhileAMemberRecords) {
    QLPanelMember& console = placeMember("recorder", 3);
    // One recording member on any console is enough to refuse playback. It is checked before the
    // player is asked, so message 37 appears and not the player's own 17.
    console.recording.value = 1;
    QLMainWidgets& main = m_engine.mainWidgets();
    main.transport_cell = QL_VIEW_STATE_SHOW;
    m_engine.Target(12, 0, "")->DoIt();
    EXPECT_FALSE(main.audio_file_play.on_state);
    EXPECT_EQ(m_engine.messageId(), 37);

    // Once nobody records, the refusal is the player's own (no file is open).
    console.recording.value = 0;
    m_engine.Target(12, 0, "")->DoIt();
    EXPECT_FALSE(main.audio_file_play.on_state);
    EXPECT_EQ(m_engine.messageId(), 17);
}

TEST_F(PanelsTest, ChatLogAndCheckBoxes) {
    QLMainWidgets& main = m_engine.mainWidgets();
    main.chat_log.entries = {"a", "b"};
    // Each chat entry has a value at the same position, so both lists have to be emptied together,
    // and the selection goes to -1 because no entry is left to point at.
    main.chat_log.entry_values = {1, 2};
    main.chat_log.selected_index = 1;
    m_engine.Target(68, 0, "")->DoIt();
    EXPECT_TRUE(main.chat_log.entries.empty());
    EXPECT_TRUE(main.chat_log.entry_values.empty());
    EXPECT_EQ(main.chat_log.selected_index, -1);
    m_engine.Target(68, 0, "")->DoIt();  // already empty: not announced again
    // Button 68 announces the chat log, widget 42, and not itself.
    EXPECT_EQ(m_announced, (std::vector<Announcement>{{42, 0, "", -1}}));

    m_announced.clear();
    m_engine.Target(23, 0, "")->DoIt();
    EXPECT_TRUE(main.room_publish.on_state);
    m_engine.Target(47, 0, "")->DoIt();
    EXPECT_EQ(main.midi_device_cell, QL_VIEW_STATE_SHOW);
    m_engine.Target(47, 0, "")->DoIt();
    // Switching the box off makes the MIDI device group inert but does not hide it.
    EXPECT_EQ(main.midi_device_cell, QL_VIEW_STATE_NOOP);
    EXPECT_EQ(m_announced.front(), (Announcement{23, 0, "", 1}));
}

}  // namespace
