// The studio's panels and the member-console panel's own structure: copies that read their own cells,
// lookups by index and by client id, the undefined widget outside 1 to 26.

#include <QLPanelMember.h>
#include <QLWgtUndef.h>
#include <Studio.h>

#include <gtest/gtest.h>

#include <string>

using namespace VELTRANO;

namespace {

TEST(QLPanelMember, WidgetTableGroupsTheWidgetsIntoThreeCells) {
    QLPanelMember panel;
    // Each cell gets a different state, so the state a widget reports gives away which cell it
    // reads. Widget 1 alone reads cell_c, the eight controls read cell_b and the remaining 17 read
    // cell_a.
    panel.cell_a = QL_VIEW_STATE_SHOW;
    panel.cell_b = QL_VIEW_STATE_NOOP;
    panel.cell_c = QL_VIEW_STATE_HIDE;
    for (int id = 1; id <= QLPanelMember::kWidgetCount; ++id) {
        SCOPED_TRACE(id);
        const bool control = id == 6 || id == 7 || id == 10 || id == 11 || (id >= 17 && id <= 20);
        const QL_VIEW_STATE expected = id == 1   ? QL_VIEW_STATE_HIDE
                                       : control ? QL_VIEW_STATE_NOOP
                                                 : QL_VIEW_STATE_SHOW;
        EXPECT_EQ(panel.Target(id)->ViewState(), expected);
        EXPECT_EQ(panel.widget(id)->widget_id, id);
    }
    // A number outside the table gives the shared undefined widget and not a null pointer, so a
    // caller can use the result without testing it first.
    EXPECT_EQ(panel.Target(0), QLAppWidgetUndefined());
    EXPECT_EQ(panel.Target(27), QLAppWidgetUndefined());
    EXPECT_EQ(panel.Target(-1), QLAppWidgetUndefined());
}

TEST(QLPanelMember, FadersAndRangesAsBuilt) {
    QLPanelMember panel;
    int min = -1;
    int max = -1;
    panel.volume.GetRange(min, max);
    EXPECT_EQ(min, 0);
    EXPECT_EQ(max, 216);
    EXPECT_EQ(panel.volume.Value(), 127);
    EXPECT_EQ(panel.volume.DefaultRangeValue(), 127);
    panel.panpot.GetRange(min, max);
    EXPECT_EQ(min, 0);
    EXPECT_EQ(max, 254);
    EXPECT_EQ(panel.panpot.Value(), 127);
    EXPECT_EQ(panel.panpot.DefaultRangeValue(), 127);
    panel.meter_left.GetRange(min, max);
    EXPECT_EQ(max, 32767);
    EXPECT_TRUE(panel.member_id.empty());
    EXPECT_EQ(panel.member_id.addressFamily(), NETC_AF_INET4);
    EXPECT_EQ(panel.buffer_min, 0U);
    EXPECT_EQ(panel.buffer_max, 0U);
}

TEST(QLPanelMember, NeverBoundPanelIsHiddenAndIgnoresActions) {
    QLPanelMember panel;
    for (int id = 1; id <= QLPanelMember::kWidgetCount; ++id) {
        EXPECT_EQ(panel.Target(id)->ViewState(), QL_VIEW_STATE_HIDE) << "widget " << id;
    }
    // The cells of a new panel are hidden, and a hidden fader ignores its action: both keep 127
    // instead of taking 50 and 10.
    panel.Target(QLPanelMember::kVolume)->DoIt(50);
    panel.Target(QLPanelMember::kPanpot)->DoIt(10);
    EXPECT_EQ(panel.volume.value, 127);
    EXPECT_EQ(panel.panpot.value, 127);
}

// A widget finds its state through a pointer to a cell of its panel. A plain member-by-member copy
// would still point into the source panel, so copying, assigning and moving all have to aim the
// pointers at the new panel's cells. The test changes one side after each copy and looks at the
// other.
TEST(QLPanelMember, CopiesReadTheirOwnCells) {
    QLPanelMember original;
    original.volume.value = 99;
    original.cell_b = QL_VIEW_STATE_SHOW;
    QLPanelMember copy(original);
    EXPECT_EQ(copy.volume.value, 99);
    EXPECT_EQ(copy.volume.ViewState(), QL_VIEW_STATE_SHOW);
    original.cell_b = QL_VIEW_STATE_HIDE;
    EXPECT_EQ(copy.volume.ViewState(), QL_VIEW_STATE_SHOW);
    copy.cell_b = QL_VIEW_STATE_NOOP;
    EXPECT_EQ(original.volume.ViewState(), QL_VIEW_STATE_HIDE);

    QLPanelMember assigned;
    assigned = copy;
    copy.cell_b = QL_VIEW_STATE_HIDE;
    EXPECT_EQ(assigned.volume.ViewState(), QL_VIEW_STATE_NOOP);

    QLPanelMember moved(std::move(assigned));
    EXPECT_EQ(moved.volume.ViewState(), QL_VIEW_STATE_NOOP);
    // Compares addresses as well: an equal state alone could also come from a pointer into the
    // panel that was moved from.
    EXPECT_EQ(&*moved.volume.view_state, &moved.cell_b);
}

// The engine's actions reach a panel only through the table it was built with, and the studio's copies
// keep them; a panel built without one keeps what its controls are given.
struct HandlerCalls {
    // Static, because the handlers below are lambdas without a capture and have no other way to
    // report. The -1 marks a volume that has not been set.
    static inline int volume = -1;
    static inline int ejects = 0;
    static inline int formats = 0;
};

TEST(QLPanelMember, ControlsActThroughTheHandlersTheyWereBuiltWith) {
    // Static counters outlive a test run, so they are set back for the case that the test is
    // repeated in the same process.
    HandlerCalls::volume = -1;
    HandlerCalls::ejects = 0;
    HandlerCalls::formats = 0;
    QLPanelMemberHandlers handlers;
    handlers.volume = [](QLWgtVolume* /*fader*/, int value) { HandlerCalls::volume = value; };
    handlers.eject = [](QLWgtButton* /*button*/) { ++HandlerCalls::ejects; };
    handlers.audio_format = [](QLWgtList* /*list*/, int /*index*/) { ++HandlerCalls::formats; };
    handlers.buffer_range = [](const QLWgtVolume* /*fader*/, int& min, int& max) {
        min = 3;
        max = 9;
    };
    QLPanelMember built(handlers);
    // The controls have to be shown first, since hidden ones ignore their actions and no handler
    // would be reached.
    built.cell_b = QL_VIEW_STATE_SHOW;
    built.cell_c = QL_VIEW_STATE_SHOW;
    // One entry in each list, so that the index 0 chosen below exists.
    built.rate_list.entries = {"48000"};
    built.codec_list.entries = {"Opus"};
    QLPanelMember copy(built);  // as the studio keeps its panels

    for (QLPanelMember* panel : {&built, &copy}) {
        panel->Target(QLPanelMember::kVolume)->DoIt(50);
        panel->Target(QLPanelMember::kEject)->DoIt();
        panel->Target(QLPanelMember::kRateList)->DoIt(0);
        panel->Target(QLPanelMember::kCodecList)->DoIt(0);
        EXPECT_EQ(panel->volume.value, 127);  // the handler decides, the fader stores nothing itself
        int min = 0;
        int max = 0;
        panel->buffer.GetRange(min, max);
        EXPECT_EQ(min, 3);
        EXPECT_EQ(max, 9);
    }
    EXPECT_EQ(HandlerCalls::volume, 50);
    // Two panels with one press each make 2 ejects. The rate list and the codec list share one
    // handler, so two panels with two lists make 4 format calls.
    EXPECT_EQ(HandlerCalls::ejects, 2);
    EXPECT_EQ(HandlerCalls::formats, 4);

    // Without a handler the fader stores the value itself, and the buffer keeps its own empty
    // range instead of 3 to 9.
    QLPanelMember plain;
    plain.cell_b = QL_VIEW_STATE_SHOW;
    plain.Target(QLPanelMember::kVolume)->DoIt(50);
    EXPECT_EQ(plain.volume.value, 50);
    int min = -1;
    int max = -1;
    plain.buffer.GetRange(min, max);
    EXPECT_EQ(max, 0);
}

TEST(Studio, PanelsByIndexOnlyOnceAllTwelveAreThere) {
    Studio studio;
    ASSERT_TRUE(studio.getRack());
    for (int i = 0; i < 11; ++i) {
        QLPanelMember panel;
        panel.setPanelId(i + 2);
        studio.pushPanelMember(panel);
    }
    // Eleven panels are in, yet even index 0 gives null: the lookup waits for the full set, so a
    // caller that asks too early gets nothing rather than part of a studio.
    EXPECT_EQ(studio.getPanelMember(0), nullptr);
    QLPanelMember last;
    last.setPanelId(13);
    studio.pushPanelMember(last);
    for (int i = 0; i < 12; ++i) {
        ASSERT_NE(studio.getPanelMember(i), nullptr);
        // Panels are found in the order in which they were pushed. Index 0 has the id 2 and index
        // 11 the id 13.
        EXPECT_EQ(studio.getPanelMember(i)->panelId(), i + 2);
    }
    EXPECT_EQ(studio.getPanelMember(12), nullptr);
    EXPECT_EQ(studio.getPanelMember(-1), nullptr);

    // The studio's copy reads its own cells, not those of the panel it came from.
    last.cell_a = QL_VIEW_STATE_SHOW;
    EXPECT_EQ(studio.getPanelMember(11)->name.ViewState(), QL_VIEW_STATE_HIDE);

    // By client id through the rack.
    EXPECT_EQ(studio.getPanelMember(std::string("me")), nullptr);
    // The rack links a client id to a panel of the studio. The panel has to be looked up after the
    // twelfth push, because before that the lookup gives null and there would be nothing to link.
    studio.getRack()->setMonitorConsole("me", 0, studio.getPanelMember(0));
    EXPECT_EQ(studio.getPanelMember(std::string("me")), studio.getPanelMember(0));
}

}  // namespace
