// Widget handles and change dispatchers over an engine model whose test engine answers with widgets
// the test owns, so they outlive the engine.

#include <QL2AppModel.h>
#include <QL2EventDispatcher.h>
#include <QL2WidgetModel.h>

#include "ModelTestEngine.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <numeric>
#include <random>
#include <string>
#include <utility>
#include <vector>

namespace {

using model_test::Log;
using model_test::ModelTestEngine;
using model_test::RecordingWidget;
using Handle = std::shared_ptr<QL2WidgetModel>;

// Gives each test a started model, the engine inside it and a record of dispatcher calls. Tests
// put their own widgets in the engine's table, keyed by panel and then widget, and reach them
// through handles.
class HandleFixture : public ::testing::Test {
protected:
    void SetUp() override {
        m_model = QL2AppModel::init(model_test::testParts(m_log, &m_engine));
        ASSERT_NE(m_model, nullptr);
    }
    void TearDown() override {
        if (m_model) {
            // A test may already have finalized the model; the second call then does nothing.
            m_model->finalize();
        }
    }

    /** A dispatcher that writes "panel:widget" for every handle its block is called with. */
    std::shared_ptr<QL2EventDispatcher> recordingDispatcher() {
        // The block captures the fixture, so the dispatcher may only be used during the test. For
        // volume, widget 6 of the main panel, it records "0:6".
        return std::make_shared<QL2EventDispatcher>([this](QL2WidgetModel& widget) {
            m_called.push_back(std::to_string(widget.panelID()) + ":" + std::to_string(widget.widgetID()));
        });
    }

    std::shared_ptr<Log> m_log = std::make_shared<Log>();
    // Owned by the model and gone after finalize, so a test that ends the model early must not
    // touch it afterwards.
    ModelTestEngine* m_engine = nullptr;
    std::unique_ptr<QL2AppModel> m_model;
    std::vector<std::string> m_called;
};

// One attempt to make a handle. The panel is compared only in rows that pass, since a refused
// attempt gives no handle to ask; in the other rows it merely records which panel was meant.
struct InitialiserCase {
    const char* what;
    std::function<Handle(const QL2AppModel*)> make;
    bool passes;
    std::int32_t panel;
};

// Turns a plain number into whichever widget enumeration the initialiser takes, so the tables can
// also name ids just outside the accepted range, such as 77.
template <typename Kind>
Kind id(int widget) {
    return static_cast<Kind>(widget);
}

QL2PanelType panel(int panel_id) {
    return static_cast<QL2PanelType>(panel_id);
}

TEST_F(HandleFixture, TypedInitialisersCheckTheIdRangeAndThePanelsKind) {
    // The rows sit on both sides of each limit. Main accepts -1, the whole panel, up to 76, so -2
    // and 77 are refused; even a valid id is refused on a panel of another kind, such as main
    // widget 1 on panel 14.
    const std::vector<InitialiserCase> cases = {
        {"main 76", [](auto m) { return QL2WidgetModel::initWithWidget(m, id<QL2WidgetType>(76), panel(0)); },
         true, 0},
        {"main -1", [](auto m) { return QL2WidgetModel::initWithWidget(m, id<QL2WidgetType>(-1), panel(0)); },
         true, 0},
        {"main 77", [](auto m) { return QL2WidgetModel::initWithWidget(m, id<QL2WidgetType>(77), panel(0)); },
         false, 0},
        {"main -2", [](auto m) { return QL2WidgetModel::initWithWidget(m, id<QL2WidgetType>(-2), panel(0)); },
         false, 0},
        {"main on panel 1",
         [](auto m) { return QL2WidgetModel::initWithWidget(m, id<QL2WidgetType>(1), panel(1)); }, false, 1},
        {"main on panel 14",
         [](auto m) { return QL2WidgetModel::initWithWidget(m, id<QL2WidgetType>(1), panel(14)); }, false,
         14},
        {"audio device 16",
         [](auto m) {
             return QL2WidgetModel::initWithAudioDeviceWidget(m, id<QL2AudioDeviceWidgetType>(16), panel(1));
         },
         true, 1},
        {"audio device 17",
         [](auto m) {
             return QL2WidgetModel::initWithAudioDeviceWidget(m, id<QL2AudioDeviceWidgetType>(17), panel(1));
         },
         false, 1},
        {"audio device on panel 0",
         [](auto m) {
             return QL2WidgetModel::initWithAudioDeviceWidget(m, id<QL2AudioDeviceWidgetType>(1), panel(0));
         },
         false, 0},
        {"console 26 on panel 2",
         [](auto m) {
             // Consoles take up panels 2 to 13. This row and the next use both ends, while the
             // later rows on panels 1 and 14 step just outside them.
             return QL2WidgetModel::initWithMemberConsoleWidget(m, id<QL2MemberConsoleWidgetType>(26),
                                                                panel(2), "c");
         },
         true, 2},
        {"console 1 on panel 13",
         [](auto m) {
             return QL2WidgetModel::initWithMemberConsoleWidget(m, id<QL2MemberConsoleWidgetType>(1),
                                                                panel(13), "c");
         },
         true, 13},
        {"console 27",
         [](auto m) {
             return QL2WidgetModel::initWithMemberConsoleWidget(m, id<QL2MemberConsoleWidgetType>(27),
                                                                panel(3), "c");
         },
         false, 3},
        {"console on panel 1",
         [](auto m) {
             return QL2WidgetModel::initWithMemberConsoleWidget(m, id<QL2MemberConsoleWidgetType>(1),
                                                                panel(1), "c");
         },
         false, 1},
        {"console on panel 14",
         [](auto m) {
             return QL2WidgetModel::initWithMemberConsoleWidget(m, id<QL2MemberConsoleWidgetType>(1),
                                                                panel(14), "c");
         },
         false, 14},
        {"settings 3",
         [](auto m) { return QL2WidgetModel::initWithSettingsWidget(m, id<QL2SettingsWidgetType>(3)); }, true,
         15},
        {"settings 4",
         [](auto m) { return QL2WidgetModel::initWithSettingsWidget(m, id<QL2SettingsWidgetType>(4)); },
         false, 15},
        {"navigation 27",
         [](auto m) { return QL2WidgetModel::initWithNavigationWidget(m, id<QL2NavigationWidgetType>(27)); },
         true, 25},
        {"recorder 6",
         [](auto m) { return QL2WidgetModel::initWithRecorderWidget(m, id<QL2RecorderWidgetType>(6)); },
         false, 27},
        {"news 15", [](auto m) { return QL2WidgetModel::initWithNewsWidget(m, id<QL2NewsWidgetType>(15)); },
         false, 28},
        {"news -2", [](auto m) { return QL2WidgetModel::initWithNewsWidget(m, id<QL2NewsWidgetType>(-2)); },
         false, 28},
    };
    for (const InitialiserCase& test : cases) {
        const Handle handle = test.make(m_model.get());
        EXPECT_EQ(handle != nullptr, test.passes) << test.what;
        if (handle) {
            // For settings, navigation, recorder and news the caller passes no panel, so this
            // checks the one the initialiser supplied, for example 15 for settings.
            EXPECT_EQ(handle->panelID(), test.panel) << test.what;
        }
    }
    // Walks the whole accepted news range, so a gap inside it would be found too; the table above
    // already refuses -2 and 15 on either side.
    for (int widget = -1; widget <= 14; ++widget) {
        const Handle news = QL2WidgetModel::initWithNewsWidget(m_model.get(), id<QL2NewsWidgetType>(widget));
        ASSERT_NE(news, nullptr) << widget;
        EXPECT_EQ(news->widgetID(), widget);
        EXPECT_EQ(news->panelID(), 28);
    }
}

TEST_F(HandleFixture, IdZeroIsNotAddedAndADuplicateOnce) {
    const auto dispatcher = recordingDispatcher();
    // Made through the untyped initialiser. Widget id 0 names no widget, so the dispatcher has to
    // leave this handle out just as it does the null one.
    const Handle zero = QL2WidgetModel::initWithAppModel(m_model.get(), 0, 0, "");
    const Handle volume = QL2WidgetModel::initWithWidget(m_model.get(), id<QL2WidgetType>(6), panel(0));
    dispatcher->addWidgetModel(zero);
    dispatcher->addWidgetModel(nullptr);
    dispatcher->addWidgetModel(volume);
    dispatcher->addWidgetModel(volume);
    EXPECT_EQ(dispatcher->widgetModelCount(), 1U);
    // Works on a dispatcher that was never attached to a model: it calls the block for its
    // registered handles directly, without waiting for a change from the engine.
    dispatcher->forceDispatch();
    EXPECT_EQ(m_called, (std::vector<std::string>{"0:6"}));
}

TEST_F(HandleFixture, WholePanelChangeCallsEveryIdInOrderThenTheWholePanelHandles) {
    const auto dispatcher = recordingDispatcher();
    std::vector<int> ids(27);
    std::iota(ids.begin(), ids.end(), 1);
    std::mt19937 random(25);
    // Added out of order, the handles can come back as 1 to 27 only if the dispatcher orders them
    // itself. The fixed seed repeats the same shuffle on each run.
    std::shuffle(ids.begin(), ids.end(), random);
    // One whole-panel handle goes in before the numbered ones and another after them. They are
    // separate objects with the same ids, so both are kept, unlike one handle added twice.
    dispatcher->addWidgetModel(
        QL2WidgetModel::initWithNavigationWidget(m_model.get(), id<QL2NavigationWidgetType>(-1)));
    for (int widget : ids) {
        dispatcher->addWidgetModel(
            QL2WidgetModel::initWithNavigationWidget(m_model.get(), id<QL2NavigationWidgetType>(widget)));
    }
    dispatcher->addWidgetModel(
        QL2WidgetModel::initWithNavigationWidget(m_model.get(), id<QL2NavigationWidgetType>(-1)));
    // Another panel's handles stay silent.
    dispatcher->addWidgetModel(
        QL2WidgetModel::initWithToolboxWidget(m_model.get(), id<QL2ToolboxWidgetType>(1)));
    m_model->attachEventDispatcher(dispatcher);

    // Widget -1 announces that all of panel 25 changed, which must reach each numbered handle and
    // not just those registered for -1.
    m_engine->notify(-1, 25);
    std::vector<std::string> expected;
    for (int widget = 1; widget <= 27; ++widget) {
        expected.push_back("25:" + std::to_string(widget));
    }
    // Both whole-panel handles come last, including the one added first, so their block runs when
    // the single widgets have already been handled.
    expected.insert(expected.end(), {"25:-1", "25:-1"});
    EXPECT_EQ(m_called, expected);

    m_called.clear();
    // None of these may call anything: 0 is no widget, panels 14 and 29 have no handle here, and
    // 28 lies past the last navigation id. The whole-panel handles stay silent for that last one
    // too.
    for (const auto& [widget, panel_id] :
         std::vector<std::pair<int, int>>{{0, 25}, {-1, 14}, {-1, 29}, {28, 25}}) {
        m_engine->notify(widget, panel_id);
    }
    EXPECT_EQ(m_called, std::vector<std::string>{});
}

TEST_F(HandleFixture, WithTheEngineGoneReadsGiveTheCacheAndActionsDoNothing) {
    RecordingWidget widget;
    widget.value = 5;
    widget.text = "five";
    m_engine->widgets[{0, 6}] = &widget;
    const Handle read = QL2WidgetModel::initWithWidget(m_model.get(), id<QL2WidgetType>(6), panel(0));
    // A second handle to the same widget that is never read while the engine lives. It shows that
    // the cache belongs to the handle and not to the widget.
    const Handle unread = QL2WidgetModel::initWithWidget(m_model.get(), id<QL2WidgetType>(6), panel(0));
    EXPECT_EQ(read->integerValue(), 5);
    EXPECT_EQ(read->stringValue(), "five");
    // Reading with an entity id also stores that id in the handle, which is why entityID gives
    // "member-2" after the engine has gone.
    EXPECT_EQ(read->integerValueWithEntityId("member-2"), 5);
    EXPECT_TRUE(read->isEnabled());

    // The widget changes after the last live read, so the old values expected below can come only
    // from the handle's cache, never from a late read of the widget.
    widget.value = 9;
    widget.text = "nine";
    widget.state = QL_VIEW_STATE_HIDE;
    m_model->finalize();
    EXPECT_EQ(read->integerValue(), 5);
    EXPECT_EQ(read->stringValue(), "five");
    EXPECT_EQ(read->entityID(), "member-2");
    EXPECT_TRUE(read->isEnabled());
    // With nothing cached, a handle falls back to 0, an empty text and hidden, so a view that
    // never read its widget shows nothing to operate.
    EXPECT_EQ(unread->integerValue(), 0);
    EXPECT_EQ(unread->stringValue(), "");
    EXPECT_TRUE(unread->isHidden());
    EXPECT_FALSE(unread->isEnabled());

    // The widget itself is still alive, so an action that slipped through would be recorded here.
    // The calls must still return the handle for the chain to go on.
    read->emit().emitWithInteger(3).emitWithBool(true).emitWithString("x").emitForciblyWithInteger(4);
    EXPECT_EQ(widget.actions, std::vector<std::string>{});
}

TEST_F(HandleFixture, ViewStatesAndValuesReadAsTheShellExpects) {
    RecordingWidget widget;
    m_engine->widgets[{0, 9}] = &widget;
    const Handle handle = QL2WidgetModel::initWithWidget(m_model.get(), id<QL2WidgetType>(9), panel(0));
    struct ViewCase {
        QL_VIEW_STATE state;
        bool hidden;
        bool enabled;
    };
    // Hidden and enabled are not opposites: the NOOP state is visible but cannot be operated, so
    // both answers are false.
    for (const ViewCase& test :
         {ViewCase{QL_VIEW_STATE_HIDE, true, false}, ViewCase{QL_VIEW_STATE_NOOP, false, false},
          ViewCase{QL_VIEW_STATE_SHOW, false, true}}) {
        // The same handle is used throughout, so each change must be seen at once: while the
        // engine lives, the handle asks the widget again and does not answer from its cache.
        widget.state = test.state;
        EXPECT_EQ(handle->isHidden(), test.hidden) << test.state;
        EXPECT_EQ(handle->isEnabled(), test.enabled) << test.state;
    }
    // Any value other than zero reads as true, not only 1.
    widget.value = 2;
    EXPECT_TRUE(handle->boolValue());
    widget.value = -1;
    EXPECT_EQ(handle->integerValue(), -1);  // sign-extended
    widget.value = 0;
    EXPECT_FALSE(handle->boolValue());
}

TEST_F(HandleFixture, ActionsReachTheWidgetsIntegerOperations) {
    RecordingWidget widget;
    m_engine->widgets[{3, 1}] = &widget;
    const Handle handle = QL2WidgetModel::initWithMemberConsoleWidget(
        m_model.get(), id<QL2MemberConsoleWidgetType>(1), panel(3), "member-1");
    // The chain covers each form of action once or more, and the recorded list below has to match
    // it in order. Booleans become the integers 1 and 0, and the transaction or entity id travels
    // alongside.
    handle->emitWithBool(true)
        .emitWithBool(false)
        .emitWithBoolTransactionID(true, 7)
        .emitWithBoolEntityId(true, "member-1")
        .emitForciblyWithBool(true)
        .emitForciblyWithBoolTransactionID(false, 8)
        .emitWithInteger((std::int64_t{1} << 32) + 5)
        .emitWithString("hello")
        .emit();
    // The widget takes 32-bit integers, so the 64-bit value 4294967301, which is 2^32 + 5, arrives
    // as its low half, 5. Text and the plain emit keep their own operations.
    EXPECT_EQ(widget.actions, (std::vector<std::string>{"DoIt(int 1)", "DoIt(int 0)", "DoIt(int 1, tx 7)",
                                                        "DoItWithEntityId(int 1, member-1)",
                                                        "ForceDoIt(int 1)", "ForceDoIt(int 0, tx 8)",
                                                        "DoIt(int 5)", "DoIt(text hello)", "DoIt()"}));
}

}  // namespace
