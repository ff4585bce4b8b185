// Main-thread time of one `notify_to_ui` with 4 observers that each read the announced widget, as the
// shell's dispatchers do.

#include <QLAppEngine.h>

#include <benchmark/benchmark.h>

#include <array>
#include <memory>

namespace {

QLApp_* g_engine = nullptr;

void readWidget(void* owner, int widget_id, int panel_id) {
    benchmark::DoNotOptimize(g_engine->Target(widget_id, panel_id, "")->Value());
    benchmark::DoNotOptimize(owner);
}

void BM_NotifyToUi(benchmark::State& state) {
    QLApp_ engine;
    g_engine = &engine;
    std::array<std::shared_ptr<int>, 4> owners;
    for (auto& owner : owners) {
        owner = std::make_shared<int>(0);
        engine.Attach(owner, &readWidget);
    }
    for (auto _ : state) {
        engine.notify_to_ui(6, 3, "member-1");
    }
    g_engine = nullptr;
}

}  // namespace

BENCHMARK(BM_NotifyToUi)->Unit(benchmark::kNanosecond);
BENCHMARK_MAIN();
