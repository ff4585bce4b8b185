// The service base's answers to page commands, its bus subscriptions, and the engine-widget access of
// the services that front the engine.

#include <Base64Codec.h>
#include <BroadcastStation.h>
#include <Broadcaster.h>
#include <CoreService.h>
#include <ManualMainQueue.h>
#include <NotificationCenter.h>
#include <QLAppEngine.h>
#include <QLAppPanelTargets.h>
#include <QLContext.h>
#include <QLService.h>
#include <ServiceBroadcaster.h>

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

using namespace VELTRANO;

namespace {

// Stands where the tool pages are: keeps every notification a service sends.
class RecordingBroadcaster final : public ServiceBroadcasterDelegate {
public:
    // Subscriptions are ignored because the tests that use this class look only at what is
    // broadcast.
    void subscribe(const std::shared_ptr<const void>&, Notification::Key, Broadcaster::Handler) override {}
    void unsubscribe(const std::shared_ptr<const void>&, Notification::Key) override {}
    // A copy is stored, so the answers can be examined after the request has returned.
    void broadcast(const ServiceNotification& notification) override { sent.push_back(notification); }
    std::vector<ServiceNotification> sent;
};

// Supplies only the identity a concrete service needs, which leaves every operation to the base
// class's default behaviour.
class PlainService : public Service {
public:
    using Service::Service;
    std::string id() const override { return "PLAIN"; }
    std::string name() const override { return "Plain"; }
    std::string version() const override { return "1.0.0"; }
};

class ThrowingService final : public PlainService {
public:
    using PlainService::PlainService;
    ServiceValueResult value(int32_t, const std::string&) override { throw std::runtime_error("value"); }
    // An int is no std::exception, so the base has to catch everything, not just the standard
    // exceptions the other two overrides throw.
    ServiceAppendixResult appendix(int32_t, const std::string&) override { throw 1; }
    ServiceError act(int32_t, const std::string&, const ServiceValue&) override {
        throw std::runtime_error("act");
    }
};

class AnsweringService final : public PlainService {
public:
    using PlainService::PlainService;
    ServiceValueResult value(int32_t, const std::string&) override {
        // Value and error are returned together, to show that an error does not remove the value
        // from the answer.
        return {ServiceValue{int64_t{9}}, ServiceError::unknownEntityId};
    }
    std::optional<uint32_t> viewState(int32_t, const std::string&) override { return 1; }
    ServiceAppendixResult appendix(int32_t, const std::string&) override {
        ServiceValueAppendix appendix;
        // The lower bound is an integer and the upper one a double; each bound has a type of its
        // own. The default value is left unset on purpose for the check in the test.
        appendix.range = ServiceValueRange{ServiceValueBound{int64_t{0}}, ServiceValueBound{1.0}};
        appendix.options = ServiceValueOptions{std::vector<std::string>{"a"}};
        return {appendix, std::nullopt};
    }
    ServiceError act(int32_t, const std::string&, const ServiceValue& value) override {
        last_action = value;
        return ServiceError::actionFailure;
    }
    ServiceValue last_action;
};

// The service id here differs from the "PLAIN" that the service reports, so an answer shows which
// of the two was used.
ServiceCommand command(int32_t operation) {
    ServiceCommand c;
    c.serviceId = "SERVICE-ID";
    c.widgetId = 4;
    c.entityId = "entity";
    c.transactionId = 77;
    c.operation = operation;
    c.value = ServiceValue{std::string("v")};
    return c;
}

struct AnswerCase {
    const char* name;
    int32_t operation;
    bool has_state;
    int32_t error;
};

class ServiceAnswers : public ::testing::TestWithParam<AnswerCase> {};

TEST_P(ServiceAnswers, AServiceThatOverridesNothing) {
    auto pages = std::make_shared<RecordingBroadcaster>();
    auto service = std::make_shared<PlainService>(pages, nullptr);
    service->request(command(GetParam().operation));
    ASSERT_EQ(pages->sent.size(), 1U);
    const ServiceNotification& answer = pages->sent[0];
    EXPECT_EQ(answer.serviceId, "SERVICE-ID");  // from the command, not from the service
    EXPECT_EQ(answer.widgetId, 4);
    EXPECT_EQ(answer.entityId, "entity");
    EXPECT_EQ(answer.transactionId, 77);
    // Index 0 is the empty alternative: even a value request gets no value when the service
    // overrides nothing.
    EXPECT_EQ(answer.value.index(), 0U);
    // Only operation 0 carries a view state, and the base's default for it is 2. Numbers outside 0
    // to 2, here 3 and -1, are answered with code 6.
    EXPECT_EQ(answer.state.has_value(), GetParam().has_state);
    if (answer.state) {
        EXPECT_EQ(*answer.state, 2U);
    }
    EXPECT_FALSE(answer.range || answer.options || answer.defaultValue);
    EXPECT_EQ(answer.error.code, GetParam().error);
}

INSTANTIATE_TEST_SUITE_P(Operations, ServiceAnswers,
                         ::testing::Values(AnswerCase{"Value", 0, true, 0},
                                           AnswerCase{"Appendix", 1, false, 0},
                                           AnswerCase{"Action", 2, false, 0},
                                           AnswerCase{"Unknown", 3, false, 6},
                                           AnswerCase{"Negative", -1, false, 6}),
                         [](const auto& param_info) { return std::string(param_info.param.name); });

TEST(ServiceBase, AnswersCarryTheServicesResults) {
    auto pages = std::make_shared<RecordingBroadcaster>();
    auto service = std::make_shared<AnsweringService>(pages, nullptr);
    service->request(command(0));
    service->request(command(1));
    service->request(command(2));
    ASSERT_EQ(pages->sent.size(), 3U);
    EXPECT_EQ(pages->sent[0].value, ServiceValue{int64_t{9}});
    EXPECT_EQ(pages->sent[0].state, std::optional<uint32_t>{1});
    EXPECT_EQ(pages->sent[0].error.code, 5);
    ASSERT_TRUE(pages->sent[1].range.has_value());
    // The double passed in comes back as a double, so the bounds are not brought to a common type.
    EXPECT_EQ(pages->sent[1].range->upperBound, std::optional<ServiceValueBound>{1.0});
    ASSERT_TRUE(pages->sent[1].options.has_value());
    EXPECT_FALSE(pages->sent[1].defaultValue.has_value());
    EXPECT_EQ(pages->sent[2].error.code, 12);
    // The action received the command's own value, while its actionFailure went into the answer as
    // code 12.
    EXPECT_EQ(service->last_action, ServiceValue{std::string("v")});
}

TEST(ServiceBase, AServiceThatThrowsAnswersBadServiceWithoutState) {
    auto pages = std::make_shared<RecordingBroadcaster>();
    auto service = std::make_shared<ThrowingService>(pages, nullptr);
    // The three operations reach value, appendix and act in turn, so each throwing override is
    // used once.
    for (const int32_t operation : {0, 1, 2}) {
        service->request(command(operation));
    }
    ASSERT_EQ(pages->sent.size(), 3U);
    for (const ServiceNotification& answer : pages->sent) {
        EXPECT_EQ(answer.error.code, 13);
        // Operation 0 normally carries a state; after an exception it is left out, so a page
        // cannot take a failed read for a valid one. The transaction id stays, which lets the page
        // match the failure to its request.
        EXPECT_FALSE(answer.state.has_value());
        EXPECT_EQ(answer.transactionId, 77);
    }
}

TEST(ServiceBase, WithoutItsBroadcasterAnswersAreDropped) {
    auto pages = std::make_shared<RecordingBroadcaster>();
    auto service = std::make_shared<PlainService>(pages, nullptr);
    // Giving up the test's reference before the request sets up the case. The check is only that
    // request returns normally.
    pages.reset();
    service->request(command(0));  // nothing to see, nothing to crash
    SUCCEED();
}

TEST(ServiceBase, AnswersReachThePagesAsCoreMessagesThroughTheSharedBroadcaster) {
    auto queue = std::make_shared<ManualMainQueue>();
    const auto previous = MainQueue::install(queue);
    std::vector<std::string> messages;
    const auto observer = NotificationCenter::defaultCenter().addObserver(
        "core", [&](const std::string&, const std::string& payload) { messages.push_back(payload); });

    // The real broadcaster replaces the recording one, so the answer passes through JSON and
    // Base64 as it does for a page.
    auto broadcaster = std::make_shared<ServiceBroadcaster>();
    auto service = std::make_shared<PlainService>(broadcaster, nullptr);
    service->request(command(2));

    // Cleanup comes before the assertions, because a failed ASSERT returns at once and would leave
    // an observer with references to dead locals and the manual queue installed.
    NotificationCenter::defaultCenter().removeObserver(observer);
    queue->shutdown();
    MainQueue::install(previous);
    ASSERT_EQ(messages.size(), 1U);
    const std::string json = Base64Codec::decode(messages[0]);
    // An action answer has no value and no state, and the members that are not set are missing
    // from the text instead of appearing as null.
    EXPECT_EQ(json,
              "{\n\"serviceId\": \"SERVICE-ID\",\n\"widgetId\": 4,\n\"entityId\": \"entity\",\n"
              "\"transactionId\": 77,\n\"error\": {\n\"code\": 0,\n\"message\": \"\"\n}\n}");
}

TEST(ServiceBase, SubscriptionsAreHeldForTheServiceOnTheMainBus) {
    auto broadcaster = std::make_shared<ServiceBroadcaster>();
    auto service = std::make_shared<PlainService>(broadcaster, nullptr);
    int calls = 0;
    service->subscribe(Notification::Key::partValidation, [&](const Notification&) { ++calls; });
    const auto main = BroadcastStation::shared().main();
    main->post(Notification::Key::partValidation);
    service->unsubscribe(Notification::Key::partValidation);
    main->post(Notification::Key::partValidation);
    service->subscribe(Notification::Key::partValidation, [&](const Notification&) { ++calls; });
    service.reset();  // the bus keeps owners weakly
    main->post(Notification::Key::partValidation);
    // Three posts, one call: the first post is delivered, the second follows the unsubscribe, and
    // the third follows the end of the service that owned the new subscription.
    EXPECT_EQ(calls, 1);
}

// --- engine widgets ---------------------------------------------------------------------------------

class ProbeWidget final : public QLWidget {
public:
    QL_VIEW_STATE ViewState() const override { return QL_VIEW_STATE_NOOP; }
    int Value() const override { return 2; }
    bool Flag() const override { return false; }
    const std::string& String() const override { return m_text; }
    const std::vector<std::string>& List() const override { return m_list; }
    const std::vector<std::int32_t>& IntList() const override { return m_ints; }
    void DoIt() override { presses.push_back("none"); }
    void DoIt(bool flag) override { presses.push_back(flag ? "true" : "false"); }
    void DoIt(int value) override { presses.push_back("int " + std::to_string(value)); }
    void DoIt(const std::string& text) override { presses.push_back("text " + text); }
    using QLWidget::DoIt;

    std::vector<std::string> presses;

private:
    std::string m_text = "s";
    std::vector<std::string> m_list{"x", "y"};
    std::vector<std::int32_t> m_ints{3, 4};
};

class EngineService final : public QLService {
public:
    using QLService::QLService;
    std::string id() const override { return "ENGINE"; }
    std::string name() const override { return "Engine"; }
    std::string version() const override { return "1.0.0"; }
};

class QLServiceTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Only widget 5 on target 1 resolves to the probe. The lambda uses the fixture's members,
        // so the targets must not be asked after the fixture is gone.
        m_targets.set(1, [this](int id, const std::string&) -> QLWidgetBinder* {
            return id == 5 ? &m_widget : nullptr;
        });
        // The fixture holds the context, and a later test drops it to see the service lose its
        // engine.
        m_service->setQlContextDataSource(m_context);
    }

    // The order of these members matters: the engine is built from the targets' seam and the
    // context from the engine's address. Destruction runs the other way, so nothing outlives what
    // it points to.
    QLAppPanelTargets m_targets;
    QLApp_ m_engine{m_targets.seam()};
    ProbeWidget m_widget;
    std::shared_ptr<QLContext> m_context = std::make_shared<QLContext>(&m_engine, nullptr);
    std::shared_ptr<EngineService> m_service = std::make_shared<EngineService>(nullptr, nullptr);
};

TEST_F(QLServiceTest, ReadsGoToTheEngineWidget) {
    // The first argument is the widget id and the second the target registered in SetUp.
    EXPECT_EQ(m_service->getWidget(5, 1, ""), &m_widget);
    EXPECT_EQ(m_service->getWidgetViewState(5, 1, ""), 1);
    EXPECT_TRUE(m_service->getWidgetFlag(5, 1, ""));  // the integer read, though the flag read is false
    EXPECT_EQ(m_service->getWidgetNumber(5, 1, ""), 2);
    EXPECT_EQ(m_service->getWidgetString(5, 1, ""), "s");
    EXPECT_EQ(m_service->getWidgetNumberList(5, 1, ""), (std::vector<int32_t>{3, 4}));
    EXPECT_EQ(m_service->getWidgetStringList(5, 1, ""), (std::vector<std::string>{"x", "y"}));
}

TEST_F(QLServiceTest, ActionsPressThePlainFormAndReportTheWidgetWasFound) {
    EXPECT_TRUE(m_service->actSystemWidget(5, 1, "member"));
    EXPECT_TRUE(m_service->actSystemWidget(5, 1, "member", true));
    EXPECT_TRUE(m_service->actSystemWidget(5, 1, "", int32_t{-4}));
    // A string literal converts to bool more readily than to std::string in overload resolution.
    // Expecting "text go" makes sure that literals take the text form and do not arrive as true.
    EXPECT_TRUE(m_service->actSystemWidget(5, 1, "", "go"));
    EXPECT_EQ(m_widget.presses, (std::vector<std::string>{"none", "true", "int -4", "text go"}));
    EXPECT_EQ(m_widget.EntityId(), "");  // the entity only selects the widget
}

TEST_F(QLServiceTest, AnUnknownAddressIsTheEnginesUndefinedWidget) {
    // The engine never answers null, so the action is "found" and does nothing.
    EXPECT_TRUE(m_service->actSystemWidget(9, 1, "", int32_t{1}));
    // The undefined widget reads as 0, the same as having no engine at all. The two cases differ
    // in the action's result, which is true here and false without a context.
    EXPECT_EQ(m_service->getWidgetNumber(9, 1, ""), 0);
    EXPECT_EQ(m_service->getWidgetViewState(9, 1, ""), 0);
}

TEST_F(QLServiceTest, WithoutEngineContextEverythingIsEmpty) {
    // The service does not keep the context alive, so dropping the fixture's pointer is enough to
    // cut it off from the engine.
    m_context.reset();
    EXPECT_EQ(m_service->getWidget(5, 1, ""), nullptr);
    EXPECT_EQ(m_service->getWidgetViewState(5, 1, ""), 0);
    EXPECT_FALSE(m_service->getWidgetFlag(5, 1, ""));
    EXPECT_EQ(m_service->getWidgetNumber(5, 1, ""), 0);
    EXPECT_EQ(m_service->getWidgetString(5, 1, ""), "");
    EXPECT_TRUE(m_service->getWidgetNumberList(5, 1, "").empty());
    EXPECT_TRUE(m_service->getWidgetStringList(5, 1, "").empty());
    EXPECT_FALSE(m_service->actSystemWidget(5, 1, ""));
    EXPECT_FALSE(m_service->actSystemWidget(5, 1, "", true));
    EXPECT_FALSE(m_service->actSystemWidget(5, 1, "", int32_t{1}));
    EXPECT_FALSE(m_service->actSystemWidget(5, 1, "", "x"));
    // The probe still exists, so the empty list shows that the refused actions stopped before
    // reaching any widget.
    EXPECT_TRUE(m_widget.presses.empty());

    // The local pointer keeps this context alive through the call, so it is the null engine that
    // is tested here and not an expired context.
    auto no_engine = std::make_shared<QLContext>(nullptr, nullptr);
    m_service->setQlContextDataSource(no_engine);
    EXPECT_FALSE(m_service->actSystemWidget(5, 1, ""));
}

}  // namespace
