// The engine's services as the pages meet them: one System value read and one System action through
// `ServiceManager::request` on a built core, each until its "core" notifications came back (the action
// also until the widget bridge posted the changed fader), with their allocations; and the text of a
// 50-tool catalog.

#include <Base64Codec.h>
#include <Core.h>
#include <CoreContext.h>
#include <ManualMainQueue.h>
#include <NotificationCenter.h>
#include <QLAppEngine.h>
#include <QLAppEngineSeam.h>
#include <QLWidget.h>
#include <ToolCatalog.h>
#include <alloc_count.h>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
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
            (std::filesystem::temp_directory_path() / "veltrano-services-bench-XXXXXX").string();
        std::vector<char> name(pattern.begin(), pattern.end());
        name.push_back('\0');
        return std::filesystem::path(mkdtemp(name.data()) != nullptr ? name.data() : "/tmp");
    }();
    return made;
}

/** A main-panel fader that keeps its step and tells the engine of every change, as the engine's do. */
class BenchFader final : public QLWidget {
public:
    int Value() const override { return step; }
    void DoIt(int value) override {
        step = value;
        app->notify_to_ui(widget_id, panel_id, std::string());
    }
    using QLWidget::DoIt;

    int step = 127;
};

/** A built core on an engine whose main panel holds one fader at every address. */
struct BuiltCore {
    BuiltCore() {
        fader.app = &engine;
        fader.widget_id = 6;
        fader.view_state = &vs_show;
        MainQueue::install(queue);
        engine.SetWidgetBridge(&Core::shared());
        Core::shared().initializeQLContext(&engine, nullptr);
        CoreParameter parameter;
        parameter.platform = Platform::linux;
        parameter.settings_directory = (benchFolder() / "built").string();
        Core::shared().initialize(parameter);
        observer = NotificationCenter::defaultCenter().addObserver(
            "core", [this](const std::string&, const std::string&) { ++notifications; });
        queue->runPending();
    }
    ~BuiltCore() {
        NotificationCenter::defaultCenter().removeObserver(observer);
        Core::shared().finalizePhase1();
        Core::shared().finalizePhase2();
        queue->shutdown();
    }
    BuiltCore(const BuiltCore&) = delete;
    BuiltCore& operator=(const BuiltCore&) = delete;
    BuiltCore(BuiltCore&&) = delete;
    BuiltCore& operator=(BuiltCore&&) = delete;

    std::shared_ptr<ManualMainQueue> queue = std::make_shared<ManualMainQueue>();
    BenchFader fader;
    QLApp_ engine{
        QLAppEngineSeam{[this](int, int panel_id, const std::string&) -> std::optional<QLWidgetBinder*> {
            if (panel_id == 0) {
                return &fader;
            }
            return std::nullopt;
        }}};
    NotificationCenter::ObserverId observer = 0;
    int64_t notifications = 0;
};

std::string systemCommand(int operation, const std::string& value) {
    std::string json =
        "{\"serviceId\": \"DEEB89F6-CF41-40C3-A185-8ECFED0A6CD5\", \"widgetId\": 6, "
        "\"transactionId\": 7, \"operation\": " +
        std::to_string(operation);
    if (!value.empty()) {
        json += ", \"value\": " + value;
    }
    return Base64Codec::encode(json + "}");
}

/** Sends `commands` in turn, draining the main queue after each, and reports the notifications per
 *  command (1 for a read, 2 for an action that moved the fader) and the allocations. */
void request(benchmark::State& state, const std::vector<std::string>& commands) {
    BuiltCore core;
    const auto context = Core::shared().context();
    const int64_t notified_before = core.notifications;
    const uint64_t allocated_before = bench_AllocationCount();
    size_t next = 0;
    for (auto _ : state) {
        context->request(commands[next], "tool");
        core.queue->runPending();
        next = (next + 1) % commands.size();
    }
    const auto iterations = static_cast<double>(state.iterations());
    state.counters["notifications"] = static_cast<double>(core.notifications - notified_before) / iterations;
    state.counters["allocations"] =
        static_cast<double>(bench_AllocationCount() - allocated_before) / iterations;
    state.SetItemsProcessed(state.iterations());
}

void BM_SystemValue(benchmark::State& state) {
    request(state, {systemCommand(0, "")});
}
BENCHMARK(BM_SystemValue);

/** Two fractions in turn, so that every action moves the fader. */
void BM_SystemAct(benchmark::State& state) {
    request(state, {systemCommand(2, "0.25"), systemCommand(2, "0.75")});
}
BENCHMARK(BM_SystemAct);

void BM_CatalogJson50(benchmark::State& state) {
    ToolCatalog catalog;
    for (int i = 0; i < 50; ++i) {
        auto tool = std::make_shared<ToolProperty>();
        char id[37];
        std::snprintf(id, sizeof(id), "00000000-0000-4000-8000-%012d", i);
        tool->id = id;
        tool->name = "Tool " + std::to_string(i);
        tool->releaseDate = ToolReleaseDate(std::chrono::seconds(1'700'000'000 + i));
        tool->version = Version(2, 0, i);
        tool->dependencies = {{"engine", "2.0.0"}, {"audio", "1.0.0"}};
        tool->status = 1;
        tool->windowConfig.minContentWidth = 200;
        tool->windowConfig.minContentHeight = 200;
        tool->windowConfig.defaultContentWidth = 400;
        tool->windowConfig.defaultContentHeight = 600;
        tool->windowConfig.isFloatable = (i % 2) == 0;
        catalog.update(tool);
    }
    size_t bytes = 0;
    for (auto _ : state) {
        const std::string text = catalog.jsonString();
        bytes += text.size();
        benchmark::DoNotOptimize(text.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(bytes));
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_CatalogJson50);

}  // namespace

BENCHMARK_MAIN();
