// The environment checker: the CPU score this machine gets (the benchmark's own time, in ms), and the
// wall time of one full run of the checker against the local stand-ins (HTTPS env service, port-check
// servers on 127.0.0.1:7275 and 127.0.0.2:7275, no gateway), with the worker's real pauses.

#include <EnvCheckerStandins.h>
#include <ManualMainQueue.h>
#include <MainQueue.h>
#include <QLEnvChecker.h>
#include <QLEnvCheckerModel.h>

#include <netc.h>

#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <thread>

namespace {

void BM_EnvCpuScore(benchmark::State& state) {
    qlenv::QLEnvChecker checker;
    qlenv::QLEnvResult result;
    for (auto _ : state) {
        checker.check_cpu_performance(result, nullptr);
        benchmark::DoNotOptimize(result);
    }
    // The result outlives the loop, so the counter shows what it holds after the fifth iteration,
    // not an average; -1 marks a check that ended with an error.
    state.counters["score_ms"] = result.error == 0 ? result.value : -1;
}
BENCHMARK(BM_EnvCpuScore)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_EnvFullRunAgainstStandins(benchmark::State& state) {
    veltrano::standin::EnvCheckerStandins standins;
    standins.startPortCheckServers(veltrano::standin::PortRule::identity(),
                                   veltrano::standin::PortRule::identity());
    if (netc_initModule() != 0) {
        state.SkipWithError("netc did not start");
        return;
    }
    auto queue = std::make_shared<VELTRANO::ManualMainQueue>();
    auto previous = VELTRANO::MainQueue::install(queue);
    qlenv::QLEnvCheckerModel& model = *qlenv::QLEnvCheckerModel::getInstance();
    // The callback only posts DoProcess, so the model's steps run on this thread when runPending
    // is called; without pumping, the state would not advance. The context is a raw pointer, so
    // the queue must outlive the registration.
    model.SetRequestProcessToUIFunc(queue.get(), [](void* context, qlenv::IQLEnvCheckerModel* checker) {
        static_cast<VELTRANO::ManualMainQueue*>(context)->post([checker] { checker->DoProcess(); });
    });
    model.Initialize(qlenv::IQLEnvCheckerModel::CONFIG_PRM{});
    // Gives up after 120 s and returns false if the state is still not the wanted one. The 1 ms
    // sleep adds up to about that much to each state change timed.
    const auto pump_until = [&](qlenv::QLENV_STATE wanted) {
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(120);
        while (model.state() != wanted && std::chrono::steady_clock::now() < until) {
            queue->runPending();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return model.state() == wanted;
    };
    bool ok = true;
    for (auto _ : state) {
        model.Stop();
        queue->runPending();
        model.Start();
        // Once one wait has failed, the short circuit skips the later ones, so a stuck run costs
        // one 120 s timeout, not two.
        ok = ok && pump_until(qlenv::QLENV_STATE_V4READY);
        model.Target(2, 14)->DoIt();
        ok = ok && pump_until(qlenv::QLENV_STATE_END);
    }
    if (!ok) {
        state.SkipWithError("the run did not reach END");
    }
    state.counters["cpu_score_ms"] = model.Target(13, 14)->Value();
    model.Finalize();
    // Unhook the callback before the last drain, so that nothing further is posted through the
    // queue pointer, then put the previous queue back.
    model.SetRequestProcessToUIFunc(nullptr, nullptr);
    queue->runPending();
    VELTRANO::MainQueue::install(previous);
    netc_endModule();
}
// Wall time is needed because this thread mostly sleeps while it waits, which CPU time would leave
// out.
BENCHMARK(BM_EnvFullRunAgainstStandins)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
