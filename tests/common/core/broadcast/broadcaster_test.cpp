// The notification bus: weak owners, replacement per owner and key, delivery on the posting thread
// outside the lock, and handlers that change the subscriptions or post while they run.

#include <Broadcaster.h>

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <thread>
#include <vector>

using namespace VELTRANO;
using Key = Notification::Key;

namespace {

TEST(Broadcaster, DeliversToLiveOwnersOfTheKeyInOrder) {
    Broadcaster bus;
    auto first = std::make_shared<int>(1);
    auto second = std::make_shared<int>(2);
    auto other_key = std::make_shared<int>(3);
    std::vector<int> calls;
    bus.subscribe(first, Key::loginResult, [&](const Notification& n) {
        EXPECT_EQ(n.key(), Key::loginResult);
        calls.push_back(1);
    });
    bus.subscribe(second, Key::loginResult, [&](const Notification&) { calls.push_back(2); });
    bus.subscribe(other_key, Key::sessionRefreshRequest, [&](const Notification&) { calls.push_back(3); });
    bus.post(Key::loginResult);
    EXPECT_EQ(calls, (std::vector<int>{1, 2}));

    calls.clear();
    first.reset();  // gone owners are skipped
    bus.post(Key::loginResult);
    EXPECT_EQ(calls, (std::vector<int>{2}));
}

TEST(Broadcaster, SameOwnerAndKeyReplacesTheHandler) {
    Broadcaster bus;
    auto owner = std::make_shared<int>(0);
    int old_calls = 0;
    int new_calls = 0;
    bus.subscribe(owner, Key::loginResult, [&](const Notification&) { ++old_calls; });
    bus.subscribe(owner, Key::loginResult, [&](const Notification&) { ++new_calls; });
    bus.post(Key::loginResult);
    EXPECT_EQ(old_calls, 0);
    EXPECT_EQ(new_calls, 1);
}

TEST(Broadcaster, EmptyOwnerOrHandlerStoresNothing) {
    Broadcaster bus;
    int calls = 0;
    bus.subscribe(std::weak_ptr<const void>(), Key::loginResult, [&](const Notification&) { ++calls; });
    auto owner = std::make_shared<int>(0);
    bus.subscribe(owner, Key::loginResult, Broadcaster::Handler());
    bus.post(Key::loginResult);
    bus.post(Key::sessionRefreshRequest);  // no subscribers at all
    EXPECT_EQ(calls, 0);
}

TEST(Broadcaster, HandlersMayChangeSubscriptionsAndPostWhileRunning) {
    Broadcaster bus;
    auto a = std::make_shared<int>(0);
    auto b = std::make_shared<int>(0);
    int a_calls = 0;
    int b_calls = 0;
    int refresh_calls = 0;
    bus.subscribe(a, Key::loginResult, [&](const Notification&) {
        ++a_calls;
        bus.unsubscribe(b, Key::loginResult);  // b still runs this time: the list was copied
        bus.unsubscribe(a, Key::loginResult);
        bus.post(Key::sessionRefreshRequest);  // nested post on the same thread
    });
    bus.subscribe(b, Key::loginResult, [&](const Notification&) { ++b_calls; });
    bus.subscribe(b, Key::sessionRefreshRequest, [&](const Notification&) { ++refresh_calls; });
    bus.post(Key::loginResult);
    bus.post(Key::loginResult);
    EXPECT_EQ(a_calls, 1);
    EXPECT_EQ(b_calls, 1);
    EXPECT_EQ(refresh_calls, 1);
}

TEST(Broadcaster, ThrowingHandlerDoesNotStopTheOthers) {
    Broadcaster bus;
    auto a = std::make_shared<int>(0);
    auto b = std::make_shared<int>(0);
    int calls = 0;
    bus.subscribe(a, Key::loginResult,
                  [](const Notification&) { throw std::runtime_error("handler fault"); });
    bus.subscribe(b, Key::loginResult, [&](const Notification&) { ++calls; });
    bus.post(Key::loginResult);
    EXPECT_EQ(calls, 1);
}

TEST(Broadcaster, HandlerRunsOnThePostingThread) {
    Broadcaster bus;
    auto owner = std::make_shared<int>(0);
    std::thread::id ran_on;
    bus.subscribe(owner, Key::loginResult, [&](const Notification&) { ran_on = std::this_thread::get_id(); });
    std::thread poster([&] { bus.post(Key::loginResult); });
    const std::thread::id poster_id = poster.get_id();
    poster.join();
    EXPECT_EQ(ran_on, poster_id);
}

TEST(BroadcastProvider, MainStationIsOneInstance) {
    EXPECT_EQ(BroadcastProvider::broadcaster(0), BroadcastProvider::broadcaster());
    EXPECT_NE(BroadcastProvider::broadcaster(0), nullptr);
}

}  // namespace
