// Post-to-run latency and throughput of the GLib main queue. The benchmark thread is the main thread
// and iterates a private main context; posting threads stamp each task with the steady clock, and the
// task, on the main thread, records how long it waited.
//
//   Burst: every poster posts its share as fast as it can; tasks/s is the queue's throughput, and the
//          latencies are those of a queue under load.
//   Ping:  every poster posts one task and waits until it ran before the next; the latencies include
//          waking the loop out of its poll.

#include "GLibMainQueue.h"

#include <benchmark/benchmark.h>

#include <glib.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// State one iteration shares between the posting threads and the main thread. Only tasks append to
// latencies_us, and they run on the thread that iterates the context, so the vector has no lock.
// Posters and tasks hold a reference to the Run, so it has to outlive them; both benchmarks join
// their threads before it goes out of scope.
struct Run {
    GMainContext* context = g_main_context_new();
    std::unique_ptr<VELTRANO::GLibMainQueue> queue = std::make_unique<VELTRANO::GLibMainQueue>(context);
    std::vector<double> latencies_us;
    std::atomic<std::int64_t> done{0};

    // The queue goes first, while the context it was built on is still referenced. Left to member
    // destruction, it would be destroyed after this body, and so after the unref.
    ~Run() {
        queue.reset();
        g_main_context_unref(context);
    }

    // The caller takes the stamp, so the latency also covers the time spent inside the queue's own
    // post. The count rises after the latency is stored, so a count of n means n entries.
    void post(Clock::time_point stamp) {
        queue->post([this, stamp] {
            latencies_us.push_back(std::chrono::duration<double, std::micro>(Clock::now() - stamp).count());
            done.fetch_add(1, std::memory_order_release);
        });
    }

    // Sleeps in the poll while nothing is ready, so count must not exceed the number of tasks that
    // will be posted, or this never returns.
    void runUntil(std::int64_t count) {
        while (done.load(std::memory_order_acquire) < count) {
            g_main_context_iteration(context, TRUE);
        }
    }
};

// Sorts the caller's vector in place. An empty one sets no counters, which also keeps size() - 1
// below from wrapping round.
void report(benchmark::State& state, std::vector<double>& latencies, std::int64_t tasks, double seconds) {
    if (latencies.empty()) {
        return;
    }
    std::sort(latencies.begin(), latencies.end());
    const auto at = [&](double fraction) {
        // With 100000 latencies (one Burst poster, five iterations) p50 reads index 50000 and p99
        // index 99000.
        return latencies[std::min(latencies.size() - 1,
                                  static_cast<std::size_t>(fraction * latencies.size()))];
    };
    state.counters["p50_us"] = at(0.50);
    state.counters["p99_us"] = at(0.99);
    state.counters["tasks_per_s"] = seconds > 0 ? static_cast<double>(tasks) / seconds : 0.0;
}

void BM_GLibQueueBurst(benchmark::State& state) {
    const int posters = static_cast<int>(state.range(0));
    constexpr int kTasksPerPoster = 20000;
    std::vector<double> all_latencies;
    std::int64_t total_tasks = 0;
    double total_seconds = 0;
    for (auto _ : state) {
        Run run;
        // Reserved up front so that no reallocation lands inside a measured task; eight posters
        // need 160000 entries.
        run.latencies_us.reserve(static_cast<std::size_t>(posters) * kTasksPerPoster);
        // The throughput clock includes starting the threads but stops before they are joined.
        const auto start = Clock::now();
        std::vector<std::thread> threads;
        for (int p = 0; p < posters; ++p) {
            threads.emplace_back([&run] {
                for (int i = 0; i < kTasksPerPoster; ++i) {
                    run.post(Clock::now());
                }
            });
        }
        run.runUntil(static_cast<std::int64_t>(posters) * kTasksPerPoster);
        total_seconds += std::chrono::duration<double>(Clock::now() - start).count();
        // The last task can run before the post call that queued it has returned, so the join must
        // come before the Run and its queue are destroyed.
        for (auto& thread : threads) {
            thread.join();
        }
        total_tasks += static_cast<std::int64_t>(posters) * kTasksPerPoster;
        all_latencies.insert(all_latencies.end(), run.latencies_us.begin(), run.latencies_us.end());
    }
    report(state, all_latencies, total_tasks, total_seconds);
}

void BM_GLibQueuePing(benchmark::State& state) {
    const int posters = static_cast<int>(state.range(0));
    constexpr int kPingsPerPoster = 2000;
    std::vector<double> all_latencies;
    std::int64_t total_tasks = 0;
    double total_seconds = 0;
    for (auto _ : state) {
        Run run;
        const auto start = Clock::now();
        std::vector<std::thread> threads;
        for (int p = 0; p < posters; ++p) {
            threads.emplace_back([&run] {
                for (int i = 0; i < kPingsPerPoster; ++i) {
                    // Owned by both the poster and the task: the poster may see true and drop its
                    // reference while the task is still finishing its store.
                    auto ran = std::make_shared<std::atomic<bool>>(false);
                    const auto stamp = Clock::now();
                    run.queue->post([&run, ran, stamp] {
                        run.latencies_us.push_back(
                            std::chrono::duration<double, std::micro>(Clock::now() - stamp).count());
                        run.done.fetch_add(1, std::memory_order_release);
                        ran->store(true, std::memory_order_release);
                    });
                    // Holds each poster to one outstanding task, so with eight posters at most
                    // eight wait in the queue.
                    while (!ran->load(std::memory_order_acquire)) {
                        std::this_thread::yield();
                    }
                }
            });
        }
        run.runUntil(static_cast<std::int64_t>(posters) * kPingsPerPoster);
        total_seconds += std::chrono::duration<double>(Clock::now() - start).count();
        for (auto& thread : threads) {
            thread.join();
        }
        total_tasks += static_cast<std::int64_t>(posters) * kPingsPerPoster;
        all_latencies.insert(all_latencies.end(), run.latencies_us.begin(), run.latencies_us.end());
    }
    report(state, all_latencies, total_tasks, total_seconds);
}

BENCHMARK(BM_GLibQueueBurst)
    ->Arg(1)
    ->Arg(4)
    ->Arg(8)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(5);
BENCHMARK(BM_GLibQueuePing)
    ->Arg(1)
    ->Arg(4)
    ->Arg(8)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
