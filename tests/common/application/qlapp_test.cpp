// The engine's widget lookup, its observers and the plain entry points of the drivers and the checker.

#include <QLAppEntry.h>
#include <QLAppTestBase.h>
#include <QLAppEngine.h>
#include <QLAppPanelTargets.h>
#include <QLWgtUndef.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

struct Call {
    void* owner;
    int widget_id;
    int panel_id;
    std::string entity_id;
    bool operator==(const Call&) const = default;
};

class EngineTest : public ::testing::Test {
protected:
    void SetUp() override {
        s_current = this;
        m_widget.app = &m_engine;
        m_widget.widget_id = 7;
        m_widget.panel_id = 2;
        m_widget.view_state = &vs_show;
        m_targets.set(2, [this](int id, const std::string&) -> QLWidgetBinder* {
            return id == 7 ? &m_widget : nullptr;
        });
    }
    void TearDown() override { s_current = nullptr; }

    static void record(void* owner, int widget_id, int panel_id) {
        QLWidgetBinder* widget = s_current->m_engine.Target(widget_id, panel_id, "");
        s_current->m_calls.push_back(Call{owner, widget_id, panel_id, widget->EntityId()});
    }
    static void recordOther(void* owner, int widget_id, int panel_id) {
        s_current->m_calls.push_back(Call{owner, -widget_id, panel_id, "other"});
    }

public:
    // Reached from plain observer functions.
    static inline EngineTest* s_current = nullptr;
    // What the engine's seam was told: shown messages, driver switches and monitor types.
    std::vector<int> m_shown;
    int m_driver_changes = 0;
    std::vector<int> m_monitor_types;
    QLAppPanelTargets m_targets;
    QLApp_ m_engine{m_targets.seam(
        QLAppEngineSeam{.on_display_message = [this](int id) { m_shown.push_back(id); },
                        .on_change_driver = [this] { ++m_driver_changes; },
                        .on_change_monitor_type = [this](int type) { m_monitor_types.push_back(type); }})};
    QLWidget m_widget;
    std::vector<Call> m_calls;
};

TEST_F(EngineTest, TargetGivesTheUndefinedWidgetForEveryAddressNamingNone) {
    EXPECT_EQ(m_engine.Target(7, 2, "anything"), &m_widget);
    for (const auto& [widget, panel] :
         std::vector<std::pair<int, int>>{{6, 2}, {27, 3}, {5, 14}, {1, 29}, {1, -1}, {1, 26}}) {
        EXPECT_EQ(m_engine.Target(widget, panel, ""), QLAppWidgetUndefined()) << widget << "/" << panel;
    }
    m_targets.set(2, nullptr);  // the engine's own first console answers again
    EXPECT_NE(m_engine.Target(7, 2, ""), &m_widget);
    EXPECT_NE(m_engine.Target(7, 2, ""), QLAppWidgetUndefined());
    EXPECT_EQ(m_engine.Target(27, 2, ""), QLAppWidgetUndefined());
}

TEST_F(EngineTest, ObserversSeeTheEntityOnlyWhileTheyRun) {
    auto owner = std::make_shared<int>(1);
    m_engine.Attach(owner, &record);
    m_engine.notify_to_ui(7, 2, "member-3");
    EXPECT_EQ(m_calls, (std::vector<Call>{{owner.get(), 7, 2, "member-3"}}));
    EXPECT_EQ(m_widget.EntityId(), "");

    m_widget.SetEntityId("kept");
    m_engine.notify_to_ui(7, 2, "kept");  // the widget's own entity is left as it is
    EXPECT_EQ(m_widget.EntityId(), "kept");
}

TEST_F(EngineTest, UndefinedAddressesAreStillAnnounced) {
    auto owner = std::make_shared<int>(1);
    m_engine.Attach(owner, &record);
    m_engine.notify_to_ui(-1, 1, "");
    m_engine.notify_to_ui(3, 40, "x");
    EXPECT_EQ(m_calls, (std::vector<Call>{{owner.get(), -1, 1, ""}, {owner.get(), 3, 40, ""}}));
}

TEST_F(EngineTest, OneCallbackPerOwnerExpiredOwnersAreSkippedDetachedOnesGone) {
    auto first = std::make_shared<int>(1);
    auto second = std::make_shared<int>(2);
    m_engine.Attach(first, &record);
    m_engine.Attach(first, &recordOther);  // replaces
    m_engine.Attach(second, &record);
    m_engine.Attach(nullptr, &record);
    m_engine.Attach(second, nullptr);  // ignored: keeps the earlier callback
    m_engine.notify_to_ui(7, 2, "");
    ASSERT_EQ(m_calls.size(), 2U);

    m_calls.clear();
    void* second_address = second.get();
    second.reset();
    m_engine.notify_to_ui(7, 2, "");
    EXPECT_EQ(m_calls, (std::vector<Call>{{first.get(), -7, 2, "other"}}));
    EXPECT_NE(second_address, nullptr);

    m_calls.clear();
    m_engine.Detach(first);
    m_engine.notify_to_ui(7, 2, "");
    EXPECT_TRUE(m_calls.empty());
}

TEST_F(EngineTest, AnObserverMayDetachItselfAndAttachAnotherWhileCalled) {
    static std::shared_ptr<int> s_owner;
    static std::shared_ptr<int> s_newcomer;
    s_owner = std::make_shared<int>(1);
    s_newcomer = std::make_shared<int>(2);
    m_engine.Attach(s_owner, [](void*, int widget_id, int panel_id) {
        s_current->m_engine.Detach(s_owner);
        s_current->m_engine.Attach(s_newcomer, &recordOther);
        s_current->m_calls.push_back(Call{nullptr, widget_id, panel_id, ""});
    });
    m_engine.notify_to_ui(7, 2, "");
    // The round in progress ran on its copy: the newcomer is called from the next one on.
    EXPECT_EQ(m_calls, (std::vector<Call>{{nullptr, 7, 2, ""}}));
    m_engine.notify_to_ui(7, 2, "");
    EXPECT_EQ(m_calls, (std::vector<Call>{{nullptr, 7, 2, ""}, {s_newcomer.get(), -7, 2, "other"}}));
    EXPECT_EQ(m_engine.observerCount(), 1U);
    s_owner.reset();
    s_newcomer.reset();
    EXPECT_EQ(m_engine.observerCount(), 1U) << "an expired owner stays until it is detached";
}

TEST_F(EngineTest, EntryPointsReachTheEngine) {
    auto owner = std::make_shared<int>(1);
    m_engine.Attach(owner, &record);

    QLAppNotifyToUI(&m_engine, 7, 2);
    m_widget.SetEntityId("not passed");
    QLAppNotifyToUI(&m_widget);
    QLAppNotifyToUIFromEnvChecker(&m_engine, -1, 14);
    QLAppDisplayMessage(&m_engine, 19);
    QLAppChangeDriver(&m_engine);
    QLAppChangeMonitorType(&m_engine, 2);

    // The driver switch announces the driver panel and switches both test buttons off (then the view
    // states that depend on the driver follow).
    ASSERT_GE(m_calls.size(), 7U);
    m_calls.resize(7);
    EXPECT_EQ(m_calls, (std::vector<Call>{{owner.get(), 7, 2, ""},
                                          {owner.get(), 7, 2, ""},
                                          {owner.get(), -1, 14, ""},
                                          {owner.get(), 38, 0, ""},
                                          {owner.get(), -1, 1, ""},
                                          {owner.get(), 45, 0, ""},
                                          {owner.get(), 46, 0, ""}}));
    EXPECT_EQ(m_widget.EntityId(), "");  // announced with an empty entity, which the widget takes
    EXPECT_EQ(m_engine.messageId(), 19);
    EXPECT_EQ(m_shown, (std::vector<int>{19}));
    EXPECT_EQ(m_driver_changes, 1);
    EXPECT_EQ(m_monitor_types, (std::vector<int>{2}));
}

// An engine interface that is not the engine object.
class OtherApp final : public QLAppTestBase {
public:
    QLWidgetBinder* Target(int, int, const std::string&) override { return QLAppWidgetUndefined(); }
    void Attach(const std::shared_ptr<void>&, QLAppObserverFunc) override {}
    void Detach(const std::shared_ptr<void>&) override {}
};

TEST(EngineEntryPoints, NullOrForeignEnginesAreIgnored) {
    OtherApp other;
    for (QLApp* app : {static_cast<QLApp*>(nullptr), static_cast<QLApp*>(&other)}) {
        QLAppNotifyToUI(app, 1, 0);
        QLAppNotifyToUIFromEnvChecker(app, 1, 0);
        QLAppDisplayMessage(app, 4);
        QLAppChangeDriver(app);
        QLAppChangeMonitorType(app, 1);
    }
    QLWidget orphan;
    QLAppNotifyToUI(&orphan);
    QLAppNotifyToUI(static_cast<const QLWidget*>(nullptr));
    SUCCEED();
}

TEST(EngineEntryPoints, ApplicationNewMakesAnEngine) {
    std::unique_ptr<QLApp> app(QLApplicationNew());
    ASSERT_NE(app, nullptr);
    EXPECT_NE(dynamic_cast<QLApp_*>(app.get()), nullptr);
}

}  // namespace
