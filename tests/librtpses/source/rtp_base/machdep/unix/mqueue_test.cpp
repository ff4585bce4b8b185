/*
 * Checks the queue first from a single thread, which posts and reads in turn, and then with
 * readers and producers on threads of their own. The blocking cases start a reader through
 * std::async and judge it by its future: staysBlocked shows that the read has not returned,
 * finishesInTime that a post released it. Each queue is declared ahead of the futures that use it,
 * and such a future waits for its thread when destroyed, so the queue outlives its readers.
 */
#include "mqueue.h"

#include "rtp_md_test_wait.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <future>
#include <string>
#include <thread>
#include <vector>

namespace {

using rtp_md_test::finishesInTime;
using rtp_md_test::staysBlocked;

TEST(MessageQueue, FirstInFirstOutWithLength) {
    mqueue::MessageQueue<std::string> queue;
    EXPECT_EQ(queue.size(), 0u);
    queue.post("a");
    queue.post("b");
    queue.post("c");
    EXPECT_EQ(queue.size(), 3u);
    std::string item;
    queue.get(item);
    EXPECT_EQ(item, "a");
    EXPECT_EQ(queue.get(), "b");
    EXPECT_TRUE(queue.get(item, 0));
    EXPECT_EQ(item, "c");
    EXPECT_EQ(queue.size(), 0u);
}

TEST(MessageQueue, TimedGetWithZeroTimeout) {
    mqueue::MessageQueue<int> queue;
    int item = -1;
    // A long-blocked call would run into the test's own time-out instead.
    EXPECT_FALSE(queue.get(item, 0));
    // A negative time-out acts like zero: the call returns false at once and leaves the item as it
    // was.
    EXPECT_FALSE(queue.get(item, -5));
    EXPECT_EQ(item, -1);
    queue.post(42);
    EXPECT_TRUE(queue.get(item, 0));
    EXPECT_EQ(item, 42);
}

TEST(MessageQueue, TimedGetRunsOutWhenNothingComes) {
    mqueue::MessageQueue<int> queue;
    int item = -1;
    EXPECT_FALSE(queue.get(item, 20));
    EXPECT_EQ(item, -1);
}

TEST(MessageQueue, PostDuringTimedWaitEndsItWithTrue) {
    mqueue::MessageQueue<int> queue;
    std::promise<void> waiting;
    const int64_t one_minute_ms = 60000;
    auto taken = std::async(std::launch::async, [&] {
        int item = -1;
        waiting.set_value();
        // One minute is well above the 20 s that finishesInTime allows, so a read that merely ran
        // out cannot pass.
        const bool got = queue.get(item, one_minute_ms);
        return got ? item : -1;
    });
    waiting.get_future().wait();
    EXPECT_TRUE(staysBlocked(taken));
    queue.post(7);
    // Well before the minute: the post ended the wait.
    ASSERT_TRUE(finishesInTime(taken));
    EXPECT_EQ(taken.get(), 7);
}

TEST(MessageQueue, ClearDropsItemsAndWakesNobody) {
    mqueue::MessageQueue<int> queue;
    queue.post(1);
    queue.post(2);
    queue.clear();
    EXPECT_EQ(queue.size(), 0u);
    int item = -1;
    EXPECT_FALSE(queue.get(item, 0));

    auto taken = std::async(std::launch::async, [&] { return queue.get(); });
    EXPECT_TRUE(staysBlocked(taken));
    // The queue is already empty here, but a reader is asleep on it. It must stay asleep, because
    // a wake-up without an item would leave get() with nothing to return.
    queue.clear();
    EXPECT_TRUE(staysBlocked(taken));
    queue.post(3);
    ASSERT_TRUE(finishesInTime(taken));
    EXPECT_EQ(taken.get(), 3);
}

TEST(MessageQueue, EachPostWakesOneOfSeveralReaders) {
    mqueue::MessageQueue<int> queue;
    constexpr int kReaders = 3;
    std::vector<std::future<int>> readers;
    for (int r = 0; r < kReaders; ++r) {
        readers.push_back(std::async(std::launch::async, [&] { return queue.get(); }));
    }
    std::vector<int> got;
    // Readers may or may not be asleep when the posts start, and each takes one value either way.
    // Which one it gets is up to the scheduler, hence the sort before comparing.
    for (int value = 1; value <= kReaders; ++value) {
        queue.post(value);
    }
    for (auto& reader : readers) {
        ASSERT_TRUE(finishesInTime(reader));
        got.push_back(reader.get());
    }
    std::sort(got.begin(), got.end());
    EXPECT_EQ(got, (std::vector<int>{1, 2, 3}));
}

TEST(MessageQueue, ManyProducersKeepTheirOwnOrder) {
    mqueue::MessageQueue<std::pair<int, int>> queue;
    constexpr int kProducers = 3;
    constexpr int kEach = 2000;
    std::vector<std::thread> producers;
    for (int p = 0; p < kProducers; ++p) {
        producers.emplace_back([&queue, p] {
            for (int i = 0; i < kEach; ++i) {
                queue.post({p, i});
            }
        });
    }
    // Next number expected from each producer. Reading {0,0}, {2,0}, {0,1} leaves {2, 0, 1}:
    // producers may interleave freely, but none may skip or swap its own items.
    std::vector<int> next(kProducers, 0);
    for (int n = 0; n < kProducers * kEach; ++n) {
        std::pair<int, int> item;
        ASSERT_TRUE(queue.get(item, 20000));
        ASSERT_EQ(item.second, next[item.first]);
        ++next[item.first];
    }
    for (auto& producer : producers) {
        producer.join();
    }
}

}  // namespace
