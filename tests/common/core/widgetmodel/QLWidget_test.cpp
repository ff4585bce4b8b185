/*
 * Runs the widget kinds through their common calls for acting and reading. An action first meets
 * the view state, read through a pointer to a cell that several widgets may share, and then goes
 * to a plain-function handler, which notes what it saw in g_seen. ForceDoIt takes the same way
 * without the view-state test. Lists and faders with a handler leave storing to it and keep the
 * value themselves only when none is set. The fixture clears g_seen before a test, so the tests
 * depend on no order but cannot share a process in parallel.
 */
#include <QLWgtButton.h>
#include <QLWgtEdit.h>
#include <QLWgtIcon.h>
#include <QLWgtIndicator.h>
#include <QLWgtList.h>
#include <QLWgtModal.h>
#include <QLWgtPopup.h>
#include <QLWgtText.h>
#include <QLWgtUndef.h>
#include <QLWgtVolume.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

// What the plain-function handlers saw; reset by the fixture.
struct Seen {
    int calls = 0;
    int last_value = 0;
    int transaction_id = 0;
    std::string entity;
    std::string text;
};
// Global because the handlers are plain functions and have no other way to reach the test.
Seen g_seen;

// Reads the transaction id and entity while the action is still running. The transaction id has to
// be taken here, as it is 0 again once the call returns.
void record(QLWidget* widget, int value) {
    ++g_seen.calls;
    g_seen.last_value = value;
    g_seen.transaction_id = widget->TransactionId();
    g_seen.entity = widget->EntityId();
}

void pressed(QLWgtButton* button) {
    record(button, button->Value());
}
// A commit carries no value, so 0 is recorded and only the number of calls means anything.
void committed(QLWgtEdit* edit) {
    record(edit, 0);
}
void edited(QLWgtEdit* edit, const std::string& text) {
    record(edit, 0);
    g_seen.text = text;
}
void selected(QLWgtList* list, int index) {
    record(list, index);
}
void changed(QLWgtVolume* fader, int value) {
    record(fader, value);
}
void iconAction(QLWgtIcon* icon, int value) {
    record(icon, value);
}
void modalAction(QLWgtModal* modal) {
    record(modal, -100);
}
void modalAnswer(QLWgtModal* modal, int value) {
    record(modal, value);
}
void finished(QLWgtPopup* popup, int answer) {
    record(popup, answer);
}
void range0To216(const QLWgtVolume*, int& min, int& max) {
    min = 0;
    max = 216;
}
void rangeMinus10To10(const QLWgtIndicator*, int& min, int& max) {
    min = -10;
    max = 10;
}

class WidgetTest : public ::testing::Test {
protected:
    void SetUp() override { g_seen = Seen{}; }

    // Widgets hold the address of this cell, so changing it changes their view state at once
    // without touching them.
    QL_VIEW_STATE m_cell = QL_VIEW_STATE_SHOW;
};

// Every kind's action runs its handler at view state 2 only, read through the shared cell at the time
// of the action.
struct ActionCase {
    const char* name;
    // A factory and not a widget, because the table is built once and a test needs a widget of its
    // own with no state left from another.
    std::function<std::unique_ptr<QLWidget>()> make;
    std::function<void(QLWidget&)> act;
};

class ViewStateGateTest : public WidgetTest, public ::testing::WithParamInterface<ActionCase> {};

TEST_P(ViewStateGateTest, ActsOnlyWhileShownAndActive) {
    const ActionCase& c = GetParam();
    std::unique_ptr<QLWidget> widget = c.make();
    widget->view_state = &m_cell;
    // The silent states come first so that the count must still be 0 at each check, and the single
    // call at the end can only come from the shown state.
    for (const QL_VIEW_STATE state : {QL_VIEW_STATE_HIDE, QL_VIEW_STATE_NOOP}) {
        m_cell = state;
        c.act(*widget);
        EXPECT_EQ(g_seen.calls, 0) << "view state " << state;
    }
    m_cell = QL_VIEW_STATE_SHOW;
    c.act(*widget);
    EXPECT_EQ(g_seen.calls, 1);
}

template <typename Kind, typename Setup>
std::function<std::unique_ptr<QLWidget>()> maker(Setup setup) {
    // The setup is copied into the returned function, so it stays usable after maker has returned.
    return [setup] {
        auto widget = std::make_unique<Kind>();
        setup(*widget);
        // Converted here so that the factory yields the base pointer whatever the kind; the widget
        // is later destroyed through that pointer.
        return std::unique_ptr<QLWidget>(std::move(widget));
    };
}

// A row has to prepare its widget so that only the view state can stop the action. DoIt(true)
// works on a button that is off because it asks for a different state, and the list needs two
// entries for index 1 to exist.
const ActionCase kActionCases[] = {
    {"ButtonPress", maker<QLWgtButton>([](QLWgtButton& w) { w.press_handler = &pressed; }),
     [](QLWidget& w) { w.DoIt(); }},
    {"ButtonSetState", maker<QLWgtButton>([](QLWgtButton& w) { w.press_handler = &pressed; }),
     [](QLWidget& w) { w.DoIt(true); }},
    {"EditCommit", maker<QLWgtEdit>([](QLWgtEdit& w) { w.commit_handler = &committed; }),
     [](QLWidget& w) { w.DoIt(); }},
    {"EditText", maker<QLWgtEdit>([](QLWgtEdit& w) { w.edit_handler = &edited; }),
     [](QLWidget& w) { w.DoIt(std::string("abc")); }},
    {"ListSelect", maker<QLWgtList>([](QLWgtList& w) {
         // With no entries index 1 would be refused, and the handler would stay silent even at the
         // shown state.
         w.entries = {"a", "b"};
         w.select_handler = &selected;
     }),
     [](QLWidget& w) { w.DoIt(1); }},
    {"VolumeChange", maker<QLWgtVolume>([](QLWgtVolume& w) { w.change_handler = &changed; }),
     [](QLWidget& w) { w.DoIt(3); }},
    {"IconAction", maker<QLWgtIcon>([](QLWgtIcon& w) { w.handler = &iconAction; }),
     [](QLWidget& w) { w.DoIt(4); }},
    {"ModalPlain", maker<QLWgtModal>([](QLWgtModal& w) { w.handler = &modalAction; }),
     [](QLWidget& w) { w.DoIt(); }},
    {"ModalAnswer", maker<QLWgtModal>([](QLWgtModal& w) { w.int_handler = &modalAnswer; }),
     [](QLWidget& w) { w.DoIt(2); }},
    {"PopupFinish", maker<QLWgtPopup>([](QLWgtPopup& w) { w.finish_handler = &finished; }),
     [](QLWidget& w) { w.DoIt(1); }},
    {"WithEntityAndTransaction", maker<QLWgtVolume>([](QLWgtVolume& w) { w.change_handler = &changed; }),
     [](QLWidget& w) { w.DoItWithEntityId(7, 9, "member"); }},
};

INSTANTIATE_TEST_SUITE_P(Kinds, ViewStateGateTest, ::testing::ValuesIn(kActionCases),
                         [](const auto& param_info) { return std::string(param_info.param.name); });

TEST_F(WidgetTest, OneCellShowsOrHidesAWholeGroup) {
    QLWgtButton first;
    QLWgtButton second;
    first.view_state = &m_cell;
    second.view_state = &m_cell;
    first.press_handler = &pressed;
    second.press_handler = &pressed;
    // Written once through the shared cell; both widgets must follow although neither was changed.
    m_cell = QL_VIEW_STATE_NOOP;
    EXPECT_EQ(first.ViewState(), QL_VIEW_STATE_NOOP);
    EXPECT_EQ(second.ViewState(), QL_VIEW_STATE_NOOP);
    first.DoIt();
    second.DoIt();
    EXPECT_EQ(g_seen.calls, 0);
    m_cell = QL_VIEW_STATE_SHOW;
    first.DoIt();
    second.DoIt();
    EXPECT_EQ(g_seen.calls, 2);
}

TEST_F(WidgetTest, WidgetWithoutACellReadsHiddenAndDoesNotAct) {
    QLWgtButton button;
    button.press_handler = &pressed;
    // A null pointer is a normal state for a new widget and reads as hidden, so a widget nobody
    // has connected cannot act.
    EXPECT_EQ(button.ViewState(), QL_VIEW_STATE_HIDE);
    button.DoIt();
    EXPECT_EQ(g_seen.calls, 0);
    button.view_state = &vs_show;
    button.DoIt();
    EXPECT_EQ(g_seen.calls, 1);
}

struct ListCase {
    const char* name;
    int index;
    bool has_handler;
    // With a handler a valid index causes one call and leaves the selection to the handler;
    // without one the list stores the index itself.
    int expected_calls;
    int expected_selection;
};

class ListSelectTest : public WidgetTest, public ::testing::WithParamInterface<ListCase> {};

TEST_P(ListSelectTest, SelectsOnlyExistingEntries) {
    const ListCase& c = GetParam();
    QLWgtList list;
    list.view_state = &m_cell;
    list.entries = {"a", "b", "c"};
    // Starts at 1, a value that no accepted row selects, so an unchanged selection is told apart
    // from a stored one.
    list.selected_index = 1;
    if (c.has_handler) {
        list.select_handler = &selected;
    }
    list.DoIt(c.index);
    EXPECT_EQ(g_seen.calls, c.expected_calls);
    EXPECT_EQ(list.Value(), c.expected_selection);
    if (c.expected_calls > 0) {
        EXPECT_EQ(g_seen.last_value, c.index);
    }
}

// With three entries the valid indices are 0 to 2. Index 2 with a handler gives one call and the
// selection stays 1; without a handler it becomes 2. Index 3 and -1 change nothing either way, so
// -1 cannot be used to clear a selection.
const ListCase kListCases[] = {
    {"MinusOneWithHandler", -1, true, 0, 1},
    {"MinusOneStored", -1, false, 0, 1},
    {"IndexEqualToCountWithHandler", 3, true, 0, 1},
    {"IndexEqualToCountStored", 3, false, 0, 1},
    {"LastEntryToHandler", 2, true, 1, 1},
    {"LastEntryStored", 2, false, 0, 2},
    {"FirstEntryStored", 0, false, 0, 0},
};

INSTANTIATE_TEST_SUITE_P(Cases, ListSelectTest, ::testing::ValuesIn(kListCases),
                         [](const auto& param_info) { return std::string(param_info.param.name); });

TEST_F(WidgetTest, ListReadsItsEntriesAndValues) {
    QLWgtList list;
    list.view_state = &vs_show;
    list.entries = {"x", "y"};
    list.entry_values = {10, 20};
    // -1 stands for no selection in a new list, although selecting -1 is refused.
    EXPECT_EQ(list.Value(), -1);
    EXPECT_EQ(list.List(), (std::vector<std::string>{"x", "y"}));
    EXPECT_EQ(list.IntList(), (std::vector<std::int32_t>{10, 20}));
    // The entity given to a read stays set on the list afterwards.
    EXPECT_EQ(list.ListWithEntityId("item").size(), 2u);
    EXPECT_EQ(list.EntityId(), "item");
}

TEST_F(WidgetTest, ButtonToldTheStateItHasCallsNothing) {
    QLWgtButton button;
    button.view_state = &m_cell;
    button.press_handler = &pressed;
    // The button is off at first, so 0 and false ask for nothing new and must not press it.
    button.DoIt(0);
    button.DoIt(false);
    EXPECT_EQ(g_seen.calls, 0);
    button.on_state = true;
    button.DoIt(1);
    // Any number other than 0 means on, so 5 equals the state the button already has.
    button.DoIt(5);
    button.DoIt(true);
    EXPECT_EQ(g_seen.calls, 0);
    EXPECT_EQ(button.Value(), 1);
    EXPECT_TRUE(button.Flag());
    // A different state presses it, through the view-state test.
    button.DoIt(0);
    EXPECT_EQ(g_seen.calls, 1);
    m_cell = QL_VIEW_STATE_NOOP;
    // The handler did not change on_state, so this still asks for a different state; only the view
    // state holds the press back.
    button.DoIt(0);
    EXPECT_EQ(g_seen.calls, 1);
}

TEST_F(WidgetTest, FaderStoresAnyValueWithoutHandlerAndForceDoItSkipsTheViewState) {
    QLWgtVolume fader;
    fader.view_state = &m_cell;
    fader.range_function = &range0To216;
    // 500 lies above the range's end of 216 and is stored as it is: the range is for those who
    // draw or scale the fader, not a limit on its value.
    fader.DoIt(500);
    EXPECT_EQ(fader.Value(), 500);
    fader.DoIt(-3);
    EXPECT_EQ(fader.Value(), -3);
    m_cell = QL_VIEW_STATE_HIDE;
    // Hidden, so the stored -3 stays; ForceDoIt with the same 100 then gets through.
    fader.DoIt(100);
    EXPECT_EQ(fader.Value(), -3);
    fader.ForceDoIt(100);
    EXPECT_EQ(fader.Value(), 100);
    // With a handler the value goes to it unclamped, and the widget stores nothing itself.
    fader.change_handler = &changed;
    fader.ForceDoIt(300);
    EXPECT_EQ(g_seen.calls, 1);
    EXPECT_EQ(g_seen.last_value, 300);
    EXPECT_EQ(fader.Value(), 100);
}

TEST_F(WidgetTest, FaderRangeAndDefault) {
    QLWgtVolume fader;
    // Both start at 7 to show that a fader without a range function writes 0 to them and does not
    // leave them alone.
    int min = 7;
    int max = 7;
    fader.GetRange(min, max);
    EXPECT_EQ(min, 0);
    EXPECT_EQ(max, 0);
    fader.range_function = [](const QLWgtVolume*, int& low, int& high) {
        low = 20;
        high = 216;
    };
    fader.GetRange(min, max);
    EXPECT_EQ(min, 20);
    EXPECT_EQ(max, 216);
    // Without a function of its own the default is the lower end of the range, here 20.
    EXPECT_EQ(fader.DefaultRangeValue(), 20);
    fader.default_value_function = [](const QLWgtVolume*) { return 173; };
    EXPECT_EQ(fader.DefaultRangeValue(), 173);
}

struct IndicatorCase {
    const char* name;
    bool has_range;
    int value;
    int expected;
};

class IndicatorTest : public WidgetTest, public ::testing::WithParamInterface<IndicatorCase> {};

TEST_P(IndicatorTest, ForceDoItStoresOnlyInsideTheRange) {
    const IndicatorCase& c = GetParam();
    QLWgtIndicator indicator;
    // Hidden throughout, so a stored value also proves that ForceDoIt does not ask the view state.
    indicator.view_state = &vs_hide;
    indicator.value = 3;
    if (c.has_range) {
        indicator.range_function = &rangeMinus10To10;
    } else {
        // Without a range function the range is 0 to 0, so the start value moves from 3 to 0 to be
        // a value the indicator could hold.
        indicator.value = 0;
    }
    indicator.ForceDoIt(c.value);
    EXPECT_EQ(indicator.Value(), c.expected);
}

// Both ends belong to the range: -10 and 10 are stored, while -11 and 11 leave the earlier 3. A
// refused value is dropped, not moved to the nearest end.
const IndicatorCase kIndicatorCases[] = {
    {"InsideTheRange", true, 5, 5},     {"LowestEdge", true, -10, -10},
    {"HighestEdge", true, 10, 10},      {"BelowTheRange", true, -11, 3},
    {"AboveTheRange", true, 11, 3},     {"NoRangeAcceptsZero", false, 0, 0},
    {"NoRangeRefusesOne", false, 1, 0}, {"NoRangeRefusesMinusOne", false, -1, 0},
};

INSTANTIATE_TEST_SUITE_P(Cases, IndicatorTest, ::testing::ValuesIn(kIndicatorCases),
                         [](const auto& param_info) { return std::string(param_info.param.name); });

TEST_F(WidgetTest, IndicatorIgnoresDoIt) {
    QLWgtIndicator indicator;
    indicator.view_state = &vs_show;
    indicator.range_function = &rangeMinus10To10;
    // Shown and in range, yet ignored: an indicator takes its value only through ForceDoIt.
    indicator.DoIt(4);
    EXPECT_EQ(indicator.Value(), 0);
    // The second number is the transaction id; it is 0 again after the call.
    indicator.ForceDoIt(4, 8);
    EXPECT_EQ(indicator.Value(), 4);
    EXPECT_EQ(indicator.TransactionId(), 0);
}

TEST_F(WidgetTest, TransactionIdIsVisibleToTheHandlerOnlyDuringTheCall) {
    QLWgtVolume fader;
    fader.view_state = &vs_hide;
    fader.change_handler = &changed;
    // The handler sees 17 during the call. Clearing it afterwards keeps a later action without an
    // id from passing on an old one.
    fader.ForceDoIt(5, 17);
    EXPECT_EQ(g_seen.transaction_id, 17);
    EXPECT_EQ(fader.TransactionId(), 0);

    fader.view_state = &vs_show;
    fader.DoIt(5, 17);
    EXPECT_EQ(g_seen.calls, 2);
    EXPECT_EQ(g_seen.last_value, 5);
    EXPECT_EQ(g_seen.transaction_id, 17);
    EXPECT_EQ(fader.TransactionId(), 0);

    // Also when the view state stops the action.
    fader.view_state = &vs_noop;
    // The handler does not run here, so the id must be cleared on the path that stops early as
    // well; otherwise 18 would remain.
    fader.DoIt(6, 18);
    EXPECT_EQ(g_seen.calls, 2);
    EXPECT_EQ(fader.TransactionId(), 0);
}

TEST_F(WidgetTest, EntityFormsSetTheEntityBeforeActingAndLeaveItSet) {
    QLWgtButton button;
    button.view_state = &vs_show;
    button.press_handler = &pressed;
    // The entity is set before the handler runs, which is why the handler records "client-a".
    // Unlike the transaction id it is not cleared.
    button.DoItWithEntityId("client-a");
    EXPECT_EQ(g_seen.entity, "client-a");
    EXPECT_EQ(button.EntityId(), "client-a");
    // Reading with an entity changes the widget too: "client-b" replaces the entity left by the
    // action.
    EXPECT_EQ(button.FlagWithEntityId("client-b"), false);
    EXPECT_EQ(button.EntityId(), "client-b");

    QLWgtText text;
    text.text = "caption";
    EXPECT_EQ(text.StringWithEntityId("tool"), "caption");
    EXPECT_EQ(text.EntityId(), "tool");
    EXPECT_EQ(text.Value(), 0);
}

TEST_F(WidgetTest, TextLiteralReachesTheEditHandlerAsText) {
    QLWgtEdit edit;
    edit.view_state = &vs_show;
    edit.edit_handler = &edited;
    edit.text = "old";
    // Passed as a literal on purpose: C++ prefers turning a pointer into bool over building a
    // std::string, so the text overload must catch it.
    edit.DoIt("room 42");
    EXPECT_EQ(g_seen.calls, 1);
    EXPECT_EQ(g_seen.text, "room 42");
    // The widget stores nothing itself.
    EXPECT_EQ(edit.String(), "old");
    // The text comes first and the entity last; both are strings, so swapping them would go
    // unnoticed by the compiler.
    edit.DoItWithEntityId("pw", "room");
    EXPECT_EQ(g_seen.text, "pw");
    EXPECT_EQ(g_seen.entity, "room");
}

TEST_F(WidgetTest, CopyTakesAllEightFields) {
    QLWidget original;
    // The pointers made by these casts do not point to objects of their claimed types. They only
    // give recognisable addresses to compare and must not be followed.
    original.app = reinterpret_cast<QLApp*>(&m_cell);
    original.widget_id = 38;
    original.panel_id = 4;
    original.view_state = &vs_noop;
    original.owner = reinterpret_cast<IQLAppAudioDriver*>(&g_seen);
    original.transaction_id = 12;
    original.entity_id = "member";
    original.checker_owner = reinterpret_cast<qlenv::IQLEnvCheckerModel*>(&original);
    // The transaction id is copied as well, so a copy made during an action keeps that action's
    // id.
    const QLWidget copy = original;
    EXPECT_EQ(copy.app, original.app);
    EXPECT_EQ(copy.widget_id, 38);
    EXPECT_EQ(copy.panel_id, 4);
    EXPECT_EQ(copy.view_state, &vs_noop);
    EXPECT_EQ(copy.owner, original.owner);
    EXPECT_EQ(copy.TransactionId(), 12);
    EXPECT_EQ(copy.EntityId(), "member");
    EXPECT_EQ(copy.checker_owner, original.checker_owner);
}

TEST_F(WidgetTest, PlainWidgetReadsNothingAndDoesNothing) {
    // The base class can be created on its own; its reads give zero or empty results and its
    // handler-less actions have no effect.
    QLWidget plain;
    plain.view_state = &vs_show;
    EXPECT_EQ(plain.Value(), 0);
    EXPECT_FALSE(plain.Flag());
    EXPECT_TRUE(plain.String().empty());
    EXPECT_TRUE(plain.List().empty());
    EXPECT_TRUE(plain.IntList().empty());
    // Starts at 1 so that the zeros below must have been written by GetRange.
    int min = 1;
    int max = 1;
    plain.GetRange(min, max);
    EXPECT_EQ(min, 0);
    EXPECT_EQ(max, 0);
    EXPECT_EQ(plain.DefaultRangeValue(), 0);
}

TEST_F(WidgetTest, UndefinedWidgetReadsZeroOrEmptyWhateverIsAskedOrDone) {
    QLWgtUndef* undefined = QLAppWidgetUndefined();
    ASSERT_NE(undefined, nullptr);
    // The same object is handed out on every call, so anything set on it is seen by later users.
    EXPECT_EQ(QLAppWidgetUndefined(), undefined);
    // Used through the base interface, as code holding any widget would use it.
    QLWidgetBinder& binder = *undefined;
    binder.DoIt();
    binder.DoIt(true);
    binder.DoIt(5);
    binder.DoIt(5, 17);
    binder.DoIt("text");
    binder.DoItWithEntityId(3, "someone");
    binder.ForceDoIt();
    binder.ForceDoIt(9);
    binder.ForceDoIt(9, 4);
    binder.ForceDoIt(std::string("text"));
    EXPECT_EQ(binder.ViewState(), QL_VIEW_STATE_HIDE);
    EXPECT_EQ(binder.Value(), 0);
    EXPECT_FALSE(binder.Flag());
    EXPECT_EQ(binder.TransactionId(), 0);
    EXPECT_EQ(binder.ValueWithEntityId("member"), 0);
    EXPECT_TRUE(binder.StringWithEntityId("member").empty());
    EXPECT_TRUE(binder.ListWithEntityId("member").empty());
    EXPECT_TRUE(binder.IntListWithEntityId("member").empty());
    // Other widgets keep the entity from the calls above; this one must not, or its shared object
    // would carry it on to the next user.
    EXPECT_TRUE(binder.EntityId().empty());
    EXPECT_EQ(binder.DefaultRangeValue(), 0);
    // Shown through a cell, it stays hidden.
    undefined->view_state = &vs_show;
    // The cell says shown, but this kind does not consult it, so connecting it by mistake cannot
    // bring it to life.
    EXPECT_EQ(binder.ViewState(), QL_VIEW_STATE_HIDE);
    // Puts the shared object back as it was, since it outlives this test.
    undefined->view_state = nullptr;
}

}  // namespace
