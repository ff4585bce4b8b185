// The notification bus and the service notification text.
//
//   BusPostToFourSubscribers: one synchronous post of a key with four live subscribers.
//   PostOnMainThreadHandOff:  a worker posts one notification with postOnMainThread and waits until the
//                             main thread (iterating a private GLib context through the main queue) has
//                             delivered it; p50/p99 are post-to-handler latencies, waking the loop
//                             included.
//   ServiceNotificationEncode: JSON text and Base64 of a notification with a value and an appendix.

#include <BroadcastStation.h>
#include <Broadcaster.h>
#include <GLibMainQueue.h>
#include <ServiceNotification.h>

#include <benchmark/benchmark.h>

#include <glib.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>
#include <thread>
#include <vector>

namespace {

using namespace VELTRANO;
using Clock = std::chrono::steady_clock;

void BM_BusPostToFourSubscribers(benchmark::State& state) {
    Broadcaster bus;
    // Holds the four owners until the function ends, so no subscription loses its owner during the
    // loop.
    std::vector<std::shared_ptr<int>> owners;
    int64_t calls = 0;
    for (int i = 0; i < 4; ++i) {
        owners.push_back(std::make_shared<int>(i));
        bus.subscribe(owners.back(), Notification::Key::roomEvent,
                      [&calls](const Notification&) { ++calls; });
    }
    Notification notification(Notification::Key::roomEvent);
    notification.setPayload(Notification::appendiceGeneralKey, 7);
    for (auto _ : state) {
        bus.post(notification);
    }
    benchmark::DoNotOptimize(calls);
    // An item is one post, which means four handler calls.
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_BusPostToFourSubscribers);

// At most one notification is in flight: the loop raises requested to N only after N - 1
// deliveries, and the worker posts whenever its own count is behind. The iteration time also
// includes the worker noticing the request, which the latency samples leave out.
void BM_PostOnMainThreadHandOff(benchmark::State& state) {
    GMainContext* context = g_main_context_new();
    auto queue = std::make_shared<GLibMainQueue>(context);
    // The earlier queue is kept so that it can be put back at the end for whatever runs next in
    // this process.
    const std::shared_ptr<MainQueue> previous = MainQueue::install(queue);
    const auto main = BroadcastStation::shared().main();
    auto owner = std::make_shared<int>(0);
    // Needs no lock, since the handler runs on this thread, inside the context iteration below.
    std::vector<double> latencies_us;
    std::atomic<int64_t> delivered{0};
    main->subscribe(owner, Notification::Key::roomEvent, [&](const Notification& n) {
        if (const auto* stamp = n.payload<Clock::time_point>()) {
            latencies_us.push_back(std::chrono::duration<double, std::micro>(Clock::now() - *stamp).count());
        }
        // Counted even when the payload holds no time stamp, otherwise the waiting loop would
        // never end.
        delivered.fetch_add(1, std::memory_order_release);
    });

    std::atomic<int64_t> requested{0};
    std::atomic<bool> stop{false};
    std::thread worker([&] {
        int64_t posted = 0;
        while (!stop.load(std::memory_order_acquire)) {
            if (requested.load(std::memory_order_acquire) > posted) {
                Notification n(Notification::Key::roomEvent);
                // Stamped just before the post, so a sample runs from here to the start of the
                // handler.
                n.setPayload(Notification::appendiceGeneralKey, Clock::now());
                main->postOnMainThread(n);
                ++posted;
            } else {
                std::this_thread::yield();
            }
        }
    });
    int64_t count = 0;
    for (auto _ : state) {
        requested.store(++count, std::memory_order_release);
        while (delivered.load(std::memory_order_acquire) < count) {
            // TRUE blocks until a source is ready, so the worker's post has to wake the loop. The
            // count is checked again after each pass because an iteration may dispatch something
            // other than this notification.
            g_main_context_iteration(context, TRUE);
        }
    }
    stop.store(true, std::memory_order_release);
    // The worker is joined before anything it uses is taken down; then the subscription, the
    // installed queue and this reference to it go, and the context is released last.
    worker.join();
    main->unsubscribe(owner);
    MainQueue::install(previous);
    queue.reset();
    g_main_context_unref(context);

    if (!latencies_us.empty()) {
        std::sort(latencies_us.begin(), latencies_us.end());
        // Picks the sample at fraction times size, rounded down: with 10 samples p50 is index 5
        // and p99 is index 9. The cap keeps a fraction of 1.0 inside the vector.
        const auto at = [&](double fraction) {
            return latencies_us[std::min(
                latencies_us.size() - 1,
                static_cast<std::size_t>(fraction * static_cast<double>(latencies_us.size())))];
        };
        state.counters["p50_us"] = at(0.50);
        state.counters["p99_us"] = at(0.99);
    }
}
BENCHMARK(BM_PostOnMainThreadHandOff)->UseRealTime();

void BM_ServiceNotificationEncode(benchmark::State& state) {
    // Filled once outside the loop, so only the encoding is timed; the fields cover a double, an
    // unsigned state, a range mixing int64_t and double, and a list of strings.
    ServiceNotification n;
    n.serviceId = "4BEBE863-E2D6-4FAC-B8CB-55586F405DD1";
    n.widgetId = 3;
    n.transactionId = 17;
    n.value = 0.75;
    n.state = 2U;
    n.range = ServiceValueRange{int64_t{0}, 1.0};
    n.options = std::vector<std::string>{"low", "mid", "high"};
    for (auto _ : state) {
        benchmark::DoNotOptimize(n.encodedMessage());
    }
}
BENCHMARK(BM_ServiceNotificationEncode);

}  // namespace

BENCHMARK_MAIN();
