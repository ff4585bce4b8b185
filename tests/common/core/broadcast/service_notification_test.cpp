// Service notifications: the exact JSON text towards the pages, its Base64 form, the "core"
// notification that carries it (at once on the main thread, queued in order from other threads), and
// the broadcaster the services share.

#include <BridgeBroadcaster.h>
#include <BroadcastStation.h>
#include <ManualMainQueue.h>
#include <NotificationCenter.h>
#include <ServiceBroadcaster.h>
#include <ServiceNotification.h>

#include <Base64Codec.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <thread>
#include <vector>

using namespace VELTRANO;

namespace {

const char* const kServiceId = "4BEBE863-E2D6-4FAC-B8CB-55586F405DD1";

ServiceNotification plain() {
    ServiceNotification n;
    n.serviceId = kServiceId;
    n.widgetId = 3;
    return n;
}

const std::string kPlainText = std::string("{\n\"serviceId\": \"") + kServiceId +
                               "\",\n"
                               "\"widgetId\": 3,\n"
                               "\"entityId\": \"\",\n"
                               "\"transactionId\": -1,\n"
                               "\"error\": {\n"
                               "\"code\": 0,\n"
                               "\"message\": \"\"\n"
                               "}\n"
                               "}";

TEST(ServiceNotification, PlainNotificationIsExactlyTheBaseMembers) {
    const ServiceNotification n = plain();
    EXPECT_EQ(n.jsonText(), kPlainText);
    const std::string encoded = n.encodedMessage();
    EXPECT_EQ(encoded, Base64Codec::encode(kPlainText));
    EXPECT_EQ(encoded.size() % 4, 0U);  // "=" padding keeps whole groups
    EXPECT_EQ(Base64Codec::decode(encoded), kPlainText);
}

// The members after "error", each written alone.
struct TailCase {
    const char* name;
    ServiceNotification notification;
    std::string tail;  // the text after the error object's closing brace
};

ServiceNotification with(void (*fill)(ServiceNotification&)) {
    ServiceNotification n = plain();
    fill(n);
    return n;
}

const TailCase kTailCases[] = {
    {"RealValueKeepsItsFraction", with([](ServiceNotification& n) { n.value = 1.0; }),
     ",\n\"value\": 1.0\n}"},
    {"IntegerValue", with([](ServiceNotification& n) { n.value = int64_t{1}; }), ",\n\"value\": 1\n}"},
    {"ShortestRealThatReadsBack", with([](ServiceNotification& n) { n.value = 0.1; }),
     ",\n\"value\": 0.1\n}"},
    {"BoolValue", with([](ServiceNotification& n) { n.value = false; }), ",\n\"value\": false\n}"},
    {"TextValueEscapes", with([](ServiceNotification& n) { n.value = std::string("a\"b\\c\n\xC3\xA9"); }),
     ",\n\"value\": \"a\\\"b\\\\c\\n\xC3\xA9\"\n}"},
    {"TextList", with([](ServiceNotification& n) {
         n.value = std::vector<std::string>{"x", "y"};
     }),
     ",\n\"value\": [\n\"x\",\n\"y\"\n]\n}"},
    {"BoolList", with([](ServiceNotification& n) {
         n.value = std::vector<bool>{true, false};
     }),
     ",\n\"value\": [\ntrue,\nfalse\n]\n}"},
    {"EmptyOptions", with([](ServiceNotification& n) { n.options = std::vector<int64_t>{}; }),
     ",\n\"options\": []\n}"},
    {"RealOptions", with([](ServiceNotification& n) {
         n.options = std::vector<double>{0.5, 2.0};
     }),
     ",\n\"options\": [\n0.5,\n2.0\n]\n}"},
    {"MixedRange", with([](ServiceNotification& n) {
         n.range = ServiceValueRange{int64_t{0}, 1.0};
     }),
     ",\n\"range\": {\n\"lowerBound\": 0,\n\"upperBound\": 1.0\n}\n}"},
    {"RangeWithOneBound", with([](ServiceNotification& n) {
         n.range = ServiceValueRange{std::nullopt, int64_t{9}};
     }),
     ",\n\"range\": {\n\"upperBound\": 9\n}\n}"},
    {"State", with([](ServiceNotification& n) { n.state = 2U; }), ",\n\"state\": 2\n}"},
    {"NoneDefaultIsLeftOut", with([](ServiceNotification& n) { n.defaultValue.emplace(); }), "\n}"},
    {"AllInOrder", with([](ServiceNotification& n) {
         n.value = std::string("v");
         n.defaultValue = int64_t{5};
         n.options = std::vector<std::string>{"a"};
         n.range = ServiceValueRange{int64_t{1}, int64_t{2}};
         n.state = 1U;
     }),
     ",\n\"state\": 1,\n\"range\": {\n\"lowerBound\": 1,\n\"upperBound\": 2\n},\n\"options\": [\n\"a\"\n],\n"
     "\"defaultValue\": 5,\n\"value\": \"v\"\n}"},
};

class ServiceNotificationTail : public testing::TestWithParam<TailCase> {};

TEST_P(ServiceNotificationTail, OptionalMembersOnlyWhenPresentInOrder) {
    const std::string text = GetParam().notification.jsonText();
    const std::string head = kPlainText.substr(0, kPlainText.size() - 2);  // up to the error's "}"
    ASSERT_EQ(text.substr(0, head.size()), head) << text;
    EXPECT_EQ(text.substr(head.size()), GetParam().tail) << text;
}

INSTANTIATE_TEST_SUITE_P(ServiceNotification, ServiceNotificationTail, testing::ValuesIn(kTailCases),
                         [](const testing::TestParamInfo<TailCase>& param_info) {
                             return param_info.param.name;
                         });

TEST(ServiceNotification, AnswerCarriesItsCommandAndError) {
    ServiceNotification n = plain();
    n.entityId = "tool-1";
    n.transactionId = 42;
    n.error = ServiceError::unknownWidgetId;
    const std::string text = n.jsonText();
    EXPECT_NE(text.find("\"entityId\": \"tool-1\",\n\"transactionId\": 42,\n\"error\": {\n\"code\": 4,\n"),
              std::string::npos)
        << text;
    EXPECT_EQ(ServiceError::internal.code, 14);
    EXPECT_TRUE(ServiceError::internal.message.empty());
}

// The "core" notification reaches observers on the main thread; a manual queue stands for the loop.
class CoreNotification : public testing::Test {
protected:
    void SetUp() override {
        m_previous = MainQueue::install(m_queue);
        m_observer = NotificationCenter::defaultCenter().addObserver(
            BridgeBroadcaster::kNotificationName, [this](const std::string&, const std::string& payload) {
                m_payloads.push_back(Base64Codec::decode(payload));
                m_on_main.push_back(std::this_thread::get_id() == m_main_thread);
            });
    }
    void TearDown() override {
        NotificationCenter::defaultCenter().removeObserver(m_observer);
        m_queue->shutdown();
        MainQueue::install(m_previous);
    }

    static ServiceNotification numbered(int64_t transaction) {
        ServiceNotification n = plain();
        n.transactionId = transaction;
        return n;
    }

    std::shared_ptr<ManualMainQueue> m_queue = std::make_shared<ManualMainQueue>();
    std::shared_ptr<MainQueue> m_previous;
    NotificationCenter::ObserverId m_observer = 0;
    const std::thread::id m_main_thread = std::this_thread::get_id();
    std::vector<std::string> m_payloads;
    std::vector<bool> m_on_main;
};

TEST_F(CoreNotification, OnTheMainThreadObserversRunBeforePostReturns) {
    BridgeBroadcaster::post(plain());
    ASSERT_EQ(m_payloads.size(), 1U);
    EXPECT_EQ(m_payloads[0], kPlainText);
}

TEST_F(CoreNotification, FromAWorkerArrivesOnTheMainThreadInPostOrder) {
    auto shared = std::make_shared<ServiceBroadcaster>();
    std::thread worker([&] {
        for (int64_t i = 0; i < 20; ++i) {
            if (i % 2 == 0) {
                BridgeBroadcaster::post(numbered(i));
            } else {
                shared->broadcast(numbered(i));
            }
        }
    });
    worker.join();
    EXPECT_TRUE(m_payloads.empty());
    m_queue->runPending();
    ASSERT_EQ(m_payloads.size(), 20U);
    for (std::size_t i = 0; i < m_payloads.size(); ++i) {
        EXPECT_NE(m_payloads[i].find("\"transactionId\": " + std::to_string(i) + ",\n"), std::string::npos)
            << m_payloads[i];
    }
    EXPECT_TRUE(std::all_of(m_on_main.begin(), m_on_main.end(), [](bool on) { return on; }));
}

TEST(ServiceBroadcaster, OwnSubscriptionLastsUntilFinalizeAndServicesKeepTheirs) {
    const auto main = BroadcastStation::shared().main();
    ASSERT_NE(main, nullptr);
    auto service_broadcaster = std::make_shared<ServiceBroadcaster>();
    auto service = std::make_shared<int>(0);
    int service_calls = 0;

    service_broadcaster->initialize();
    auto has_reserved = [&] {
        const auto keys = main->keys();
        return std::find(keys.begin(), keys.end(), Notification::Key::serviceReserved) != keys.end();
    };
    EXPECT_TRUE(has_reserved());
    main->post(Notification::Key::serviceReserved);  // its handler does nothing

    service_broadcaster->subscribe(service, Notification::Key::studioExited,
                                   [&](const Notification&) { ++service_calls; });
    service_broadcaster->finalize();
    EXPECT_FALSE(has_reserved());
    main->post(Notification::Key::studioExited);
    EXPECT_EQ(service_calls, 1);

    service_broadcaster->unsubscribe(service, Notification::Key::studioExited);
    main->post(Notification::Key::studioExited);
    EXPECT_EQ(service_calls, 1);
}

}  // namespace
