// Main-thread time of one whole-panel change (widget -1) of the main panel, announced by the engine and
// delivered through the engine model to 3 dispatchers, each holding a handle on every widget of the panel
// whose block reads the widget's value, as a shell that redraws the panel does.

#include <QL2AppModel.h>
#include <QL2EventDispatcher.h>
#include <QL2WidgetModel.h>

#include <ManualMainQueue.h>
#include <QLAppEntry.h>
#include <QLAppNullObjects.h>

#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <vector>

namespace {

std::unique_ptr<QL2AppModel> makeModel() {
    QL2AppModelParts parts;
    parts.audio_driver = []() -> IQLAppAudioDriver* { return &QLAppDrvUndef::instance(); };
    parts.midi_backend = PLATFORM_MIDI_BACKEND_NONE;
    parts.hand_to_core = false;
    return QL2AppModel::init(std::move(parts));
}

void BM_WholeMainPanelToThreeDispatchers(benchmark::State& state) {
    auto queue = std::make_shared<VELTRANO::ManualMainQueue>();
    const auto previous = VELTRANO::MainQueue::install(queue);
    auto model = makeModel();
    if (!model) {
        state.SkipWithError("the engine did not initialise");
        return;
    }
    std::int64_t calls = 0;
    std::vector<std::shared_ptr<QL2EventDispatcher>> dispatchers;
    for (int i = 0; i < 3; ++i) {
        auto dispatcher = std::make_shared<QL2EventDispatcher>([&calls](QL2WidgetModel& widget) {
            benchmark::DoNotOptimize(widget.integerValue());
            ++calls;
        });
        for (int widget = -1; widget <= QL2WidgetTypeHighest; ++widget) {
            dispatcher->addWidgetModel(QL2WidgetModel::initWithWidget(
                model.get(), static_cast<QL2WidgetType>(widget), QL2PanelTypeMain));
        }
        model->attachEventDispatcher(dispatcher);
        dispatchers.push_back(dispatcher);
    }
    for (auto _ : state) {
        QLAppNotifyToUI(model->app(), -1, QL2PanelTypeMain);
    }
    state.counters["block_calls_per_change"] =
        benchmark::Counter(static_cast<double>(calls) / static_cast<double>(state.iterations()));
    model->detachAllEventDispatcher().finalize();
    queue->runPending();
    VELTRANO::MainQueue::install(previous);
}

}  // namespace

BENCHMARK(BM_WholeMainPanelToThreeDispatchers)->Unit(benchmark::kMicrosecond);
BENCHMARK_MAIN();
