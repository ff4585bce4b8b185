/*
 * Runs GLibMainQueue on a real GLib main context to check the order of tasks, the thread they run
 * on, wake-up, shutdown, exceptions and timers. Most tests post closures, then call runLoop on the
 * test thread, which thereby acts as the main thread; a task calls quit() to end the loop. A
 * watchdog ends the loop at the deadline, and runLoop then returns false. Results written only by
 * tasks need no lock, because the tasks and the later checks share one thread.
 */
#include "GLibMainQueue.h"

#include <gtest/gtest.h>

#include <glib.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <vector>

namespace VELTRANO {
namespace {

// Reached only when something is broken: a working test ends long before it.
constexpr auto kDeadline = std::chrono::seconds(30);

// A private main context and loop per test; a watchdog thread ends a loop that would otherwise wait
// forever, so a missing wake-up fails the test instead of hanging it.
class GLibLoopFixture : public ::testing::Test {
protected:
    // The loop and the queue must share this one context, or tasks would be attached where the
    // loop never looks. The queue is created on the thread that later runs the loop, which is why
    // tasks can expect isMainThread() to be true.
    void SetUp() override {
        m_context = g_main_context_new();
        m_loop = g_main_loop_new(m_context, FALSE);
        m_queue = std::make_unique<GLibMainQueue>(m_context);
    }

    // The queue goes first, while the context it was given still exists.
    void TearDown() override {
        m_queue.reset();
        g_main_loop_unref(m_loop);
        g_main_context_unref(m_context);
    }

    // Runs the loop until `quit()` or the deadline; true when `quit()` ended it.
    bool runLoop() {
        // Reset for each run, so an earlier quit() cannot count for this one.
        m_quit_called = false;
        std::mutex mutex;
        std::condition_variable cv;
        bool loop_done = false;
        std::thread watchdog([&] {
            std::unique_lock<std::mutex> lock(mutex);
            // wait_for returns the value of the condition, so false means that the deadline passed
            // with the loop still running. Checking `loop_done` also covers a loop that ends
            // before this thread starts to wait.
            if (!cv.wait_for(lock, kDeadline, [&] { return loop_done; })) {
                // GLib allows this call from another thread, and it wakes a loop that is blocked.
                g_main_loop_quit(m_loop);
            }
        });
        g_main_loop_run(m_loop);
        {
            // Set under the lock so that the change cannot fall between the watchdog's check and
            // its sleep. The notification would then be missed and the thread would sleep until
            // the deadline.
            std::lock_guard<std::mutex> lock(mutex);
            loop_done = true;
        }
        cv.notify_all();
        // The watchdog uses local variables by reference, so it has to end before this function
        // returns.
        watchdog.join();
        return m_quit_called;
    }

    // Main thread: ends `runLoop` once the current task returns.
    void quit() {
        m_quit_called = true;
        g_main_loop_quit(m_loop);
    }

    GMainContext* m_context = nullptr;
    GMainLoop* m_loop = nullptr;
    std::unique_ptr<GLibMainQueue> m_queue;
    bool m_quit_called = false;
};

TEST_F(GLibLoopFixture, TasksFromEightThreadsRunOnTheMainThreadEachThreadInOrder) {
    constexpr int kThreads = 8;
    constexpr int kPerThread = 500;
    // One list per worker, filled only by tasks on the loop's thread, so neither the lists nor
    // `total` need a lock.
    std::vector<std::vector<int>> seen(kThreads);
    int total = 0;
    bool all_on_main = true;
    // Holds the workers back until all have been created, so that their posts really compete.
    std::atomic<bool> go{false};
    std::vector<std::thread> workers;
    for (int t = 0; t < kThreads; ++t) {
        // `t` is copied because the loop goes on changing it while the thread runs.
        workers.emplace_back([&, t] {
            while (!go.load()) {
                std::this_thread::yield();
            }
            for (int i = 0; i < kPerThread; ++i) {
                EXPECT_TRUE(m_queue->post([&, t, i] {
                    all_on_main = all_on_main && m_queue->isMainThread();
                    seen[static_cast<std::size_t>(t)].push_back(i);
                    // The last of 8 * 500 = 4000 tasks ends the loop. If a single task were lost,
                    // only the watchdog would end it.
                    if (++total == kThreads * kPerThread) {
                        quit();
                    }
                }));
            }
        });
    }
    go = true;
    ASSERT_TRUE(runLoop());
    for (auto& worker : workers) {
        worker.join();
    }
    EXPECT_TRUE(all_on_main);
    for (int t = 0; t < kThreads; ++t) {
        const auto& got = seen[static_cast<std::size_t>(t)];
        ASSERT_EQ(got.size(), static_cast<std::size_t>(kPerThread)) << "thread " << t;
        // Order is promised within one worker only: each list must read 0 to 499, however the
        // workers were interleaved.
        for (int i = 0; i < kPerThread; ++i) {
            ASSERT_EQ(got[static_cast<std::size_t>(i)], i) << "thread " << t;
        }
    }
}

TEST_F(GLibLoopFixture, TaskPostedOnTheMainThreadRunsAfterTheCurrentTask) {
    std::vector<int> order;
    bool outer_finished = false;
    bool inner_saw_outer_finished = false;
    m_queue->post([&] {
        order.push_back(1);
        // Must be queued even though the caller is already on the main thread. Run on the spot, it
        // would give 1, 3, 2 and see `outer_finished` still false.
        m_queue->post([&] {
            inner_saw_outer_finished = outer_finished;
            order.push_back(3);
            quit();
        });
        order.push_back(2);
        outer_finished = true;
    });
    // Nothing runs before the loop does, not even a post made on the main thread.
    EXPECT_TRUE(order.empty());
    ASSERT_TRUE(runLoop());
    EXPECT_EQ(order, (std::vector<int>{1, 2, 3}));
    EXPECT_TRUE(inner_saw_outer_finished);
}

// The poll function of the context under test reports when the loop blocks with no time-out.
std::mutex g_poll_mutex;
std::condition_variable g_poll_cv;
// A GLib poll function receives no user pointer, so it can report only through globals. The mutex
// guards this flag between the loop's thread and the worker.
bool g_blocked_in_poll = false;

gint reportingPoll(GPollFD* fds, guint count, gint timeout_ms) {
    // A negative time-out means that the loop has nothing to do and would wait without limit.
    // Polls with a limit are passed on without a report.
    if (timeout_ms < 0) {
        {
            std::lock_guard<std::mutex> lock(g_poll_mutex);
            g_blocked_in_poll = true;
        }
        g_poll_cv.notify_all();
    }
    return g_poll(fds, count, timeout_ms);
}

TEST_F(GLibLoopFixture, WorkerPostWakesTheLoopBlockedInItsPoll) {
    {
        std::lock_guard<std::mutex> lock(g_poll_mutex);
        // The flag outlives the test, so a value left by an earlier run would let the worker post
        // too soon.
        g_blocked_in_poll = false;
    }
    g_main_context_set_poll_func(m_context, &reportingPoll);
    bool ran_on_main = false;
    std::thread worker([&] {
        std::unique_lock<std::mutex> lock(g_poll_mutex);
        // If the loop never blocks, the worker leaves without posting. The watchdog then ends the
        // loop and the checks below fail.
        if (!g_poll_cv.wait_for(lock, kDeadline, [] { return g_blocked_in_poll; })) {
            return;
        }
        // Released before posting, since the loop's thread needs the same mutex whenever it enters
        // the poll function.
        lock.unlock();
        m_queue->post([&] {
            ran_on_main = m_queue->isMainThread();
            quit();
        });
    });
    const bool quit_by_task = runLoop();
    worker.join();
    g_main_context_set_poll_func(m_context, &g_poll);
    EXPECT_TRUE(g_blocked_in_poll);
    EXPECT_TRUE(quit_by_task);
    EXPECT_TRUE(ran_on_main);
}

TEST_F(GLibLoopFixture, ShutdownFreesEveryPendingPayloadAndRefusesLaterPosts) {
    auto token = std::make_shared<int>(0);
    bool ran = false;
    std::thread worker([&] {
        for (int i = 0; i < 1000; ++i) {
            // The unique_ptr makes this closure move-only, so the queue must take tasks that
            // cannot be copied. Each closure also holds a copy of `token`, whose use count
            // therefore tells how many are still alive.
            m_queue->post([token, payload = std::make_unique<std::vector<int>>(64), &ran] { ran = true; });
        }
    });
    worker.join();
    EXPECT_EQ(m_queue->pendingCount(), 1000u);
    // One reference here plus one in each of the 1000 waiting closures.
    EXPECT_EQ(token.use_count(), 1001);
    m_queue->shutdown();
    // Back to one reference: shutdown itself destroys the closures, without waiting for the loop
    // to run.
    EXPECT_EQ(token.use_count(), 1);
    std::thread late([&] { EXPECT_FALSE(m_queue->post([token, &ran] { ran = true; })); });
    late.join();
    // The refused closure held a reference too, so it must have been destroyed and not kept.
    EXPECT_EQ(token.use_count(), 1);
    // Nothing is left attached to the context.
    EXPECT_FALSE(g_main_context_iteration(m_context, FALSE));
    EXPECT_FALSE(ran);
    // A queue that was shut down starts no timer and reports this with the id 0.
    EXPECT_EQ(m_queue->startRepeatingTimer(std::chrono::milliseconds(10), [] {}), 0u);
}

TEST_F(GLibLoopFixture, ShutdownFromATaskDropsTheTasksAfterIt) {
    auto token = std::make_shared<int>(0);
    int ran = 0;
    // Shuts the queue down from inside one of its own tasks. The closure being run must stay
    // usable after that, because it still calls quit().
    m_queue->post([&] {
        ++ran;
        m_queue->shutdown();
        quit();
    });
    for (int i = 0; i < 10; ++i) {
        m_queue->post([token, &ran] { ++ran; });
    }
    ASSERT_TRUE(runLoop());
    EXPECT_EQ(ran, 1);
    // The ten tasks queued behind the first were freed as well as skipped.
    EXPECT_EQ(token.use_count(), 1);
}

TEST_F(GLibLoopFixture, ThrowingTaskIsDroppedAndTheNextStillRun) {
    bool next_ran = false;
    // The exception must be stopped inside the queue: it may not pass through GLib's C code, and
    // the task behind it must still get its turn.
    m_queue->post([] { throw std::runtime_error("task failed"); });
    m_queue->post([&] {
        next_ran = true;
        quit();
    });
    ASSERT_TRUE(runLoop());
    EXPECT_TRUE(next_ran);
}

TEST_F(GLibLoopFixture, RepeatingTimerTicksOnTheMainThreadUntilStoppedInItsTick) {
    int ticks = 0;
    bool all_on_main = true;
    MainQueue::TimerId id = 0;
    // The closure reads `id` by reference. That works because no tick can come before the loop
    // runs, and by then the returned value is stored.
    id = m_queue->startRepeatingTimer(std::chrono::milliseconds(5), [&] {
        all_on_main = all_on_main && m_queue->isMainThread();
        if (++ticks == 3) {
            // Stops the timer from inside its own callback, so the closure has to stay valid until
            // this tick returns.
            EXPECT_TRUE(m_queue->stopTimer(id));
            // Runs after this tick; a fourth tick would have to come before it.
            m_queue->post([&] { quit(); });
        }
    });
    ASSERT_NE(id, 0u);
    ASSERT_TRUE(runLoop());
    EXPECT_EQ(ticks, 3);
    EXPECT_TRUE(all_on_main);
    // A timer that is already stopped is reported as unknown.
    EXPECT_FALSE(m_queue->stopTimer(id));
}

// Uses GLib's default context, which is the one meant by the null pointer passed to
// g_main_context_iteration below.
TEST(GLibMainQueueTest, DefaultContextQueueKnowsItsMainThread) {
    GLibMainQueue queue;
    EXPECT_TRUE(queue.isMainThread());
    bool worker_is_main = true;
    std::thread worker([&] { worker_is_main = queue.isMainThread(); });
    worker.join();
    EXPECT_FALSE(worker_is_main);
    bool ran = false;
    ASSERT_TRUE(queue.post([&] { ran = true; }));
    EXPECT_FALSE(ran);
    // One iteration may serve some other source of the default context first, so several are
    // allowed. TRUE lets each wait for something to do, and the loop stops as soon as the task has
    // run.
    for (int i = 0; i < 100 && !ran; ++i) {
        g_main_context_iteration(nullptr, TRUE);
    }
    EXPECT_TRUE(ran);
}

}  // namespace
}  // namespace VELTRANO
