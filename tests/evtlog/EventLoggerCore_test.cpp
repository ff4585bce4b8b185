// The usage-event queue and its worker: the bound, the plain-function entry, the enabled flag, the end,
// the network-error bridge and the UUIDs.

#include "CollectorFixture.h"

#include <EventLoggerCore.h>
#include <TDEventLogger.h>
#include <netc.h>

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

using namespace evtlog;
using veltrano_test::eventually;

namespace {

/** Records what the worker hands on; while closed, the worker waits inside processEvent. */
class RecordingLogger final : public EventLoggerCore {
public:
    // A gated logger starts closed, so its worker stops at the first event until admit() or open()
    // is called.
    explicit RecordingLogger(bool gated = false) : m_open(!gated) {}
    ~RecordingLogger() override {
        // The gate opens first: a worker waiting in processEvent() would never finish, and
        // stopping it would hang. The worker is stopped here rather than left to the base class,
        // because it calls overrides and uses members that are gone once this destructor has run.
        open();
        stopWorker();
    }
    RecordingLogger(const RecordingLogger&) = delete;
    RecordingLogger& operator=(const RecordingLogger&) = delete;
    RecordingLogger(RecordingLogger&&) = delete;
    RecordingLogger& operator=(RecordingLogger&&) = delete;

    /** Lets `count` more events through the closed gate. */
    void admit(int count) {
        std::lock_guard<std::mutex> guard(m_mutex);
        // Admissions add up and are used one per event while the gate is closed.
        m_admitted += count;
        m_changed.notify_all();
    }
    void open() {
        std::lock_guard<std::mutex> guard(m_mutex);
        m_open = true;
        m_changed.notify_all();
    }
    /** Events the worker has started on (it may still be waiting at the gate with the last). */
    std::vector<EVENT_LOG> started() const {
        std::lock_guard<std::mutex> guard(m_mutex);
        return m_started;
    }
    int flushes() const {
        std::lock_guard<std::mutex> guard(m_mutex);
        return m_flushes;
    }

protected:
    void processEvent(EVENT_LOG& event) override {
        std::unique_lock<std::mutex> lock(m_mutex);
        // Recorded before the wait, so a test can see that the worker has taken the event off the
        // queue. The wait releases the mutex, which keeps started() usable meanwhile.
        m_started.push_back(event);
        m_changed.wait(lock, [this] { return m_open || m_admitted > 0; });
        // An open gate uses up no admissions.
        if (!m_open) {
            --m_admitted;
        }
    }
    void flushEvents() override {
        std::lock_guard<std::mutex> guard(m_mutex);
        ++m_flushes;
    }

private:
    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_open;
    int m_admitted = 0;
    std::vector<EVENT_LOG> m_started;
    int m_flushes = 0;
};

EVENT_LOG named(const std::string& name) {
    EVENT_LOG event;
    event.event_name = name;
    return event;
}

}  // namespace

// The worker holds "busy" while e0 to e99 fill the queue, so the next put is refused. admit(1)
// lets "busy" finish and the worker take e0, which leaves 99 waiting and room for one more. In the
// end 1 + 100 + 1 = 102 events were started, in the order they were put.
TEST(EventLoggerCore, QueueHoldsAHundredAndTakesMoreOnceTheWorkerTookOne) {
    RecordingLogger logger(true);
    logger.setEnable(true);
    ASSERT_EQ(logger.putEvent(named("busy")), 0u);
    // Until the worker has taken "busy", that event would fill one of the hundred places.
    ASSERT_TRUE(eventually([&] { return logger.started().size() == 1; }));  // the worker holds it
    for (int i = 0; i < 100; ++i) {
        ASSERT_EQ(logger.putEvent(named("e" + std::to_string(i))), 0u) << i;
    }
    EXPECT_EQ(logger.putEvent(named("refused")), 0xFFFFFFFFu);
    // A null record is refused and leaves the queue as it was, as the count below confirms.
    EXPECT_EQ(event_logger_putEvent(nullptr), -1);
    EXPECT_EQ(logger.pendingCount(), 100u);

    logger.admit(1);
    ASSERT_TRUE(eventually([&] { return logger.started().size() == 2; }));
    EXPECT_EQ(logger.putEvent(named("accepted")), 0u);
    logger.open();
    ASSERT_TRUE(eventually([&] { return logger.started().size() == 102; }));
    const std::vector<EVENT_LOG> seen = logger.started();
    EXPECT_EQ(seen[1].event_name, "e0");
    EXPECT_EQ(seen[100].event_name, "e99");
    EXPECT_EQ(seen[101].event_name, "accepted");  // the refused one never entered
}

struct PlainRecordCase {
    const char* name;
    EVENT_LOG_PARAM record;
    EVENT_LOG expected;
};

// googletest calls this to print the case by name when it fails.
void PrintTo(const PlainRecordCase& param, std::ostream* out) {
    *out << param.name;
}

class PlainRecord : public ::testing::TestWithParam<PlainRecordCase> {};

TEST_P(PlainRecord, BecomesTheEvent) {
    RecordingLogger logger;
    logger.setEnable(true);
    // The plain function names no logger, yet the event arrives at the one alive here, so a test
    // must have its logger constructed before calling it.
    ASSERT_EQ(event_logger_putEvent(&GetParam().record), 0);
    ASSERT_TRUE(eventually([&] { return logger.started().size() == 1; }));
    const EVENT_LOG got = logger.started()[0];
    const EVENT_LOG& want = GetParam().expected;
    // Compared field by field, so a failure tells which one differs.
    EXPECT_EQ(got.event_name, want.event_name);
    EXPECT_EQ(got.category, want.category);
    EXPECT_EQ(got.account_system, want.account_system);
    EXPECT_EQ(got.value, want.value);
    EXPECT_EQ(got.text_params, want.text_params);
    EXPECT_EQ(got.int_params, want.int_params);
}

// Each list ends at its first incomplete entry: the null value of k3 also cuts off k4, and the
// null key cuts off m. Where a key repeats, the first value stays.
const PlainRecordCase kPlainRecords[] = {
    {"ThirdTextWithoutValueEndsTheTexts",
     {"c",
      "a",
      "l",
      7,
      {{"k1", "v1"}, {"k2", "v2"}, {"k3", nullptr}, {"k4", "v4"}},
      {{"n", -3}, {nullptr, 1}, {"m", 2}}},
     {"l", 7, "c", "a", {{"k1", "v1"}, {"k2", "v2"}}, {{"n", -3}}}},
    {"RepeatedKeyKeepsItsFirstValue",
     {"c", "a", "l", 0, {{"k", "first"}, {"k", "second"}, {"j", "x"}}, {{"i", 1}, {"i", 2}}},
     {"l", 0, "c", "a", {{"j", "x"}, {"k", "first"}}, {{"i", 1}}}},
    {"NullTextsStayEmpty", {nullptr, nullptr, nullptr, -1, {}, {}}, {"", -1, "", "", {}, {}}},
};

INSTANTIATE_TEST_SUITE_P(EventLoggerCore, PlainRecord, ::testing::ValuesIn(kPlainRecords),
                         [](const ::testing::TestParamInfo<PlainRecordCase>& param_info) {
                             return std::string(param_info.param.name);
                         });

TEST(EventLoggerCore, EventsTakenWhileDisabledAreLost) {
    RecordingLogger logger;
    for (int i = 0; i < 3; ++i) {
        // The put itself succeeds while disabled; it is the worker that drops the event.
        ASSERT_EQ(logger.putEvent(named("lost")), 0u);
    }
    ASSERT_EQ(logger.putFlushEvent(), 0u);
    // The queue has to be empty before the logger is enabled, or events still waiting would be
    // processed after all.
    ASSERT_TRUE(eventually([&] { return logger.pendingCount() == 0; }));
    logger.setEnable(true);
    ASSERT_EQ(logger.putEvent(named("kept")), 0u);
    ASSERT_EQ(logger.putFlushEvent(), 0u);
    // The flush was queued behind "kept", so once it has been counted that event has been
    // processed. The count of 1 also shows that the flush put while disabled was dropped.
    ASSERT_TRUE(eventually([&] { return logger.flushes() == 1; }));
    ASSERT_EQ(logger.started().size(), 1u);
    EXPECT_EQ(logger.started()[0].event_name, "kept");
}

TEST(EventLoggerCore, AfterTheEndEveryPutIsRefused) {
    RecordingLogger logger;
    logger.setEnable(true);
    EXPECT_EQ(logger.endCoreSystem(), 0u);
    EXPECT_TRUE(logger.isStopping());
    // Valid in itself, so the refusal below is due to the end and not to the record.
    const EVENT_LOG_PARAM record{"c", "a", "l", 0, {}, {}};
    EXPECT_EQ(logger.putEvent(named("late")), 0xFFFFFFFFu);
    EXPECT_EQ(logger.putFlushEvent(), 0xFFFFFFFFu);
    EXPECT_EQ(logger.putEventBody(named("late"), 0), 0xFFFFFFFFu);
    EXPECT_EQ(event_logger_putEvent(&record), -1);
    EXPECT_EQ(logger.endCoreSystem(), 0u);  // a second end finds nothing to join
    EXPECT_TRUE(logger.started().empty());
}

// Puts from several threads, through both entries, race the end: each is queued or refused, none
// touches a freed handle (ASan, TSan), and once the end returned every put is refused.
TEST(EventLoggerCore, PutsRacingTheEndAreQueuedOrRefused) {
    // Repeated because each round can interleave the puts and the end differently.
    for (int round = 0; round < 20; ++round) {
        RecordingLogger logger;
        logger.setEnable(true);
        std::atomic<bool> go{false};
        std::atomic<bool> ended{false};
        std::atomic<int> wrong{0};
        std::vector<std::thread> putters;
        for (int t = 0; t < 4; ++t) {
            // t is copied since the loop changes it; the rest is captured by reference and stays
            // valid because the threads are joined within the round.
            putters.emplace_back([&, t] {
                // Holds the putters back until all four exist, so that their puts overlap with the
                // end.
                while (!go.load()) {
                    std::this_thread::yield();
                }
                const EVENT_LOG_PARAM record{"c", "plain", "l", t, {{"k", "v"}}, {}};
                for (int i = 0; i < 200; ++i) {
                    // Read before the put: only a put that began after the end had returned must
                    // be refused. Read afterwards, it would also condemn a put that was rightly
                    // queued just before.
                    const bool after = ended.load();
                    // The cast turns 0xFFFFFFFF into -1, so both entries can be checked alike.
                    // Even threads use the object, odd ones the plain function.
                    const std::int32_t result = (t % 2 == 0)
                                                    ? static_cast<std::int32_t>(logger.putEvent(named("obj")))
                                                    : event_logger_putEvent(&record);
                    if (result != 0 && result != -1) {
                        ++wrong;
                    }
                    if (after && result != -1) {
                        ++wrong;
                    }
                }
            });
        }
        go = true;
        logger.endCoreSystem();
        ended = true;
        // Joined before the logger goes out of scope, since the even threads call it directly.
        for (std::thread& putter : putters) {
            putter.join();
        }
        EXPECT_EQ(wrong.load(), 0) << "round " << round;
    }
}

TEST(EventLoggerCore, NetworkErrorReachesTheCollector) {
    veltrano_test::Collector collector;
    // The collector and the logger get the same key, which the "200" outcome below depends on.
    collector.setKey("core-key");
    TDEventLogger logger;
    logger.configure({collector.address("veltrano_app_dev"), "core-key"});
    logger.setEnable(true);
    netc_addr remote{};
    ASSERT_EQ(netc_pton(NETC_AF_INET4, "198.51.100.7", &remote), 0u);
    log_send_neterror(LOG_MODULE_RTP_SES, 3, &remote, 0x10, 1, 2);
    const auto events = collector.waitForEvents(1);
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].outcome, "200");
    // Compared as text, so the order of the members counts as well as their values.
    EXPECT_EQ(events[0].body,
              "{\"event_name\":\"internal_error\",\"account_system\":\"None\",\"value\":3,"
              "\"remote_ip_upper\":\"198.51.0.0\",\"target_module\":\"rtp_ses\","
              "\"error_code\":16,\"local_rtpsesid\":1,\"remote_rtpsesid\":2,\"category\":\"debug\"}");
}

TEST(EventLoggerCore, UuidsAreVersionFourAndDifferWithinOneSecond) {
    const auto wellFormed = [](const std::string& uuid) {
        // The length is tested first, so positions 14 and 19 exist when they are read. Position 14
        // holds the version digit and position 19 the variant, which is 8, 9, a or b.
        if (uuid.size() != 36 || uuid[14] != '4' || std::string("89ab").find(uuid[19]) == std::string::npos) {
            return false;
        }
        for (std::size_t i = 0; i < uuid.size(); ++i) {
            const bool dash = i == 8 || i == 13 || i == 18 || i == 23;
            // The four dash positions must hold a dash and the other places a lower-case hex
            // digit.
            if (dash ? uuid[i] != '-' : std::string("0123456789abcdef").find(uuid[i]) == std::string::npos) {
                return false;
            }
        }
        return true;
    };
    std::set<std::string> seen;
    // A thousand in quick succession: identifiers seeded only from the time in seconds would
    // repeat here and make the set smaller.
    for (int i = 0; i < 1000; ++i) {
        const std::string uuid = createSimpleUUID4();
        ASSERT_TRUE(wellFormed(uuid)) << uuid;
        seen.insert(uuid);
    }
    EXPECT_EQ(seen.size(), 1000u);
}
