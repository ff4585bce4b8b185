// The "Console" service over a real engine's member consoles, bound by the studio manager stand-in:
// reads and actions by client id, the answers for unknown clients and the widget table.

#include <ConsoleService.h>

#include <Identifier.h>
#include <QLAppEngine.h>
#include <QLContext.h>
#include <QLPanelMember.h>
#include <StandinStudioManager.h>
#include <Studio.h>

#include <ManualMainQueue.h>

#include <ServiceDoubles.h>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

namespace {

using namespace VELTRANO;
using VELTRANO::CoreStandin::StandinStudioManager;

constexpr const char* kOwnClient = "own-client";
constexpr const char* kPeer = "peer-client";
// The peer sits at member index 1: engine panel 3.
constexpr int32_t kPeerPanel = 3;

/** The composition root as far as the service reads it: the studio, or none. */
class StudioContext final : public veltrano_test::EmptyCoreContext {
public:
    std::shared_ptr<StudioDataSource> studioDataSource() const override { return studio; }

    std::shared_ptr<StudioDataSource> studio;
};

class ConsoleServiceTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_previous_queue = MainQueue::install(m_queue);
        m_context->studio = m_studio;
        m_service->setCoreContextDataSource(m_context);
        m_service->setQlContextDataSource(m_ql_context);
        m_studio->enterRoom(RoomProperty{.id = "room-1"}, true, kOwnClient);
        m_studio->setMemberIndex(kPeer, 1, false);
        QLPanelMember& console = peer();
        // As after the member's addition: display and control groups shown.
        console.cell_a = QL_VIEW_STATE_SHOW;
        console.cell_b = QL_VIEW_STATE_SHOW;
    }
    void TearDown() override {
        m_studio->setStudio(nullptr);
        m_queue->runPending();
        MainQueue::install(m_previous_queue);
    }

    QLPanelMember& peer() { return *m_engine.getStudio().getPanelMember(std::string(kPeer)); }

    std::shared_ptr<ManualMainQueue> m_queue = std::make_shared<ManualMainQueue>();
    std::shared_ptr<MainQueue> m_previous_queue;
    QLApp_ m_engine;
    std::shared_ptr<StandinStudioManager> m_studio =
        std::make_shared<StandinStudioManager>(&m_engine.getStudio());
    std::shared_ptr<StudioContext> m_context = std::make_shared<StudioContext>();
    std::shared_ptr<QLContext> m_ql_context = std::make_shared<QLContext>(&m_engine, nullptr);
    std::shared_ptr<veltrano_test::RecordingBroadcaster> m_broadcaster =
        std::make_shared<veltrano_test::RecordingBroadcaster>();
    std::shared_ptr<ConsoleService> m_service = std::make_shared<ConsoleService>(m_broadcaster, nullptr);
};

TEST_F(ConsoleServiceTest, Identity) {
    EXPECT_EQ(m_service->id(), "738AB7F6-13A2-4526-9111-00D78BCE733D");
    EXPECT_EQ(m_service->id(), Identifier::Service::console);
    EXPECT_EQ(m_service->name(), "Console");
    EXPECT_EQ(m_service->version(), "2.0.0");
}

TEST_F(ConsoleServiceTest, ClientsAreFoundOnTheirConsolesPanel) {
    EXPECT_EQ(m_service->getPanelId(kOwnClient), 2);
    EXPECT_EQ(m_service->getPanelId(kPeer), kPeerPanel);
    m_studio->setMemberIndex("last-member", 10, false);
    EXPECT_EQ(m_service->getPanelId("last-member"), 12);
    EXPECT_EQ(m_service->getPanelId("stranger"), ConsoleService::kNoPanel);

    // The own console is read and acted on like any other, by the user's own client id.
    QLPanelMember& own = *m_engine.getStudio().getPanelMember(0);
    own.name.text = "Me";
    own.cell_b = QL_VIEW_STATE_SHOW;
    peer().name.text = "Peer";
    EXPECT_EQ(std::get<std::string>(*m_service->value(2, kOwnClient).value), "Me");
    EXPECT_EQ(std::get<std::string>(*m_service->value(2, kPeer).value), "Peer");
    EXPECT_EQ(m_service->act(7, kOwnClient, ServiceValue{0.25}), ServiceError::none);
    EXPECT_EQ(own.panpot.value, 64);  // 63.5, rounded to nearest
    EXPECT_EQ(peer().panpot.value, 127);
}

// An unknown client: no console, a console whose panel is not bound yet, or no studio at all.
struct UnknownClientCase {
    const char* name;
    const char* client_id;
    bool has_studio;

    friend void PrintTo(const UnknownClientCase& c, std::ostream* out) { *out << c.name; }
};

class ConsoleServiceUnknownClient : public ConsoleServiceTest,
                                    public ::testing::WithParamInterface<UnknownClientCase> {};

TEST_P(ConsoleServiceUnknownClient, GetsTheCode14AnswersAndTouchesNothing) {
    const UnknownClientCase& c = GetParam();
    // A console that exists but waits for its panel has index -1: -1 + 2 would name the driver panel.
    m_engine.getStudio().getRack()->addMemberConsole("waiting-client", 7);
    ASSERT_EQ(m_studio->getMemberIndex("waiting-client"), -1);
    if (!c.has_studio) {
        m_context->studio = nullptr;
    }
    QLWidgetBinder* driver_widget = m_engine.Target(6, 1, "");
    const int driver_value = driver_widget->Value();
    peer().volume.value = 50;

    const ServiceValueResult value = m_service->value(6, c.client_id);
    EXPECT_FALSE(value.value.has_value());
    ASSERT_TRUE(value.error.has_value());
    EXPECT_EQ(value.error->code, 14);
    EXPECT_EQ(value.error->message, "CE103A71-FBB9-4242-B2E4-D0504885D0AC");

    for (const int32_t widget_id : {6, 24, 99}) {
        const ServiceError acted = m_service->act(widget_id, c.client_id, ServiceValue{0.5});
        EXPECT_EQ(acted.code, 14) << widget_id;
        EXPECT_EQ(acted.message, "845C6F8C-CF3F-49F4-BAD6-52751E83BED7") << widget_id;
        EXPECT_FALSE(m_service->viewState(widget_id, c.client_id).has_value()) << widget_id;
    }
    EXPECT_EQ(driver_widget->Value(), driver_value);
    EXPECT_EQ(peer().volume.value, 50);
    EXPECT_FALSE(peer().mute.on_state);

    // The appendix depends on the widget id alone.
    const ServiceAppendixResult volume = m_service->appendix(6, c.client_id);
    ASSERT_TRUE(volume.appendix.has_value());
    EXPECT_EQ(std::get<int64_t>(*volume.appendix->range->upperBound), 216);
    EXPECT_EQ(*m_service->appendix(1, c.client_id).error, ServiceError::unknownWidgetId);

    // A whole value command is answered with the error and no value.
    ServiceCommand command;
    command.serviceId = Identifier::Service::console;
    command.widgetId = 6;
    command.entityId = c.client_id;
    command.transactionId = 41;
    command.operation = ServiceCommand::kValue;
    m_service->request(command);
    ASSERT_EQ(m_broadcaster->sent.size(), 1U);
    const ServiceNotification& answer = m_broadcaster->sent.front();
    EXPECT_EQ(answer.transactionId, 41);
    EXPECT_EQ(answer.entityId, c.client_id);
    EXPECT_EQ(answer.error.code, 14);
    EXPECT_EQ(answer.error.message, "CE103A71-FBB9-4242-B2E4-D0504885D0AC");
    EXPECT_TRUE(std::holds_alternative<std::monostate>(answer.value));
}

INSTANTIATE_TEST_SUITE_P(Clients, ConsoleServiceUnknownClient,
                         ::testing::Values(UnknownClientCase{"NoConsole", "stranger", true},
                                           UnknownClientCase{"PanelNotBoundYet", "waiting-client", true},
                                           UnknownClientCase{"NoStudio", kPeer, false}),
                         [](const ::testing::TestParamInfo<UnknownClientCase>& param_info) {
                             return param_info.param.name;
                         });

TEST_F(ConsoleServiceTest, ValuesByWidget) {
    QLPanelMember& console = peer();
    console.meter_left.value = 32767;
    console.meter_right.value = 0;
    console.volume.value = 216;
    console.panpot.value = 127;
    console.channel_list.selected_index = 1;
    console.rate_list.selected_index = 2;
    console.codec_list.selected_index = 3;
    console.buffer_size.value = 480;
    console.trial.value = 1;
    console.ipv6.value = 0;
    console.mute.on_state = true;
    console.name.text = "Peer";

    struct RealCase {
        int32_t widget_id;
        double expected;
    };
    for (const RealCase& c : std::vector<RealCase>{{4, 1.0}, {5, 0.0}, {6, 1.0}, {7, 127.0 / 254.0}}) {
        const ServiceValueResult result = m_service->value(c.widget_id, kPeer);
        ASSERT_TRUE(result.value.has_value()) << c.widget_id;
        EXPECT_DOUBLE_EQ(std::get<double>(*result.value), c.expected) << c.widget_id;
        EXPECT_EQ(*result.error, ServiceError::none);
    }
    struct IntegerCase {
        int32_t widget_id;
        int64_t expected;
    };
    for (const IntegerCase& c :
         std::vector<IntegerCase>{{11, 1}, {19, 2}, {20, 3}, {16, 480}, {21, 1}, {23, 0}}) {
        const ServiceValueResult result = m_service->value(c.widget_id, kPeer);
        ASSERT_TRUE(result.value.has_value()) << c.widget_id;
        EXPECT_EQ(std::get<int64_t>(*result.value), c.expected) << c.widget_id;
    }
    EXPECT_TRUE(std::get<bool>(*m_service->value(24, kPeer).value));
    EXPECT_FALSE(std::get<bool>(*m_service->value(25, kPeer).value));
    EXPECT_EQ(std::get<std::string>(*m_service->value(2, kPeer).value), "Peer");

    const ServiceValueResult eject = m_service->value(1, kPeer);
    EXPECT_FALSE(eject.value.has_value());
    EXPECT_EQ(*eject.error, ServiceError::hasNoValue);
    // 17 and 18 can be acted on but have no value to read.
    for (const int32_t id : {17, 18, 3, 8, 9, 10, 12, 15, 22, 26, 27, 0, -1}) {
        const ServiceValueResult result = m_service->value(id, kPeer);
        EXPECT_FALSE(result.value.has_value()) << id;
        EXPECT_EQ(*result.error, ServiceError::unknownWidgetId) << id;
    }
}

TEST_F(ConsoleServiceTest, AppendixesByWidget) {
    struct RangeCase {
        int32_t widget_id;
        int64_t upper;
        std::optional<int64_t> default_step;
    };
    for (const RangeCase& c :
         std::vector<RangeCase>{{4, 32767, {}}, {5, 32767, {}}, {6, 216, 127}, {7, 254, 127}}) {
        const ServiceAppendixResult result = m_service->appendix(c.widget_id, kPeer);
        ASSERT_TRUE(result.appendix.has_value()) << c.widget_id;
        EXPECT_EQ(*result.error, ServiceError::none);
        ASSERT_TRUE(result.appendix->range.has_value());
        EXPECT_EQ(std::get<int64_t>(*result.appendix->range->lowerBound), 0) << c.widget_id;
        EXPECT_EQ(std::get<int64_t>(*result.appendix->range->upperBound), c.upper) << c.widget_id;
        EXPECT_FALSE(result.appendix->options.has_value());
        if (c.default_step) {
            ASSERT_TRUE(result.appendix->defaultValue.has_value()) << c.widget_id;
            EXPECT_EQ(std::get<int64_t>(*result.appendix->defaultValue), *c.default_step);
        } else {
            EXPECT_FALSE(result.appendix->defaultValue.has_value()) << c.widget_id;
        }
    }
    for (const int32_t id : {2, 11, 19, 20, 21, 23, 24, 25}) {
        EXPECT_EQ(*m_service->appendix(id, kPeer).error, ServiceError::hasNoAppendix) << id;
    }
    for (const int32_t id : {1, 26, 16, 17, 18, 3, 8, 22, 99}) {
        const ServiceAppendixResult result = m_service->appendix(id, kPeer);
        EXPECT_FALSE(result.appendix.has_value()) << id;
        EXPECT_EQ(*result.error, ServiceError::unknownWidgetId) << id;
    }
}

TEST_F(ConsoleServiceTest, FaderActionsSetTheNearestStep) {
    struct FaderCase {
        int32_t widget_id;
        double fraction;
        int32_t expected;
    };
    const std::vector<FaderCase> cases = {
        {6, 0.5, 108}, {6, 0.999, 216},         {6, 1.0, 216},
        {6, 0.0, 0},   {6, 127.0 / 216.0, 127}, {6, 0.4999 / 216.0, 0},
        {7, 0.5, 127}, {7, 0.999, 254},         {7, 126.0 / 254.0, 126},
    };
    for (const FaderCase& c : cases) {
        EXPECT_EQ(m_service->act(c.widget_id, kPeer, ServiceValue{c.fraction}), ServiceError::none);
        EXPECT_EQ(m_engine.Target(c.widget_id, kPeerPanel, "")->Value(), c.expected)
            << c.widget_id << " " << c.fraction;
    }
    // Every step the page reads comes back as the same step when the page sends it.
    for (int32_t step = 0; step <= 216; ++step) {
        peer().volume.value = step;
        const double read = std::get<double>(*m_service->value(6, kPeer).value);
        peer().volume.value = -1;
        EXPECT_EQ(m_service->act(6, kPeer, ServiceValue{read}), ServiceError::none);
        EXPECT_EQ(peer().volume.value, step);
    }
}

TEST_F(ConsoleServiceTest, ActionsNeedTheirKindOfValue) {
    QLPanelMember& console = peer();
    console.volume.value = 100;
    console.channel_list.entries = {"mono", "stereo"};
    console.channel_list.selected_index = 0;
    struct MismatchCase {
        int32_t widget_id;
        ServiceValue value;
    };
    const std::vector<MismatchCase> cases = {
        {6, ServiceValue{int64_t{1}}},
        {6, ServiceValue{}},
        {6, ServiceValue{std::string("0.5")}},
        {6, ServiceValue{std::numeric_limits<double>::quiet_NaN()}},
        {6, ServiceValue{std::numeric_limits<double>::infinity()}},
        {7, ServiceValue{true}},
        {11, ServiceValue{1.0}},
        {17, ServiceValue{50.0}},
        {19, ServiceValue{std::vector<int64_t>{1}}},
    };
    for (const MismatchCase& c : cases) {
        EXPECT_EQ(m_service->act(c.widget_id, kPeer, c.value), ServiceError::valueTypeMismatch)
            << c.widget_id;
    }
    EXPECT_EQ(console.volume.value, 100);
    EXPECT_EQ(console.panpot.value, console.panpot.DefaultRangeValue());
    EXPECT_EQ(console.channel_list.selected_index, 0);
}

TEST_F(ConsoleServiceTest, AFractionFarOutOfRangeIsHeldAtTheFadersEnd) {
    for (const double fraction : {1.0e30, 20.0, std::numeric_limits<double>::max(), -1.0e30, -0.5}) {
        EXPECT_EQ(m_service->act(6, kPeer, ServiceValue{fraction}), ServiceError::none) << fraction;
        EXPECT_EQ(peer().volume.value, fraction > 0 ? 216 : 0) << fraction;
    }
}

TEST_F(ConsoleServiceTest, PressesAndIntegerActions) {
    QLPanelMember& console = peer();
    console.buffer_min = 10;
    console.buffer_max = 100;
    // A press ignores the value that comes with it.
    EXPECT_EQ(m_service->act(24, kPeer, ServiceValue{0.25}), ServiceError::none);
    EXPECT_TRUE(console.mute.on_state);
    EXPECT_EQ(m_service->act(24, kPeer, ServiceValue{}), ServiceError::none);
    EXPECT_FALSE(console.mute.on_state);

    EXPECT_EQ(m_service->act(17, kPeer, ServiceValue{int64_t{50}}), ServiceError::none);
    EXPECT_EQ(console.buffer.value, 50);

    for (const int32_t id : {4, 5, 21, 23}) {
        EXPECT_EQ(m_service->act(id, kPeer, ServiceValue{int64_t{1}}), ServiceError::hasNoAction) << id;
    }
    for (const int32_t id : {2, 3, 8, 9, 10, 12, 13, 14, 15, 16, 22, 26, 0, 40}) {
        EXPECT_EQ(m_service->act(id, kPeer, ServiceValue{int64_t{1}}), ServiceError::unknownWidgetId) << id;
    }
}

TEST_F(ConsoleServiceTest, ViewStatesAreTheEnginesForAnyWidget) {
    peer().cell_c = QL_VIEW_STATE_NOOP;
    EXPECT_EQ(m_service->viewState(6, kPeer), static_cast<uint32_t>(QL_VIEW_STATE_SHOW));
    EXPECT_EQ(m_service->viewState(1, kPeer), static_cast<uint32_t>(QL_VIEW_STATE_NOOP));
    // An id the panel does not have reads the engine's undefined widget.
    EXPECT_EQ(m_service->viewState(99, kPeer),
              static_cast<uint32_t>(m_engine.Target(99, kPeerPanel, "")->ViewState()));

    // Without the engine the view state reads 0.
    m_service->setQlContextDataSource(nullptr);
    EXPECT_EQ(m_service->viewState(6, kPeer), 0U);
}

}  // namespace
