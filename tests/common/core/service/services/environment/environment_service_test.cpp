// The "Environment" service over the real checker model routed through a real engine object; the
// checker's measurements are scripted.

#include <EnvironmentService.h>

#include <EnvCheckerFixture.h>
#include <Identifier.h>
#include <QLContext.h>
#include <ServiceBroadcasterDelegate.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using namespace VELTRANO;
using envtest::EnvCheckerTest;
using qlenv::QLENV_STATE_CPUPERCHECK;
using qlenv::QLENV_STATE_END;
using qlenv::QLENV_STATE_V4CHECK;
using qlenv::QLENV_STATE_V4READY;

class NullBroadcaster final : public ServiceBroadcasterDelegate {
public:
    void subscribe(const std::shared_ptr<const void>&, Notification::Key, Broadcaster::Handler) override {}
    void unsubscribe(const std::shared_ptr<const void>&, Notification::Key) override {}
    void broadcast(const ServiceNotification&) override {}
};

class EnvironmentServiceTest : public EnvCheckerTest {
protected:
    void SetUp() override {
        EnvCheckerTest::SetUp();
        m_service->setQlContextDataSource(m_context);
    }
    int64_t number(int32_t widget_id) { return std::get<int64_t>(*m_service->value(widget_id, "e").value); }

    std::shared_ptr<QLContext> m_context = std::make_shared<QLContext>(&m_app, nullptr);
    std::shared_ptr<EnvironmentService> m_service =
        std::make_shared<EnvironmentService>(std::make_shared<NullBroadcaster>(), nullptr);
};

TEST_F(EnvironmentServiceTest, Identity) {
    EXPECT_EQ(m_service->id(), "196F7522-3E69-4575-800B-5828C7227B68");
    EXPECT_EQ(m_service->id(), Identifier::Service::environment);
    EXPECT_EQ(m_service->name(), "Environment");
    EXPECT_EQ(m_service->version(), "2.0.0");
}

TEST_F(EnvironmentServiceTest, BeforeTheCheckerStartsEverythingReadsAsUndefined) {
    EXPECT_EQ(number(7), 0);
    EXPECT_EQ(std::get<bool>(*m_service->value(1, "").value), false);
    EXPECT_TRUE(std::get<std::vector<int64_t>>(*m_service->value(10, "").value).empty());
    EXPECT_EQ(m_service->act(15, "", ServiceValue{}), ServiceError::none);
}

TEST_F(EnvironmentServiceTest, ReadsTheResultsOfAFullRun) {
    m_checker.cpu = qlenv::QLEnvResult{0, 6200};
    initialize();
    model().Start();
    ASSERT_TRUE(pumpUntilState(QLENV_STATE_V4READY));
    EXPECT_EQ(m_service->act(2, "x", ServiceValue{int64_t{1}}), ServiceError::none);  // start
    ASSERT_TRUE(pumpUntilState(QLENV_STATE_END));

    EXPECT_EQ(number(13), 5000);
    EXPECT_EQ(number(14), 2);
    EXPECT_EQ(number(7), 1);
    EXPECT_EQ(number(16), 11);
    const auto entries = std::get<std::vector<int64_t>>(*m_service->value(10, "").value);
    EXPECT_EQ(entries, std::vector<int64_t>(25, 100 - 30));
    EXPECT_EQ(std::get<bool>(*m_service->value(6, "").value), false);  // buttons have no on state
}

TEST_F(EnvironmentServiceTest, TerminateWithAValueEndsTheRun) {
    m_gate.holdType(qlenv::QLENV_RESULT_CPU);
    initialize();
    startFullRun();
    ASSERT_TRUE(pumpUntilState(QLENV_STATE_CPUPERCHECK));
    EXPECT_EQ(m_service->act(15, "", ServiceValue{std::string("now")}), ServiceError::none);
    ASSERT_TRUE(pumpUntilState(QLENV_STATE_V4CHECK));
    m_gate.release();
}

TEST_F(EnvironmentServiceTest, ErrorsByWidget) {
    initialize();
    EXPECT_EQ(m_service->act(7, "", ServiceValue{int64_t{1}}).code, 4);
    EXPECT_EQ(m_service->act(10, "", ServiceValue{int64_t{1}}).code, 4);
    for (int32_t id = 1; id <= 17; ++id) {
        EXPECT_EQ(*m_service->appendix(id, "").error, ServiceError::hasNoAppendix) << id;
        EXPECT_TRUE(m_service->value(id, "").value.has_value()) << id;
    }
    for (int32_t id : {0, -1, 18, 40}) {
        EXPECT_EQ(m_service->appendix(id, "").error->code, 4) << id;
        EXPECT_EQ(m_service->value(id, "").error->code, 4) << id;
        EXPECT_FALSE(m_service->value(id, "").value.has_value()) << id;
        EXPECT_EQ(m_service->act(id, "", ServiceValue{}).code, 4) << id;
    }
}

}  // namespace
