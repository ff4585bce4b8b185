// The composition root's costs: one engine widget change bridged to the pages (one level meter, and a
// whole main-panel refresh) with its allocations, one page command through the service manager, and a
// launch with the core's initialize and shut-down in a fresh settings folder.

#include <Base64Codec.h>
#include <Core.h>
#include <CoreContext.h>
#include <LaunchSystem.h>
#include <ManualMainQueue.h>
#include <QLAppEngine.h>
#include <QLAppEngineSeam.h>
#include <QLWidget.h>
#include <ServiceManager.h>
#include <alloc_count.h>

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

using namespace VELTRANO;

namespace {

std::filesystem::path benchFolder() {
    static const std::filesystem::path made = [] {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "veltrano-core-bench-XXXXXX").string();
        std::vector<char> name(pattern.begin(), pattern.end());
        name.push_back('\0');
        return std::filesystem::path(mkdtemp(name.data()) != nullptr ? name.data() : "/tmp");
    }();
    return made;
}

/** An engine whose main and driver panels hold one widget at every address. */
struct BenchEngine {
    BenchEngine() {
        widget.app = &engine;
        widget.view_state = &vs_show;
    }
    QLWidget widget;
    QLApp_ engine{
        QLAppEngineSeam{[this](int, int panel_id, const std::string&) -> std::optional<QLWidgetBinder*> {
            if (panel_id == 0 || panel_id == 1) {
                return &widget;
            }
            return std::nullopt;
        }}};
};

/** A built core on the bench engine, for the bridge and request benchmarks. */
struct BuiltCore {
    BuiltCore() {
        MainQueue::install(queue);
        Core::shared().initializeQLContext(&engine.engine, nullptr);
        CoreParameter parameter;
        parameter.platform = Platform::linux;
        parameter.settings_directory = (benchFolder() / "built").string();
        Core::shared().initialize(parameter);
    }
    ~BuiltCore() {
        Core::shared().finalizePhase1();
        Core::shared().finalizePhase2();
        queue->shutdown();
    }
    BuiltCore(const BuiltCore&) = delete;
    BuiltCore& operator=(const BuiltCore&) = delete;
    BuiltCore(BuiltCore&&) = delete;
    BuiltCore& operator=(BuiltCore&&) = delete;

    std::shared_ptr<ManualMainQueue> queue = std::make_shared<ManualMainQueue>();
    BenchEngine engine;
};

void bridge(benchmark::State& state, int widget_id) {
    BuiltCore core;
    const auto context = Core::shared().context();
    const uint64_t before = bench_AllocationCount();
    for (auto _ : state) {
        context->bridgeWidgetNotification(&core.engine.engine, widget_id, 0, std::string());
    }
    state.counters["allocations"] = benchmark::Counter(static_cast<double>(bench_AllocationCount() - before) /
                                                       static_cast<double>(state.iterations()));
    state.SetItemsProcessed(state.iterations());
}

/** Main-panel widget 4, a level meter (a scaled value with its range). */
void BM_BridgeOneMeter(benchmark::State& state) {
    bridge(state, 4);
}
BENCHMARK(BM_BridgeOneMeter);

/** Widget -1 of the main panel: every main and driver widget of a kind. */
void BM_BridgeFullRefresh(benchmark::State& state) {
    bridge(state, -1);
}
BENCHMARK(BM_BridgeFullRefresh);

void BM_ServiceManagerRequest(benchmark::State& state) {
    BuiltCore core;
    const std::string command = Base64Codec::encode(
        "{\"serviceId\": \"4BEBE863-E2D6-4FAC-B8CB-55586F405DD1\", \"widgetId\": 1, \"transactionId\": 7, "
        "\"operation\": 0}");
    const auto context = Core::shared().context();
    for (auto _ : state) {
        context->request(command, "tool");
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ServiceManagerRequest);

void BM_LaunchAndInitialize(benchmark::State& state) {
    const auto queue = std::make_shared<ManualMainQueue>();
    MainQueue::install(queue);
    BenchEngine engine;
    int round = 0;
    for (auto _ : state) {
        const std::string settings = (benchFolder() / ("launch-" + std::to_string(round++))).string();
        LaunchParameter launch;
        launch.app_version = "2.3.1";
        launch.settings_directory = settings;
        launch.option_directory = settings;
        LaunchSystem::shared().launch(launch);
        Core::shared().initializeQLContext(&engine.engine, nullptr);
        CoreParameter parameter;
        parameter.platform = Platform::linux;
        parameter.settings_directory = settings;
        Core::shared().initialize(parameter);
        Core::shared().finalizePhase1();
        Core::shared().finalizePhase2();
        queue->runPending();
    }
    queue->shutdown();
}
BENCHMARK(BM_LaunchAndInitialize)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
