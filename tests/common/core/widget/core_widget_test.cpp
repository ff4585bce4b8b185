// Core widgets read and press their panel's service; the panel managers make them; a broadcast provider
// announces them to the engine on the main thread while widget broadcasting is on.

#include <CoreContextDataSource.h>
#include <CoreWidget.h>
#include <Identifier.h>
#include <ManualMainQueue.h>
#include <PanelWidgetManagers.h>
#include <PlatformWidgetBroadcaster.h>
#include <QLAppEngine.h>
#include <Service.h>
#include <WidgetBroadcastProvider.h>

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

using namespace VELTRANO;

namespace {

// The far side of a core widget: answers what the test sets and records every action.
class ScriptedService final : public Service {
public:
    ScriptedService() : Service(nullptr, nullptr) {}
    std::string id() const override { return Identifier::Service::lifecycle; }
    std::string name() const override { return "Scripted"; }
    std::string version() const override { return "1.0.0"; }

    // The question is recorded first and the same answer is given for any address, so a test
    // checks the address through reads.
    ServiceValueResult value(int32_t widget_id, const std::string& entity_id) override {
        reads.emplace_back(widget_id, entity_id);
        return answer;
    }
    std::optional<uint32_t> viewState(int32_t, const std::string&) override { return state; }
    ServiceError act(int32_t widget_id, const std::string& entity_id, const ServiceValue& value) override {
        actions.push_back(Action{widget_id, entity_id, value});
        return ServiceError::actionFailure;  // dropped by the widget
    }

    struct Action {
        int32_t widget_id;
        std::string entity_id;
        ServiceValue value;
    };
    // Left untouched, this holds neither a value nor an error.
    ServiceValueResult answer;
    std::optional<uint32_t> state;
    std::vector<std::pair<int32_t, std::string>> reads;
    std::vector<Action> actions;
};

class TestContext final : public CoreContextDataSource {
public:
    // Looks the service up on every call, so a test can take it away after the widgets were made.
    std::shared_ptr<Service> getService(const std::string& id) const override {
        const auto found = services.find(id);
        return found == services.end() ? nullptr : found->second;
    }
    std::shared_ptr<WidgetManager> widgetManager(int32_t) const override { return nullptr; }
    std::shared_ptr<LifecycleDataSource> lifecycleDataSource() const override { return nullptr; }
    std::shared_ptr<StudioDataSource> studioDataSource() const override { return nullptr; }

    std::map<std::string, std::shared_ptr<Service>> services;
};

class CoreWidgetTest : public ::testing::Test {
protected:
    // The service is registered before the manager is built, and the widget comes from the manager
    // as the engine would get it. Widget 2 is an arbitrary pick from panel 26, whose ids run from
    // 1 to 5.
    void SetUp() override {
        m_context->services[Identifier::Service::lifecycle] = m_service;
        m_manager = makePanelWidgetManager(26, &m_engine, m_context);
        ASSERT_NE(m_manager, nullptr);
        // The cast gives null for a target of another kind as well as for a missing one, so the
        // assertion below covers both.
        m_widget = dynamic_cast<CoreWidget*>(m_manager->target(2));
        ASSERT_NE(m_widget, nullptr);
    }

    // Declared before m_manager and therefore destroyed after it: the manager and its widgets are
    // given this address.
    QLApp_ m_engine;
    std::shared_ptr<TestContext> m_context = std::make_shared<TestContext>();
    std::shared_ptr<ScriptedService> m_service = std::make_shared<ScriptedService>();
    std::shared_ptr<WidgetManager> m_manager;
    // Borrowed from m_manager; not to be used once the manager is released.
    CoreWidget* m_widget = nullptr;
};

struct ReadCase {
    const char* name;
    ServiceValueResult answer;
    int value;
    bool flag;
};

// 4294967301 is 2^32 + 5, so its low 32 bits read as 5. Only a stored bool can make the flag true:
// the integer 1 reads as value 1 with the flag false. ServiceError::none counts as no error, while
// a real error hides even a value that is present.
const ReadCase kReadCases[] = {
    {"IntegerLow32Bits", {ServiceValue{int64_t{4294967301}}, std::nullopt}, 5, false},
    {"NegativeInteger", {ServiceValue{int64_t{-3}}, std::nullopt}, -3, false},
    {"IntegerOneIsNotAFlag", {ServiceValue{int64_t{1}}, ServiceError::none}, 1, false},
    {"True", {ServiceValue{true}, std::nullopt}, 1, true},
    {"False", {ServiceValue{false}, std::nullopt}, 0, false},
    {"Double", {ServiceValue{2.5}, std::nullopt}, 0, false},
    {"Text", {ServiceValue{std::string("7")}, std::nullopt}, 0, false},
    {"NoValue", {std::nullopt, std::nullopt}, 0, false},
    {"ErrorHidesTheValue", {ServiceValue{true}, ServiceError::unknownWidgetId}, 0, false},
};

// The base fixture is already a Test, so the parameter comes in through WithParamInterface;
// TestWithParam would add a second Test base.
class CoreWidgetRead : public CoreWidgetTest, public ::testing::WithParamInterface<ReadCase> {};

TEST_P(CoreWidgetRead, ValueAndFlag) {
    m_service->answer = GetParam().answer;
    EXPECT_EQ(m_widget->Value(), GetParam().value);
    EXPECT_EQ(m_widget->Flag(), GetParam().flag);
}

INSTANTIATE_TEST_SUITE_P(Answers, CoreWidgetRead, ::testing::ValuesIn(kReadCases),
                         [](const auto& param_info) { return std::string(param_info.param.name); });

TEST_F(CoreWidgetTest, ListsAndTextsReadOnlyTheirOwnAlternative) {
    // 4294967297 is 2^32 + 1 and is cut to 1, element by element, while -1 keeps its sign. Asking
    // for texts from this answer gives an empty result, not converted numbers.
    m_service->answer = {ServiceValue{std::vector<int64_t>{1, 4294967297, -1}}, std::nullopt};
    EXPECT_EQ(m_widget->IntList(), (std::vector<int32_t>{1, 1, -1}));
    EXPECT_TRUE(m_widget->List().empty());
    EXPECT_EQ(m_widget->String(), "");

    m_service->answer = {ServiceValue{std::vector<std::string>{"a", "b"}}, std::nullopt};
    EXPECT_EQ(m_widget->List(), (std::vector<std::string>{"a", "b"}));
    EXPECT_TRUE(m_widget->IntList().empty());

    m_service->answer = {ServiceValue{std::string("name")}, std::nullopt};
    // Holds a reference, not a copy, to watch the widget's stored text across the next read. The
    // failing read must return some other empty text: clearing the stored one would change what
    // this reference shows.
    const std::string& text = m_widget->String();
    EXPECT_EQ(text, "name");
    m_service->answer = {ServiceValue{std::string("other")}, ServiceError::internal};
    EXPECT_EQ(m_widget->String(), "");
    EXPECT_EQ(text, "name");  // a failed read leaves the stored text alone
}

TEST_F(CoreWidgetTest, ReadsAskWithTheWidgetsOwnAddressAndCurrentEntity) {
    m_service->answer = {ServiceValue{int64_t{4}}, std::nullopt};
    // Sets the entity first and then reads, so the service sees "member-9" in this same call,
    // together with widget id 2.
    EXPECT_EQ(m_widget->ValueWithEntityId("member-9"), 4);
    ASSERT_EQ(m_service->reads.size(), 1U);
    EXPECT_EQ(m_service->reads[0], (std::pair<int32_t, std::string>{2, "member-9"}));
}

// With no state from the service the widget counts as shown; a given state is taken as the number
// it is, so 1 reads as QL_VIEW_STATE_NOOP.
TEST_F(CoreWidgetTest, ViewStateComesFromTheServiceElseShown) {
    EXPECT_EQ(m_widget->ViewState(), QL_VIEW_STATE_SHOW);
    m_service->state = 1;
    EXPECT_EQ(m_widget->ViewState(), QL_VIEW_STATE_NOOP);
}

TEST_F(CoreWidgetTest, WithoutItsServiceAWidgetReadsEmptyAndIgnoresActions) {
    // The widget already exists here, so this shows that it finds its service at the time of the
    // call and does not depend on the one present at set-up.
    m_context->services.clear();
    // VariantValue reports the missing service as an error with a fixed code and message; the
    // plain reads below reduce the same failure to 0 and to the shown state.
    const ServiceValueResult result = m_widget->VariantValue();
    EXPECT_FALSE(result.value.has_value());
    ASSERT_TRUE(result.error.has_value());
    EXPECT_EQ(result.error->code, 14);
    EXPECT_EQ(result.error->message, "479FA61D-5C7C-4BC3-9DDA-0177CB3793A2");
    EXPECT_EQ(m_widget->Value(), 0);
    EXPECT_EQ(m_widget->ViewState(), QL_VIEW_STATE_SHOW);
    m_widget->DoIt(3);
    EXPECT_TRUE(m_service->actions.empty());

    // The fixture lets go of the context before the manager, so the widgets are torn down in the
    // less usual order.
    m_context.reset();  // the context gone altogether
    m_manager.reset();
}

TEST_F(CoreWidgetTest, ActionsCarryTheirValueAndOnlyTheGivenEntity) {
    // Stored on purpose: the forms without an entity must send an empty one, as the first four
    // expected rows show, and not "stored".
    m_widget->SetEntityId("stored");
    m_widget->DoIt(7);
    m_widget->DoIt();
    m_widget->DoIt(true);
    // A literal converts to bool more readily than to std::string, so without a suitable overload
    // this would arrive as true. The expected text value guards against that.
    m_widget->DoIt("text");
    // The 99 between value and entity does not appear in the recorded action: only -2 and "e1"
    // reach the service.
    m_widget->DoItWithEntityId(-2, 99, "e1");
    m_widget->DoItWithEntityId(false, "e2");
    m_widget->DoItWithEntityId("t", "e3");
    m_widget->DoItWithEntityId("e4");

    // In the order of the calls above, since the comparison goes by index. An action without a
    // value arrives as a default ServiceValue.
    const std::vector<std::pair<std::string, ServiceValue>> expected = {
        {"", ServiceValue{int64_t{7}}},
        {"", ServiceValue{}},
        {"", ServiceValue{true}},
        {"", ServiceValue{std::string("text")}},
        {"e1", ServiceValue{int64_t{-2}}},
        {"e2", ServiceValue{false}},
        {"e3", ServiceValue{std::string("t")}},
        {"e4", ServiceValue{}},
    };
    // Must stop the test on a mismatch, because the loop indexes actions by the expected size.
    ASSERT_EQ(m_service->actions.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(m_service->actions[i].widget_id, 2) << i;
        EXPECT_EQ(m_service->actions[i].entity_id, expected[i].first) << i;
        EXPECT_EQ(m_service->actions[i].value, expected[i].second) << i;
    }
}

TEST_F(CoreWidgetTest, ActionsDoNotDependOnTheViewState) {
    // The widget reports this state but does not test it before acting, unlike the handler
    // widgets, which stay silent unless shown.
    m_service->state = 0;  // hidden
    m_widget->DoIt(1);
    EXPECT_EQ(m_service->actions.size(), 1U);
}

struct PanelCase {
    int32_t panel;
    int32_t count;
};

class PanelManagers : public ::testing::TestWithParam<PanelCase> {};

// Ids have no gaps: for panel 26 with count 5, targets 1 to 5 exist, while 0, -1 and 6 give null.
// Id 0 and -1 are valid in the id table, yet no widget stands behind them here.
TEST_P(PanelManagers, HoldCoreWidgetsOneToTheHighestValidId) {
    QLApp_ engine;
    auto context = std::make_shared<TestContext>();
    const auto manager = makePanelWidgetManager(GetParam().panel, &engine, context);
    ASSERT_NE(manager, nullptr);
    EXPECT_EQ(manager->size(), static_cast<std::size_t>(GetParam().count));
    EXPECT_EQ(manager->target(0), nullptr);
    EXPECT_EQ(manager->target(-1), nullptr);
    EXPECT_EQ(manager->target(GetParam().count + 1), nullptr);
    for (int32_t id = 1; id <= GetParam().count; ++id) {
        const auto* widget = dynamic_cast<const CoreWidget*>(manager->target(id));
        ASSERT_NE(widget, nullptr) << id;
        EXPECT_EQ(widget->widget_id, id);
        EXPECT_EQ(widget->panel_id, GetParam().panel);
        EXPECT_EQ(widget->app, &engine);
        // Compares addresses, not values: the widgets share one cell and have none of their own.
        EXPECT_EQ(widget->view_state, &WidgetManager::vsShow);
    }
}

// The counts equal the highest ids listed for these panels in QLWidgetID_test.cpp, so a panel that
// gains a widget needs both tables changed.
INSTANTIATE_TEST_SUITE_P(ServicePanels, PanelManagers,
                         ::testing::Values(PanelCase{15, 3}, PanelCase{16, 9}, PanelCase{17, 7},
                                           PanelCase{18, 26}, PanelCase{19, 11}, PanelCase{20, 22},
                                           PanelCase{21, 14}, PanelCase{22, 20}, PanelCase{23, 32},
                                           PanelCase{24, 7}, PanelCase{25, 27}, PanelCase{26, 5},
                                           PanelCase{27, 5}, PanelCase{28, 14}),
                         [](const auto& param_info) {
                             return "Panel" + std::to_string(param_info.param.panel);
                         });

TEST(PanelManagerFactory, OtherPanelsHaveNone) {
    // Panels 0, 1 and 13 have valid ids but get no manager from this factory; 14, 29 and -1 have
    // no ids at all.
    for (const int32_t panel : {-1, 0, 1, 13, 14, 29}) {
        EXPECT_EQ(makePanelWidgetManager(panel, nullptr, nullptr), nullptr) << panel;
    }
}

// --- announcing core widgets ------------------------------------------------------------------------

class Announcer final : public WidgetBroadcastProvider {
public:
    using WidgetBroadcastProvider::WidgetBroadcastProvider;
};

// Runs broadcasts against a hand-driven main queue. The queue and the broadcasting switch are
// shared by the whole process, so SetUp keeps the earlier queue and TearDown puts both back.
class BroadcastWidget : public ::testing::Test {
protected:
    void SetUp() override {
        m_previous = MainQueue::install(m_queue);
        s_seen = &m_seen;
        // The callback captures nothing and finds the test's vector through the static pointer,
        // which must therefore be set before any broadcast.
        m_engine.Attach(
            m_owner, [](void*, int widget_id, int panel_id) { s_seen->emplace_back(widget_id, panel_id); });
        m_manager = makePanelWidgetManager(26, &m_engine, std::make_shared<TestContext>());
        PlatformWidgetBroadcaster::setEnabled(true);
    }
    void TearDown() override {
        // Broadcasting stops first and s_seen is cleared last, so that no callback can run with a
        // null s_seen.
        PlatformWidgetBroadcaster::setEnabled(false);
        m_queue->shutdown();
        MainQueue::install(m_previous);
        s_seen = nullptr;
    }

    static inline std::vector<std::pair<int, int>>* s_seen = nullptr;
    std::shared_ptr<ManualMainQueue> m_queue = std::make_shared<ManualMainQueue>();
    std::shared_ptr<MainQueue> m_previous;
    QLApp_ m_engine;
    std::shared_ptr<int> m_owner = std::make_shared<int>(0);
    std::shared_ptr<WidgetManager> m_manager;
    std::vector<std::pair<int, int>> m_seen;
};

TEST_F(BroadcastWidget, KnownWidgetsReachTheEngineOthersNothing) {
    const Announcer announcer(m_manager);
    // On the main thread the announcement arrives within the call; the check below needs no
    // runPending.
    announcer.broadcastWidget(3, "");
    announcer.broadcastWidget(0, "");
    announcer.broadcastWidget(6, "");
    // 4294967299 is 2^32 + 3. Cut to 32 bits it would name widget 3 and give a second {3, 26}, so
    // the range has to be checked before narrowing.
    announcer.broadcastWidget(int64_t{4294967299}, "");  // not a 32-bit id: names no widget
    EXPECT_EQ(m_seen, (std::vector<std::pair<int, int>>{{3, 26}}));
}

TEST_F(BroadcastWidget, FromAWorkerItArrivesOnTheMainThread) {
    const Announcer announcer(m_manager);
    // Joined at once, so the broadcast has finished and the empty result below means it is queued,
    // not merely late.
    std::thread([&] { announcer.broadcastWidget(5, ""); }).join();
    EXPECT_TRUE(m_seen.empty());
    m_queue->runPending();
    EXPECT_EQ(m_seen, (std::vector<std::pair<int, int>>{{5, 26}}));
}

TEST_F(BroadcastWidget, NothingWhileBroadcastingIsOffOrTheManagerIsGone) {
    const Announcer announcer(m_manager);
    PlatformWidgetBroadcaster::setEnabled(false);
    announcer.broadcastWidget(1, "");
    PlatformWidgetBroadcaster::setEnabled(true);
    // Must be the last owner for this to work: an announcer that kept the manager alive would
    // still find widget 1 and announce it.
    m_manager.reset();
    announcer.broadcastWidget(1, "");
    // Without this a wrongly queued announcement would go unnoticed, as m_seen fills only when the
    // queue runs.
    m_queue->runPending();
    EXPECT_TRUE(m_seen.empty());
}

}  // namespace
