// The graph's lock: mutual exclusion under real contention, recursion by its holder, and a waiter that
// sleeps until the holder lets go.

#include <vt_audio_graph_lock.h>

#include <gtest/gtest.h>

#include <mutex>
#include <thread>
#include <vector>

namespace {

using VTAudio::GraphLock;

// Plain (non-atomic) counters changed only under the lock: a lost update shows a lock that let two
// threads in at once. Every other round takes the lock again inside itself, as nested graph calls do.
TEST(GraphLock, ThreadsNeverHoldItTogetherAndItsHolderTakesItAgain) {
    constexpr int kThreads = 4;
    constexpr int kRounds = 100000;
    GraphLock lock;
    long counter = 0;
    long nested = 0;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&] {
            for (int r = 0; r < kRounds; ++r) {
                std::lock_guard<GraphLock> outer(lock);
                ++counter;
                if (r % 2 == 0) {
                    std::lock_guard<GraphLock> inner(lock);
                    ++nested;
                }
            }
        });
    }
    for (std::thread& t : threads) {
        t.join();
    }
    EXPECT_EQ(counter, long{kThreads} * kRounds);
    EXPECT_EQ(nested, long{kThreads} * kRounds / 2);
}

// The other thread can only get in once every level the holder took is released: what the holder
// wrote before its last release is what the other thread reads.
TEST(GraphLock, AWaiterGetsInOnlyAfterTheLastRelease) {
    GraphLock lock;
    int stage = 0;
    int seen = -1;
    lock.lock();
    lock.lock();
    std::thread waiter([&] {
        std::lock_guard<GraphLock> guard(lock);
        seen = stage;
    });
    stage = 1;
    lock.unlock();  // still held once
    stage = 2;
    lock.unlock();
    waiter.join();
    EXPECT_EQ(seen, 2);
    // Free again: this thread takes it at once.
    lock.lock();
    lock.unlock();
}

}  // namespace
