// The analytics uploader against the local collector over real HTTPS: the request, the body format, the
// pending list and its walk, retries, and the end during a stalled exchange.

#include "CollectorFixture.h"

#include <InternalLogWatch.h>
#include <TDEventLogger.h>

#include <gtest/gtest.h>

#include <thread>

using namespace evtlog;
using veltrano_test::CollectedEvent;
using veltrano_test::Collector;
using veltrano_test::eventually;

namespace {

// Events go through a TDEventLogger, and two records are compared: the requests the collector saw,
// one entry per attempt, and the events the logger still holds as pending. sendEventLog adds its
// event to that list and walks it before returning, so results can be read at once; given nullptr
// it walks without adding. It gives 0 when the list empties and -1 when an event stays.
// Configuring an empty address and key lets events pile up unsent. The last test goes through
// putEvent and the worker instead.
constexpr const char* kKey = "wk-1f6b0c9e";

EVENT_LOG numbered(int n) {
    EVENT_LOG event;
    event.event_name = "e" + std::to_string(n);
    event.account_system = "acc";
    event.category = "user_operation";
    return event;
}

std::vector<std::string> names(const std::vector<EVENT_LOG>& events) {
    std::vector<std::string> out;
    for (const EVENT_LOG& event : events) {
        out.push_back(event.event_name);
    }
    return out;
}

// One text per attempt in arrival order: an HTTP status such as "200", or "dropped" or "stalled"
// when no answer was given. Comparing the whole list therefore also checks the number of tries.
std::vector<std::string> outcomes(const std::vector<CollectedEvent>& events) {
    std::vector<std::string> out;
    for (const CollectedEvent& event : events) {
        out.push_back(event.outcome);
    }
    return out;
}

class Upload : public ::testing::Test {
protected:
    void SetUp() override {
        m_collector.setKey(kKey);
        m_logger.configure({m_collector.address("veltrano_app_prod"), kKey});
    }
    // Declared before the logger so that it is destroyed after it; the logger never outlives the
    // server it talks to.
    Collector m_collector;
    TDEventLogger m_logger;
};

}  // namespace

TEST_F(Upload, PostsTheFlatBodyWithTheTwoHeaderLinesToThePostbackPath) {
    EVENT_LOG quit;
    quit.event_name = "quit";
    quit.account_system = "member-id";
    quit.category = "user_operation";
    EXPECT_EQ(m_logger.sendEventLog(&quit), 0);
    const auto events = m_collector.events();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].path, "/postback/v3/event/veltrano_source/veltrano_app_prod");
    EXPECT_EQ(
        Collector::ownLines(events[0]),
        (std::vector<std::string>{"Content-Type: application/json", std::string("X-TD-Write-Key: ") + kKey}));
    // The value was never set on the event, yet it is written as 0.
    EXPECT_EQ(events[0].body,
              "{\"event_name\":\"quit\",\"account_system\":\"member-id\",\"value\":0,\"category\":\"user_"
              "operation\"}");
    EXPECT_TRUE(m_logger.pendingEvents().empty());
}

struct BodyCase {
    const char* name;
    EVENT_LOG event;
    const char* body;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// BodyCase; failures then show the case name instead of raw bytes.
void PrintTo(const BodyCase& param, std::ostream* out) {
    *out << param.name;
}

class Body : public ::testing::TestWithParam<BodyCase> {};

TEST_P(Body, IsWrittenExactly) {
    EXPECT_EQ(TDEventLogger::make_td_event_log_body(GetParam().event), GetParam().body);
}

const BodyCase kBodies[] = {
    {"EscapesQuoteBackslashTabAndControlBytes",
     {"a\"b", 0, "c", "n", {{"t", std::string("q\"b\\t\tx\x01y\x0b\n\r\b\f") + "\xc3\xa9"}}, {}},
     "{\"event_name\":\"n\",\"account_system\":\"a\\\"b\",\"value\":0,"
     "\"t\":\"q\\\"b\\\\t\\tx\\u0001y\\u000b\\n\\r\\b\\f\xc3\xa9\",\"category\":\"c\"}"},
    {"TextsInKeyOrderThenIntegersThenCategory",
     {"", -5, "debug", "x", {{"b", "2"}, {"a", "1"}}, {{"z", -7}, {"timestamp", 1767000000123}}},
     "{\"event_name\":\"x\",\"account_system\":\"\",\"value\":-5,\"a\":\"1\",\"b\":\"2\","
     "\"timestamp\":1767000000123,\"z\":-7,\"category\":\"debug\"}"},
};

INSTANTIATE_TEST_SUITE_P(Upload, Body, ::testing::ValuesIn(kBodies),
                         [](const ::testing::TestParamInfo<BodyCase>& param_info) {
                             // GoogleTest accepts only unique names made of letters, digits and
                             // underscores here.
                             return std::string(param_info.param.name);
                         });

// Uses no fixture, because Upload configures its logger in SetUp and this one must start without
// an address.
TEST(UploadList, KeepsTheNewestHundredUntilConfiguredThenSendsThemOldestFirst) {
    Collector collector;
    collector.setKey(kKey);
    TDEventLogger logger;
    for (int i = 1; i <= 150; ++i) {
        // The event is freed at the end of this statement, so the names checked below must come
        // from the logger's own copy.
        ASSERT_EQ(logger.sendEventLog(std::make_unique<EVENT_LOG>(numbered(i)).get()), -1);
    }
    const auto kept = logger.pendingEvents();
    ASSERT_EQ(kept.size(), 100u);
    EXPECT_EQ(kept.front().event_name, "e51");
    EXPECT_EQ(kept.back().event_name, "e150");
    EXPECT_TRUE(collector.events().empty());

    logger.configure({collector.address("veltrano_app_dev"), kKey});
    // Adding e151 to the full list pushes out e51 before the walk, which leaves e52 to e151, again
    // 100 events.
    const EVENT_LOG last = numbered(151);
    EXPECT_EQ(logger.sendEventLog(&last), 0);
    const auto events = collector.events();
    ASSERT_EQ(events.size(), 100u);
    // The opening brace, the quoted key event_name (12 characters) and the colon take 14
    // characters, so the name's opening quote is at index 14.
    EXPECT_EQ(events.front().body.find("\"e52\""), 14u);
    EXPECT_EQ(events.back().body.find("\"e151\""), 14u);
    EXPECT_EQ(events.front().path, "/postback/v3/event/veltrano_source/veltrano_app_dev");
    EXPECT_TRUE(logger.pendingEvents().empty());
}

TEST_F(Upload, AnEventAnsweredWithAnErrorKeepsItsPlaceWhileLaterOnesAreSent) {
    m_logger.sendEventLog(nullptr);
    m_collector.answer(500, 1);
    m_logger.configure({"", ""});
    for (int i = 1; i <= 3; ++i) {
        const EVENT_LOG event = numbered(i);
        m_logger.sendEventLog(&event);
    }
    m_logger.configure({m_collector.address("veltrano_app_prod"), kKey});
    // The single 500 goes to e1, which is not retried within this walk; e2 and e3 follow with 200.
    // The result is -1 because e1 remains.
    EXPECT_EQ(m_logger.sendEventLog(nullptr), -1);
    EXPECT_EQ(outcomes(m_collector.events()), (std::vector<std::string>{"500", "200", "200"}));
    EXPECT_EQ(names(m_logger.pendingEvents()), std::vector<std::string>{"e1"});
    const EVENT_LOG fourth = numbered(4);
    EXPECT_EQ(m_logger.sendEventLog(&fourth), 0);
    // Three earlier requests plus e1 again and e4.
    EXPECT_EQ(m_collector.events().size(), 5u);
}

TEST_F(Upload, AWrongWriteKeyIsRefusedAndTheEventStays) {
    m_logger.configure({m_collector.address("veltrano_app_prod"), "wrong"});
    const EVENT_LOG event = numbered(1);
    EXPECT_EQ(m_logger.sendEventLog(&event), -1);
    EXPECT_EQ(outcomes(m_collector.events()), std::vector<std::string>{"403"});
    EXPECT_EQ(names(m_logger.pendingEvents()), std::vector<std::string>{"e1"});
}

TEST_F(Upload, TwoTransportFailuresThenSuccessRemovesTheEvent) {
    m_collector.drop(2);
    const EVENT_LOG event = numbered(1);
    // Both retries happen inside this one call.
    EXPECT_EQ(m_logger.sendEventLog(&event), 0);
    EXPECT_EQ(outcomes(m_collector.events()), (std::vector<std::string>{"dropped", "dropped", "200"}));
    EXPECT_TRUE(m_logger.pendingEvents().empty());
}

// Three transport failures end the walk: the later events wait for the next one, untried. The failure is
// logged with its address, never with the write key.
TEST_F(Upload, ATransportFailureEndsTheWalkAndTheKeyIsNeverLogged) {
    veltrano_test::InternalLogWatch log;
    m_logger.configure({"", ""});
    const EVENT_LOG first = numbered(1);
    const EVENT_LOG second = numbered(2);
    m_logger.sendEventLog(&first);
    m_logger.sendEventLog(&second);
    m_logger.configure({m_collector.address("veltrano_app_prod"), kKey});
    // Exactly enough drops for the three tries of e1. Had the walk gone on, e2 would have been
    // answered and a fourth outcome would appear.
    m_collector.drop(3);
    EXPECT_EQ(m_logger.sendEventLog(nullptr), -1);
    EXPECT_EQ(outcomes(m_collector.events()), (std::vector<std::string>{"dropped", "dropped", "dropped"}));
    EXPECT_EQ(names(m_logger.pendingEvents()), (std::vector<std::string>{"e1", "e2"}));
    log.end();
    // Shows that the watch did capture the failure; without this, the check for the key could pass
    // on an empty log.
    EXPECT_FALSE(log.matching({"qlt_http"}).empty());
    EXPECT_TRUE(log.matching({kKey}).empty());
}

// The end during a stalled exchange: once the logger is stopping, the failed POST is not tried again and
// nothing after it is sent, so the end waits for that one exchange only.
TEST_F(Upload, TheEndWaitsForTheCurrentExchangeOnly) {
    m_collector.stall(true);
    m_logger.setEnable(true);
    ASSERT_EQ(m_logger.putEvent(numbered(1)), 0u);
    ASSERT_EQ(m_logger.putEvent(numbered(2)), 0u);
    ASSERT_TRUE(eventually([&] { return m_collector.stalled() == 1; }));
    // endCoreSystem blocks until the exchange is over, so it needs its own thread while this one
    // releases the stall.
    std::thread ender([&] { m_logger.endCoreSystem(); });
    // Releasing the stall before the logger is stopping would let it retry e1 or go on to e2.
    ASSERT_TRUE(eventually([&] { return m_logger.isStopping(); }));
    m_collector.stall(false);  // the stalled request is dropped unanswered
    ender.join();
    EXPECT_EQ(outcomes(m_collector.events()), std::vector<std::string>{"stalled"});
    // e2 was accepted by putEvent but had not reached the pending list.
    EXPECT_EQ(names(m_logger.pendingEvents()), std::vector<std::string>{"e1"});
    EXPECT_EQ(m_logger.putEvent(numbered(3)), 0xFFFFFFFFu);
}
