// The web client's exchanges against the local web services (HTTPS with the run's test CA): requests
// per second with and without connection reuse, and a login burst (all the managers asking at once)
// against a service that takes 200 ms per answer: how deep the queue gets and how many are refused.

#include <WebApiServiceFixture.h>

#include <QLWebApi_.h>
#include <qlt_http.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

namespace {

const std::string kToken = "tok-bench-9d41";

void BM_RequestsPerSecond(benchmark::State& state) {
    auto& service = veltrano_test::WebApiService::shared();
    service.process().issueToken(kToken);
    qlt_http_setConnectionReuse(state.range(0) != 0);
    const std::string url = service.base() + "/news";
    std::string body;
    int64_t failures = 0;
    for (auto _ : state) {
        if (qlt_http_get(url, {"Authorization: " + kToken}, body, nullptr, 5000) != 0) {
            ++failures;
        }
    }
    qlt_http_setConnectionReuse(true);
    state.counters["requests_per_s"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["failures"] = static_cast<double>(failures);
    service.process().clear();  // the request log would grow without end
}
BENCHMARK(BM_RequestsPerSecond)
    ->ArgName("reuse")
    ->Arg(1)
    ->Arg(0)
    ->Unit(benchmark::kMillisecond)
    ->MinTime(2.0)
    ->UseRealTime();

void BM_LoginBurst(benchmark::State& state) {
    auto& service = veltrano_test::WebApiService::shared();
    service.process().issueToken(kToken);
    const auto burst = static_cast<int>(state.range(0));
    int refused = 0;
    int max_waiting = 0;
    for (auto _ : state) {
        state.PauseTiming();
        service.process().clear();
        service.process().queueAnswer(R"({"path":"/news","delay_s":0.2,"count":)" + std::to_string(burst) +
                                      "}");
        qlwebapi::QLWebApi_ client;
        client.initialize({service.base(), ""});
        client.setSessionObj(kToken, false);
        std::atomic<int> done{0};
        state.ResumeTiming();
        int accepted = 0;
        refused = 0;
        for (int i = 0; i < burst; ++i) {
            if (client.downloadNews([&done](const VELTRANO::WebResponse&) {
                    ++done;
                    return true;
                })) {
                ++accepted;
            } else {
                ++refused;
            }
        }
        max_waiting = std::max(max_waiting, accepted - done.load() - 1);  // one is in the exchange
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (done.load() < accepted && std::chrono::steady_clock::now() < until) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        state.PauseTiming();
        client.finalize();
        state.ResumeTiming();
    }
    state.counters["refused"] = refused;
    state.counters["max_waiting"] = max_waiting;
}
BENCHMARK(BM_LoginBurst)
    ->ArgName("requests")
    ->Arg(15)
    ->Arg(25)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(2)
    ->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
