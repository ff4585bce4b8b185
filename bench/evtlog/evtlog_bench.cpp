// Usage events: put latency on the queue from 1 and 4 threads, and events per second through the queue
// and the uploader to the local collector answering at once and after 200 ms.

#include <CollectorFixture.h>

#include <TDEventLogger.h>

#include <benchmark/benchmark.h>

#include <atomic>
#include <memory>

namespace {

/** Takes every event and does nothing with it: the cost of the queue alone. */
class NullLogger final : public evtlog::EventLoggerCore {
public:
    NullLogger() = default;
    ~NullLogger() override { stopWorker(); }
    NullLogger(const NullLogger&) = delete;
    NullLogger& operator=(const NullLogger&) = delete;
    NullLogger(NullLogger&&) = delete;
    NullLogger& operator=(NullLogger&&) = delete;
};

evtlog::EVENT_LOG sample() {
    evtlog::EVENT_LOG event;
    event.event_name = "recording";
    event.account_system = "member";
    event.category = "user_operation";
    event.text_params = {{"room_id", "r-123"}, {"room_name", "Jam"}, {"user_id", "u-1"}};
    event.int_params = {{"record_take", 3}, {"timestamp", 1767000000123}};
    return event;
}

NullLogger* g_null = nullptr;

void BM_PutLatency(benchmark::State& state) {
    if (state.thread_index() == 0) {
        g_null = new NullLogger();
        g_null->setEnable(true);
    }
    const evtlog::EVENT_LOG event = sample();
    std::int64_t refused = 0;
    for (auto _ : state) {
        refused += g_null->putEvent(event) != 0 ? 1 : 0;
    }
    state.counters["refused"] =
        benchmark::Counter(static_cast<double>(refused), benchmark::Counter::kAvgThreads);
    if (state.thread_index() == 0) {
        delete g_null;
        g_null = nullptr;
    }
}
BENCHMARK(BM_PutLatency)->Threads(1)->Threads(4)->UseRealTime();

// Each iteration uploads one event end to end: the flush after it returns once the collector answered.
void BM_UploadThroughCollector(benchmark::State& state) {
    veltrano_test::Collector collector;
    collector.setKey("bench-key");
    veltrano_test::WebApiService::shared().process().control(
        "collector/delay", "{\"ms\":" + std::to_string(state.range(0)) + "}");
    evtlog::TDEventLogger logger;
    logger.configure({collector.address("veltrano_app_dev"), "bench-key"});
    const evtlog::EVENT_LOG event = sample();
    for (auto _ : state) {
        if (logger.sendEventLog(&event) != 0) {
            state.SkipWithError("upload failed");
            break;
        }
    }
    state.SetItemsProcessed(state.iterations());
    veltrano_test::WebApiService::shared().process().control("collector/delay", "{\"ms\":0}");
}
BENCHMARK(BM_UploadThroughCollector)->Arg(0)->Arg(200)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
