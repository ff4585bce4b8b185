// Activity signals per second through the access object, the web access adapter, the queued web client
// and the local web service: each iteration waits for the signal's completion.

#include <WebApiServiceFixture.h>

#include <AccountDataSource.h>
#include <ActivityController.h>
#include <MainQueue.h>
#include <ManualMainQueue.h>
#include <QLWebApi_.h>
#include <WebAccess.h>

#include <benchmark/benchmark.h>

#include <condition_variable>
#include <mutex>

namespace {

// Issued by the service, set as the client's session and returned by the account, so all three
// agree on one value.
const std::string kToken = "tok-bench-31c";

class FixedAccount final : public VELTRANO::AccountDataSource {
public:
    std::string getUserId() const override { return "me"; }
    std::string getClientId() const override { return "client"; }
    std::string getAccessToken() const override { return kToken; }
};

void BM_SignalsThroughTheClient(benchmark::State& state) {
    auto queue = std::make_shared<VELTRANO::ManualMainQueue>();
    const auto previous = VELTRANO::MainQueue::install(queue);
    auto& service = veltrano_test::WebApiService::shared().process();
    service.issueToken(kToken);
    qlwebapi::QLWebApi_ client;
    // The token is issued before the client starts, so the service already knows it when the first
    // signal goes out.
    if (!client.initialize({veltrano_test::WebApiService::shared().base(), ""})) {
        state.SkipWithError("web client did not start");
        return;
    }
    client.setSessionObj(kToken, false);
    auto web_access = std::make_shared<VELTRANO::WebAccess>();
    // `web_access` gets a plain pointer to `client`; `client` is declared first and therefore
    // destroyed after this local.
    web_access->initialize(std::make_shared<FixedAccount>(), &client);
    auto access = std::make_shared<VELTRANO::ActivityControllerAccess>(web_access);
    std::mutex mutex;
    std::condition_variable done;
    std::int64_t completed = 0;
    std::int64_t failed = 0;
    std::int64_t sent = 0;
    for (auto _ : state) {
        access->signal(VELTRANO::ActivitySignalType::metronome,
                       [&](const VELTRANO::WebResponse::Error& error) {
                           std::lock_guard<std::mutex> guard(mutex);
                           ++completed;
                           // A failed signal still counts as completed, so the loop goes on and
                           // the total of failures shows up in the counter.
                           failed += error.failed != 0 ? 1 : 0;
                           done.notify_all();
                       });
        ++sent;
        std::unique_lock<std::mutex> lock(mutex);
        // Keeps one signal in flight: the third iteration has `sent` 3 and waits for `completed`
        // 3. The predicate also covers a completion that ran before the wait began. The lock is
        // taken only after `signal` returned, because a completion run inside that call would need
        // the same mutex.
        done.wait(lock, [&] { return completed >= sent; });
    }
    state.SetItemsProcessed(state.iterations());
    state.counters["failed"] = static_cast<double>(failed);
    client.finalize();
    service.clear();
    VELTRANO::MainQueue::install(previous);
}
// The loop sleeps while other threads work, so wall time is the measure; this thread's CPU time
// would leave most of the wait out.
BENCHMARK(BM_SignalsThroughTheClient)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
