/*
 * Checks how named notifications travel from a posting thread to their observers. A post from the
 * main thread is delivered before it returns, while a post from a worker goes through the main
 * queue and is delivered when that queue runs. Most tests use a hand-driven queue, which lets them
 * look at the state between posting and delivery; the last one runs the shared default center on a
 * real GLib loop. The tests that replace the process-wide queue put the former one back at the
 * end.
 */
#include "NotificationCenter.h"

#include "GLibMainQueue.h"
#include "ManualMainQueue.h"

#include <gtest/gtest.h>

#include <glib.h>

#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace VELTRANO {
namespace {

struct Delivery {
    std::string name;
    std::string payload;
    bool on_main;
};

class NotificationCenterTest : public ::testing::Test {
protected:
    // Must stay above m_center, whose initializer uses it: members are initialized in the order
    // they are declared.
    std::shared_ptr<ManualMainQueue> m_queue = std::make_shared<ManualMainQueue>();
    NotificationCenter m_center{m_queue};
    std::vector<Delivery> m_seen;

    NotificationCenter::ObserverId observe(const std::string& name) {
        return m_center.addObserver(name, [this](const std::string& got_name, const std::string& payload) {
            // The thread is checked during the call itself, since afterwards nothing would tell
            // where the observer ran.
            m_seen.push_back(Delivery{got_name, payload, m_queue->isMainThread()});
        });
    }
};

TEST_F(NotificationCenterTest, WorkerPostsReachObserversOnTheMainThreadInPostOrder) {
    observe("core");
    int other_calls = 0;
    m_center.addObserver("elsewhere", [&](const std::string&, const std::string&) { ++other_calls; });
    constexpr int kPerThread = 200;
    std::vector<std::thread> workers;
    for (int t = 0; t < 2; ++t) {
        workers.emplace_back([&, t] {
            for (int i = 0; i < kPerThread; ++i) {
                // A payload is the worker's digit, a colon and its running number, such as "1:37".
                EXPECT_TRUE(m_center.post("core", std::to_string(t) + ":" + std::to_string(i)));
            }
        });
    }
    for (auto& worker : workers) {
        worker.join();
    }
    // Nothing was delivered on the posting threads.
    EXPECT_TRUE(m_seen.empty());
    m_queue->runPending();
    ASSERT_EQ(m_seen.size(), 2u * kPerThread);
    // The two workers interleave freely, so only the order within each one is fixed. This holds
    // the next number expected from each.
    int next[2] = {0, 0};
    for (const Delivery& d : m_seen) {
        EXPECT_TRUE(d.on_main);
        EXPECT_EQ(d.name, "core");
        const int thread = d.payload[0] - '0';
        ASSERT_TRUE(thread == 0 || thread == 1) << d.payload;
        // The number starts at index 2, behind the digit and the colon: "1:37" gives "37".
        EXPECT_EQ(d.payload.substr(2), std::to_string(next[thread]));
        ++next[thread];
    }
    EXPECT_EQ(other_calls, 0);
}

TEST_F(NotificationCenterTest, MainThreadPostIsDeliveredBeforeItReturns) {
    observe("core");
    ASSERT_TRUE(m_center.post("core", "payload"));
    ASSERT_EQ(m_seen.size(), 1u);
    EXPECT_EQ(m_seen[0].payload, "payload");
    // The delivery came straight from post(), without a detour through the queue.
    EXPECT_EQ(m_queue->pendingCount(), 0u);
}

TEST_F(NotificationCenterTest, ObserversChangedDuringADelivery) {
    // The first observer captures this by reference, because the id exists only once the second
    // observer has been added.
    NotificationCenter::ObserverId second = 0;
    int second_calls = 0;
    int added_calls = 0;
    m_center.addObserver("core", [&](const std::string&, const std::string&) {
        // Removes the next observer before its turn, and adds one that waits for the next delivery.
        m_center.removeObserver(second);
        m_center.addObserver("core", [&](const std::string&, const std::string&) { ++added_calls; });
    });
    second = m_center.addObserver("core", [&](const std::string&, const std::string&) { ++second_calls; });
    m_center.post("core", "first");
    EXPECT_EQ(second_calls, 0);
    EXPECT_EQ(added_calls, 0);
    m_center.post("core", "second");
    // The first observer ran again and added one more, but only the one added during the first
    // delivery was called.
    EXPECT_EQ(added_calls, 1);
    EXPECT_FALSE(m_center.removeObserver(second));
    EXPECT_EQ(m_center.addObserver("core", nullptr), 0u);
}

TEST_F(NotificationCenterTest, QueuedDeliveryReachesNobodyOnceTheCenterIsGone) {
    auto queue = std::make_shared<ManualMainQueue>();
    int calls = 0;
    {
        NotificationCenter center(queue);
        center.addObserver("core", [&](const std::string&, const std::string&) { ++calls; });
        // Posting from a worker leaves the delivery in the queue, and the center is destroyed at
        // the end of this block before the queue runs.
        std::thread worker([&] { EXPECT_TRUE(center.post("core", "late")); });
        worker.join();
    }
    // The queued task still runs and is counted; it just finds no center to deliver to.
    EXPECT_EQ(queue->runPending(), 1u);
    EXPECT_EQ(calls, 0);
}

TEST(NotificationCenterQueueTest, WithoutAQueueAWorkerPostIsRefused) {
    const auto previous = MainQueue::install(nullptr);
    NotificationCenter center;
    int calls = 0;
    center.addObserver("core", [&](const std::string&, const std::string&) { ++calls; });
    // With no queue installed no thread counts as the main one, so even this post from the test's
    // own thread is not delivered directly.
    EXPECT_FALSE(center.post("core", "nowhere"));

    auto ended = std::make_shared<ManualMainQueue>();
    MainQueue::install(ended);
    std::thread worker([&] {
        // Shut down before the post on the same thread, so the refusal does not depend on timing.
        ended->shutdown();
        EXPECT_FALSE(center.post("core", "ended"));
    });
    worker.join();
    EXPECT_EQ(calls, 0);
    MainQueue::install(previous);
}

TEST(NotificationCenterQueueTest, ThroughTheGLibLoopOfTheProcessQueue) {
    // A context of its own keeps sources attached to the default GLib context out of the
    // iterations below.
    GMainContext* context = g_main_context_new();
    auto queue = std::make_shared<GLibMainQueue>(context);
    const auto previous = MainQueue::install(queue);
    std::vector<std::string> seen;
    bool all_on_main = true;
    const NotificationCenter::ObserverId id = NotificationCenter::defaultCenter().addObserver(
        "core", [&](const std::string&, const std::string& payload) {
            all_on_main = all_on_main && queue->isMainThread();
            seen.push_back(payload);
        });
    std::thread worker([] {
        for (int i = 0; i < 50; ++i) {
            NotificationCenter::defaultCenter().post("core", std::to_string(i));
        }
    });
    worker.join();
    // Each turn blocks until a source is ready. All 50 posts were made before the join, so there
    // is work waiting; the limit on turns ends the loop if turns pass without bringing them all.
    for (int turns = 0; turns < 1000 && seen.size() < 50; ++turns) {
        g_main_context_iteration(context, TRUE);
    }
    ASSERT_EQ(seen.size(), 50u);
    for (int i = 0; i < 50; ++i) {
        EXPECT_EQ(seen[static_cast<std::size_t>(i)], std::to_string(i));
    }
    EXPECT_TRUE(all_on_main);
    // The default center outlives this test, while the observer refers to local variables, so it
    // has to be removed before they go.
    EXPECT_TRUE(NotificationCenter::defaultCenter().removeObserver(id));
    MainQueue::install(previous);
    // Drops the test's own reference while the context still exists; the process-wide one was
    // given up just before.
    queue.reset();
    g_main_context_unref(context);
}

}  // namespace
}  // namespace VELTRANO
