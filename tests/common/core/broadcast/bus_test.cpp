// The bus as its users meet it: payloads, changes of the subscriptions during a delivery, leaving the
// bus, faulty handlers (logged, the others still called), and delivery on the main thread through the
// main queue.

#include <BroadcastStation.h>
#include <Broadcaster.h>
#include <ManualMainQueue.h>
#include <TempFolder.h>
#include <vtinternallog.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <fstream>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

using namespace VELTRANO;
using Key = Notification::Key;

namespace {

TEST(Notification, PayloadsAreReadByNameAndType) {
    Notification notification(Key::loginState);
    notification.setPayload(Notification::appendiceGeneralKey, int32_t{2});
    notification.setPayload(Notification::appendiceOldValueKey, std::string("old"));
    ASSERT_NE(notification.payload<int32_t>(), nullptr);
    EXPECT_EQ(*notification.payload<int32_t>(), 2);
    EXPECT_EQ(notification.payload<int64_t>(), nullptr);  // another type is not a match
    EXPECT_EQ(notification.payload<int32_t>(Notification::appendiceNewValueKey), nullptr);
    ASSERT_NE(notification.payload<std::string>(Notification::appendiceOldValueKey), nullptr);

    const Notification copy = notification;
    notification.setPayload(Notification::appendiceGeneralKey, int32_t{3});
    EXPECT_EQ(*copy.payload<int32_t>(), 2);  // the copy owns its payloads
    EXPECT_TRUE(copy.subject().empty());
    EXPECT_TRUE(copy.object().expired());

    const Notification user(Key::userCacheUpdated, "user-1");
    EXPECT_EQ(user.subject(), "user-1");
    EXPECT_TRUE(user.appendix().empty());
}

TEST(Bus, DeliversTheNotificationWithItsPayload) {
    Broadcaster bus;
    auto owner = std::make_shared<int>(0);
    std::vector<std::string> seen;
    bus.subscribe(owner, Key::userCacheUpdated, [&](const Notification& n) {
        const auto* count = n.payload<int>();
        seen.push_back(n.subject() + ":" + (count ? std::to_string(*count) : "none"));
    });
    Notification with_payload(Key::userCacheUpdated, "u1");
    with_payload.setPayload(Notification::appendiceGeneralKey, 4);
    bus.post(with_payload);
    bus.post(Key::userCacheUpdated);
    EXPECT_EQ(seen, (std::vector<std::string>{"u1:4", ":none"}));
}

TEST(Bus, SubscriptionsChangedInsideAHandlerApplyFromTheNextDelivery) {
    Broadcaster bus;
    auto first = std::make_shared<int>(1);
    auto second = std::make_shared<int>(2);
    auto late = std::make_shared<int>(3);
    std::vector<int> calls;
    bus.subscribe(first, Key::roomEvent, [&](const Notification&) {
        calls.push_back(1);
        bus.unsubscribe(second, Key::roomEvent);
        bus.subscribe(late, Key::roomEvent, [&](const Notification&) { calls.push_back(3); });
    });
    bus.subscribe(second, Key::roomEvent, [&](const Notification&) { calls.push_back(2); });

    bus.post(Key::roomEvent);
    EXPECT_EQ(calls, (std::vector<int>{1, 2}));  // the removed owner still runs, the new one not yet
    calls.clear();
    bus.post(Key::roomEvent);
    EXPECT_EQ(calls, (std::vector<int>{1, 3}));
}

TEST(Bus, OwnerIsKeptAliveWhileItsHandlerRuns) {
    Broadcaster bus;
    auto owner = std::make_shared<int>(0);
    const std::weak_ptr<int> watch = owner;
    bool alive_after_release = false;
    bus.subscribe(owner, Key::studioExited, [&](const Notification&) {
        owner.reset();  // the last reference outside the bus
        alive_after_release = !watch.expired();
    });
    bus.post(Key::studioExited);
    EXPECT_TRUE(alive_after_release);
    EXPECT_TRUE(watch.expired());
    bus.post(Key::studioExited);  // skipped now
}

TEST(Bus, LeavingTheBus) {
    Broadcaster bus;
    auto leaver = std::make_shared<int>(0);
    auto stayer = std::make_shared<int>(0);
    int leaver_calls = 0;
    int stayer_calls = 0;
    bus.subscribe(leaver, Key::loginState, [&](const Notification&) { ++leaver_calls; });
    bus.subscribe(leaver, Key::sessionState, [&](const Notification&) { ++leaver_calls; });
    bus.subscribe(leaver, Key::roomEvent, [&](const Notification&) { ++leaver_calls; });
    bus.subscribe(stayer, Key::roomEvent, [&](const Notification&) { ++stayer_calls; });

    // Owner and key: that key only; its emptied list stays known.
    bus.unsubscribe(leaver, Key::loginState);
    bus.unsubscribe(leaver, Key::countryCode);  // never subscribed: ignored
    bus.post(Key::loginState);
    bus.post(Key::sessionState);
    EXPECT_EQ(leaver_calls, 1);
    EXPECT_EQ(bus.keys(), (std::vector<Key>{Key::loginState, Key::sessionState, Key::roomEvent}));

    // Owner only: every key of the owner; keys left without subscribers are gone.
    bus.unsubscribe(leaver);
    bus.post(Key::sessionState);
    bus.post(Key::roomEvent);
    EXPECT_EQ(leaver_calls, 1);
    EXPECT_EQ(stayer_calls, 1);
    EXPECT_EQ(bus.keys(), (std::vector<Key>{Key::roomEvent}));

    // An empty owner changes nothing.
    bus.unsubscribe(std::weak_ptr<const void>());
    bus.unsubscribe(std::weak_ptr<const void>(), Key::roomEvent);
    bus.post(Key::roomEvent);
    EXPECT_EQ(stayer_calls, 2);
}

// The process-wide internal log, written into a folder of the test and read back.
class BusLog : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_dir.made());
        m_log = IVTInternalLog::getSingletonInstance();
        m_log->start(m_dir.path().string() + "/");
    }
    void TearDown() override { m_log->end(); }

    std::vector<std::string> linesWith(const std::string& text) {
        m_log->end();  // writes every queued line
        std::vector<std::string> found;
        std::ifstream file(m_dir.file("VTInternalLog0"));
        for (std::string line; std::getline(file, line);) {
            if (line.find(text) != std::string::npos) {
                found.push_back(line);
            }
        }
        return found;
    }

    veltrano_test::TempFolder m_dir{"veltrano-bus"};
    std::shared_ptr<IVTInternalLog> m_log;
};

TEST_F(BusLog, ThrowingHandlerIsLoggedOnceAndTheRestStillRun) {
    Broadcaster bus;
    auto first = std::make_shared<int>(0);
    auto thrower = std::make_shared<int>(0);
    auto third = std::make_shared<int>(0);
    auto odd_thrower = std::make_shared<int>(0);
    std::vector<int> calls;
    bus.subscribe(first, Key::profileUpdated, [&](const Notification&) { calls.push_back(1); });
    bus.subscribe(thrower, Key::profileUpdated, [&](const Notification&) {
        calls.push_back(2);
        throw std::runtime_error("profile handler fault");
    });
    bus.subscribe(third, Key::profileUpdated, [&](const Notification&) { calls.push_back(3); });
    bus.subscribe(odd_thrower, Key::partUploaded, [](const Notification&) { throw 42; });

    bus.post(Key::profileUpdated);
    bus.post(Key::partUploaded);
    EXPECT_EQ(calls, (std::vector<int>{1, 2, 3}));

    const std::vector<std::string> lines = linesWith("Broadcaster handler exception");
    ASSERT_EQ(lines.size(), 2U);
    EXPECT_NE(lines[0].find("ERR OTHER Broadcaster handler exception key:8 what:profile handler fault"),
              std::string::npos)
        << lines[0];
    EXPECT_NE(lines[1].find("ERR OTHER Broadcaster handler exception key:9 what:unknown"), std::string::npos)
        << lines[1];

    // The subscriptions are unchanged by the fault.
    calls.clear();
    bus.post(Key::profileUpdated);
    EXPECT_EQ(calls, (std::vector<int>{1, 2, 3}));
}

// Delivery on the main thread: a manual main queue stands for the main loop; its thread is the test's.
class MainThreadBus : public testing::Test {
protected:
    void SetUp() override {
        m_previous = MainQueue::install(m_queue);
        m_main = BroadcastStation::shared().main();
        ASSERT_NE(m_main, nullptr);
        m_main->subscribe(m_owner, Key::roomEvent, [this](const Notification& n) {
            const int* value = n.payload<int>();
            m_received.push_back(value ? *value : -1);
            m_on_main.push_back(std::this_thread::get_id() == m_main_thread);
        });
    }
    void TearDown() override {
        m_main->unsubscribe(m_owner);
        m_queue->shutdown();
        MainQueue::install(m_previous);
    }

    static Notification roomEvent(int value) {
        Notification n(Key::roomEvent);
        n.setPayload(Notification::appendiceGeneralKey, value);
        return n;
    }

    std::shared_ptr<ManualMainQueue> m_queue = std::make_shared<ManualMainQueue>();
    std::shared_ptr<MainQueue> m_previous;
    std::shared_ptr<Broadcaster> m_main;
    std::shared_ptr<int> m_owner = std::make_shared<int>(0);
    const std::thread::id m_main_thread = std::this_thread::get_id();
    std::vector<int> m_received;
    std::vector<bool> m_on_main;
};

TEST_F(MainThreadBus, FromAWorkerArrivesOnTheMainThreadAfterThePosterReturnsInPostOrder) {
    Broadcaster other;  // whichever broadcaster is used, delivery goes to the main one
    std::thread worker([&] {
        for (int i = 0; i < 50; ++i) {
            (i % 2 == 0 ? *m_main : other).postOnMainThread(roomEvent(i));
        }
    });
    worker.join();
    EXPECT_TRUE(m_received.empty());  // the poster has returned; nothing ran yet
    EXPECT_EQ(m_queue->pendingCount(), 50U);

    m_queue->runPending();
    std::vector<int> expected(50);
    for (int i = 0; i < 50; ++i) {
        expected[static_cast<std::size_t>(i)] = i;
    }
    EXPECT_EQ(m_received, expected);
    EXPECT_TRUE(std::all_of(m_on_main.begin(), m_on_main.end(), [](bool on) { return on; }));
}

TEST_F(MainThreadBus, FromTheMainThreadArrivesBeforeItReturns) {
    Broadcaster other;
    other.postOnMainThread(roomEvent(7));
    EXPECT_EQ(m_received, (std::vector<int>{7}));
    m_main->postOnMainThread(Key::roomEvent);
    EXPECT_EQ(m_received, (std::vector<int>{7, -1}));
    EXPECT_EQ(m_queue->pendingCount(), 0U);
}

TEST_F(MainThreadBus, PayloadIsCopiedForTheQueue) {
    std::thread worker([&] {
        Notification n = roomEvent(1);
        m_main->postOnMainThread(n);
        n.setPayload(Notification::appendiceGeneralKey, 2);  // after the post: not seen
    });
    worker.join();
    m_queue->runPending();
    EXPECT_EQ(m_received, (std::vector<int>{1}));
}

TEST_F(MainThreadBus, WithoutAQueueTheNotificationIsDropped) {
    m_queue->shutdown();
    std::thread([&] { m_main->postOnMainThread(roomEvent(1)); }).join();
    MainQueue::install(nullptr);
    m_main->postOnMainThread(roomEvent(2));  // no queue: not even the main thread is known
    std::thread([&] { m_main->postOnMainThread(roomEvent(3)); }).join();
    EXPECT_TRUE(m_received.empty());
}

TEST(BroadcastStation, HoldsOnlyTheMainBroadcaster) {
    BroadcastStation& station = BroadcastStation::shared();
    EXPECT_EQ(&station, &BroadcastStation::shared());
    ASSERT_NE(station.main(), nullptr);
    EXPECT_EQ(station.main(), station.broadcaster(BroadcastStation::Caster::main));
    EXPECT_EQ(station.broadcaster(static_cast<BroadcastStation::Caster>(1)), nullptr);
    EXPECT_EQ(BroadcastProvider::broadcaster(), station.main());
    EXPECT_EQ(BroadcastProvider::broadcaster(3), nullptr);
}

// Threads post, subscribe and leave at once; each live subscriber gets each post it was there for.
TEST(Bus, ConcurrentPostsAndSubscriptionChanges) {
    Broadcaster bus;
    auto steady = std::make_shared<int>(0);
    std::atomic<int> steady_calls{0};
    bus.subscribe(steady, Key::logEnabled, [&](const Notification&) { steady_calls.fetch_add(1); });
    constexpr int kPostsPerThread = 300;
    std::vector<std::thread> posters;
    for (int t = 0; t < 3; ++t) {
        posters.emplace_back([&] {
            for (int i = 0; i < kPostsPerThread; ++i) {
                bus.post(Key::logEnabled);
            }
        });
    }
    std::thread churn([&] {
        for (int i = 0; i < 300; ++i) {
            auto passing = std::make_shared<int>(i);
            bus.subscribe(passing, Key::logEnabled,
                          [passing_weak = std::weak_ptr<int>(passing)](const Notification&) {
                              EXPECT_FALSE(passing_weak.expired());
                          });
            if (i % 2 == 0) {
                bus.unsubscribe(passing);
            }
        }
    });
    for (std::thread& poster : posters) {
        poster.join();
    }
    churn.join();
    EXPECT_EQ(steady_calls.load(), 3 * kPostsPerThread);
}

}  // namespace
