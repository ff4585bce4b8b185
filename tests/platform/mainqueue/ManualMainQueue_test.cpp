/*
 * Pins down the behaviour of a main queue that the test drives by hand. Posted tasks wait until
 * runPending() or advance() is called, and repeating timers follow a clock that the test moves
 * with advance(). The thread that runs the test acts as the main thread, while workers only post
 * to the queue and are joined before it is drained. Further tests cover shutdown, the process-wide
 * queue behind the static MainQueue calls, and the thread check.
 */
#include "ManualMainQueue.h"

#include "ThreadChecker.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <thread>
#include <vector>

namespace VELTRANO {
namespace {

TEST(ManualMainQueueTest, PostNeverRunsInsidePostAndNestedPostsRunAfterTheCurrentTask) {
    ManualMainQueue queue;
    std::vector<int> order;
    bool outer_finished = false;
    bool inner_saw_outer_finished = false;
    ASSERT_TRUE(queue.post([&] {
        order.push_back(1);
        ASSERT_TRUE(queue.post([&] {
            inner_saw_outer_finished = outer_finished;
            order.push_back(3);
        }));
        order.push_back(2);
        outer_finished = true;
    }));
    EXPECT_TRUE(order.empty());
    // Both tasks count: runPending() keeps going until the queue is empty, so it also runs the
    // task that the first one posted.
    EXPECT_EQ(queue.runPending(), 2u);
    EXPECT_EQ(order, (std::vector<int>{1, 2, 3}));
    EXPECT_TRUE(inner_saw_outer_finished);
}

TEST(ManualMainQueueTest, WorkerPostsRunOnTheMainThreadInTheirOrder) {
    ManualMainQueue queue;
    std::vector<int> seen;
    bool all_on_main = true;
    std::thread worker([&] {
        EXPECT_FALSE(queue.isMainThread());
        for (int i = 0; i < 100; ++i) {
            // The index is captured by value because the loop has moved on, and ended, by the time
            // the task runs.
            queue.post([&, i] {
                all_on_main = all_on_main && queue.isMainThread();
                seen.push_back(i);
            });
        }
    });
    worker.join();
    // The plain vector needs no lock: tasks touch it only inside runPending(), after the worker
    // was joined.
    EXPECT_TRUE(seen.empty());
    queue.runPending();
    ASSERT_EQ(seen.size(), 100u);
    for (int i = 0; i < 100; ++i) {
        EXPECT_EQ(seen[static_cast<std::size_t>(i)], i);
    }
    EXPECT_TRUE(all_on_main);
}

struct TimerCase {
    const char* name;
    std::chrono::milliseconds interval;
    std::chrono::milliseconds advance;
    // Whole intervals that fit into the advance: 1000 / 100 gives 10, 499 / 500 gives 0 and 500 /
    // 500 gives 1, so a due time that is reached exactly counts.
    int expected_ticks;
};

class ManualTimerTest : public ::testing::TestWithParam<TimerCase> {};

TEST_P(ManualTimerTest, FiresOncePerIntervalOfClockTime) {
    const TimerCase& c = GetParam();
    ManualMainQueue queue;
    int ticks = 0;
    ASSERT_NE(queue.startRepeatingTimer(c.interval, [&] { ++ticks; }), 0u);
    queue.advance(c.advance);
    EXPECT_EQ(ticks, c.expected_ticks);
    // The clock ends at the full advance, even when that is no multiple of the interval, as with
    // 499 ms.
    EXPECT_EQ(queue.now(), c.advance);
}

const TimerCase kTimerCases[] = {
    {"ShortCycle100msOverOneSecond", std::chrono::milliseconds(100), std::chrono::milliseconds(1000), 10},
    {"LongCycle500msOverOneSecond", std::chrono::milliseconds(500), std::chrono::milliseconds(1000), 2},
    {"JustBeforeTheFirstDue", std::chrono::milliseconds(500), std::chrono::milliseconds(499), 0},
    {"ExactlyAtTheFirstDue", std::chrono::milliseconds(500), std::chrono::milliseconds(500), 1},
};

INSTANTIATE_TEST_SUITE_P(Cases, ManualTimerTest, ::testing::ValuesIn(kTimerCases),
                         [](const auto& param_info) { return std::string(param_info.param.name); });

TEST(ManualMainQueueTest, BothCycleTimersTogetherFireInTimeOrderInSmallSteps) {
    ManualMainQueue queue;
    std::vector<char> ticks;
    queue.startRepeatingTimer(std::chrono::milliseconds(100), [&] { ticks.push_back('s'); });
    queue.startRepeatingTimer(std::chrono::milliseconds(500), [&] { ticks.push_back('L'); });
    // One hundred steps of 10 ms make 1000 ms. No single step covers an interval, so the elapsed
    // time has to carry over from call to call.
    for (int i = 0; i < 100; ++i) {
        queue.advance(std::chrono::milliseconds(10));
    }
    EXPECT_EQ(std::count(ticks.begin(), ticks.end(), 's'), 10);
    EXPECT_EQ(std::count(ticks.begin(), ticks.end(), 'L'), 2);
    // At 500 ms both are due: the one started first ticks first.
    const std::vector<char> first_half(ticks.begin(), ticks.begin() + 6);
    // Six ticks are due by 500 ms: 's' at 100, 200, 300, 400 and 500, then 'L' at 500.
    EXPECT_EQ(first_half, (std::vector<char>{'s', 's', 's', 's', 's', 'L'}));
}

TEST(ManualMainQueueTest, TimerStoppedInItsOwnTickNeverTicksAgainAndTasksItPostedRun) {
    ManualMainQueue queue;
    int ticks = 0;
    bool posted_ran = false;
    // Declared before the timer starts so that the callback can capture it by reference; the first
    // tick comes in advance(), when the real id is already stored.
    MainQueue::TimerId id = 0;
    id = queue.startRepeatingTimer(std::chrono::milliseconds(100), [&] {
        ++ticks;
        queue.post([&] { posted_ran = true; });
        EXPECT_TRUE(queue.stopTimer(id));
    });
    queue.advance(std::chrono::milliseconds(1000));
    // The advance spans ten intervals, so a stop that took effect late would show as more than one
    // tick.
    EXPECT_EQ(ticks, 1);
    // No runPending() was called: advance() itself ran the task the tick had posted.
    EXPECT_TRUE(posted_ran);
    EXPECT_FALSE(queue.stopTimer(id));
}

TEST(ManualMainQueueTest, RefusesBadTimers) {
    ManualMainQueue queue;
    // Id 0 is the answer to a refused timer, which is why stopTimer(0) has nothing to stop.
    EXPECT_EQ(queue.startRepeatingTimer(std::chrono::milliseconds(0), [] {}), 0u);
    EXPECT_EQ(queue.startRepeatingTimer(std::chrono::milliseconds(-5), [] {}), 0u);
    EXPECT_EQ(queue.startRepeatingTimer(std::chrono::milliseconds(10), {}), 0u);
    EXPECT_FALSE(queue.stopTimer(0));
}

TEST(ManualMainQueueTest, ShutdownDestroysPendingPayloadsAndRefusesLaterPosts) {
    auto token = std::make_shared<int>(0);
    bool ran = false;
    {
        ManualMainQueue queue;
        for (int i = 0; i < 1000; ++i) {
            // The unique_ptr makes the closure move-only, so the queue must accept tasks that
            // cannot be copied. Each closure also holds one copy of the token, which makes
            // use_count() the number of living tasks plus one.
            ASSERT_TRUE(
                queue.post([token, payload = std::make_unique<std::vector<int>>(64), &ran] { ran = true; }));
        }
        EXPECT_EQ(token.use_count(), 1001);
        queue.shutdown();
        EXPECT_EQ(token.use_count(), 1);
        EXPECT_FALSE(queue.post([token, &ran] { ran = true; }));
        // The refused closure held a token too, and it is already gone.
        EXPECT_EQ(token.use_count(), 1);
        EXPECT_EQ(queue.runPending(), 0u);
    }
    EXPECT_FALSE(ran);
}

TEST(ManualMainQueueTest, ProcessWideQueueIsInstalledAndRemoved) {
    auto queue = std::make_shared<ManualMainQueue>();
    // install() hands back the queue it replaces, and the test puts that one back so that later
    // tests in this process find it unchanged.
    const auto previous = MainQueue::install(queue);
    EXPECT_EQ(MainQueue::current(), queue);
    EXPECT_TRUE(MainQueue::onMainThread());
    bool ran = false;
    EXPECT_TRUE(MainQueue::postToMain([&] { ran = true; }));
    queue->runPending();
    EXPECT_TRUE(ran);
    EXPECT_EQ(MainQueue::install(previous), queue);

    // Without a queue a post is refused and its payload destroyed at once.
    const auto none = MainQueue::install(nullptr);
    auto token = std::make_shared<int>(0);
    EXPECT_FALSE(MainQueue::postToMain([token] {}));
    EXPECT_EQ(token.use_count(), 1);
    EXPECT_FALSE(MainQueue::onMainThread());
    MainQueue::install(none);
}

TEST(ThreadCheckerTest, KnowsOnlyTheThreadThatMadeIt) {
    const ThreadChecker checker;
    EXPECT_TRUE(checker.isCurrent());
    // Starts as true so that the final check passes only if the worker really stored false.
    bool on_worker = true;
    std::thread worker([&] { on_worker = checker.isCurrent(); });
    worker.join();
    EXPECT_FALSE(on_worker);
}

}  // namespace
}  // namespace VELTRANO
