// A burst of 1000 control changes through the MIDI controller.
//   BM_ReceivePerMessage: the reader thread's share (decode, map, post) per message.
//   BM_ApplyPerMessage:   the main thread's share per message: the widget's action and its change
//                         announced; the echo is worked out but, with no output attached, not queued.
//   BM_BurstUntilLastApplied (with JACK): from the moment a JACK client sends the burst until the
//                         main thread has applied the last message, through the real input device and
//                         with the echoes queued to a real output; its counter main_ns_per_msg is the
//                         main thread's time per message on that path.
#include <QLMIDIController.h>
#include <QLMIDIINDevice.h>
#include <QLMIDIOUTDevice.h>

#include "MidiWidgetFixture.h"

#include <ManualMainQueue.h>

#include <benchmark/benchmark.h>

#if defined(VELTRANO_MIDI_BENCH_JACK)
#include <JackMidiTestClient.h>
#include <JackServer.h>
#endif

#include <chrono>
#include <memory>
#include <string>

namespace {

constexpr int kBurst = 1000;

using VELTRANO::TestMidi::MidiWidgetFixture;

QLMIDI_EVENT volume(int i) {
    QLMIDI_EVENT event;
    event.data[0] = static_cast<std::uint8_t>(0xB0 | (i % 12));
    event.data[1] = 7;
    event.data[2] = static_cast<std::uint8_t>(i % 128);
    event.length = 3;
    return event;
}

struct Setup {
    std::shared_ptr<VELTRANO::ManualMainQueue> queue = std::make_shared<VELTRANO::ManualMainQueue>();
    std::shared_ptr<VELTRANO::MainQueue> previous = VELTRANO::MainQueue::install(queue);
    MidiWidgetFixture app;
    std::shared_ptr<QLMIDIController> controller =
        std::make_shared<QLMIDIController>(QLMIDIControllerPostToMainQueue, &app);
    Setup() { controller->AttachQLAppNotification(); }
    ~Setup() {
        controller.reset();
        queue->shutdown();
        VELTRANO::MainQueue::install(previous);
    }
    Setup(const Setup&) = delete;
    Setup& operator=(const Setup&) = delete;
    Setup(Setup&&) = delete;
    Setup& operator=(Setup&&) = delete;
};

void BM_ReceivePerMessage(benchmark::State& state) {
    Setup setup;
    for (auto _ : state) {
        for (int i = 0; i < kBurst; ++i) {
            QLMIDIController::midi_in_device_callback(setup.controller.get(), volume(i));
        }
        state.PauseTiming();
        setup.queue->runPending();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * kBurst);
}
BENCHMARK(BM_ReceivePerMessage)->Unit(benchmark::kMicrosecond);

void BM_ApplyPerMessage(benchmark::State& state) {
    Setup setup;
    for (auto _ : state) {
        state.PauseTiming();
        for (int i = 0; i < kBurst; ++i) {
            QLMIDIController::midi_in_device_callback(setup.controller.get(), volume(i));
        }
        state.ResumeTiming();
        benchmark::DoNotOptimize(setup.queue->runPending());
    }
    state.SetItemsProcessed(state.iterations() * kBurst);
}
BENCHMARK(BM_ApplyPerMessage)->Unit(benchmark::kMicrosecond);

#if defined(VELTRANO_MIDI_BENCH_JACK)
QLMIDIEndPoint endpointNamed(QLMIDIPortWithEPList& port, const std::string& name) {
    for (const QLMIDIEndPoint& endpoint : port.EndPointList()) {
        if (endpoint.name == name) {
            return endpoint;
        }
    }
    return {};
}

void BM_BurstUntilLastApplied(benchmark::State& state) {
    VELTRANO::TestJack::JackServer server;
    std::string error;
    if (!VELTRANO::TestJack::jackdInstalled() || !server.start(48000, 128, &error)) {
        state.SkipWithError("no JACK server");
        return;
    }
    VELTRANO::TestJack::JackMidiTestClient surface;
    if (!surface.open("vtmidibench")) {
        state.SkipWithError("no JACK client");
        return;
    }
    // The devices outlive the controller, as the engine model keeps them. The echoes go back to the
    // surface, so the main thread also pays for queueing them.
    QLMIDIINDevice input;
    QLMIDIOUTDevice output;
    Setup setup;
    if (!input.Open(endpointNamed(input, surface.outPort())) ||
        !output.Open(endpointNamed(output, surface.inPort())) ||
        !setup.controller->AttachMIDIDevice(&input, &output)) {
        state.SkipWithError("the devices did not open");
        return;
    }
    using Clock = std::chrono::steady_clock;
    Clock::duration main_thread{};
    size_t applied = 0;
    auto runMain = [&] {
        const auto begin = Clock::now();
        const size_t ran = setup.queue->runPending();
        if (ran > 0) {
            main_thread += Clock::now() - begin;
            applied += ran;
        }
    };
    int round = 0;
    for (auto _ : state) {
        // Each round ends on another value of the last fader, so its arrival is unmistakable.
        const auto last = static_cast<std::uint8_t>(round++ % 2 == 0 ? 127 : 0);
        const int expected = last == 127 ? 216 : 0;
        const auto start = Clock::now();
        for (int i = 0; i < kBurst - 1; ++i) {
            while (!surface.send(
                {static_cast<std::uint8_t>(0xB0 | (i % 12)), 7, static_cast<std::uint8_t>(i % 128)})) {
                runMain();
            }
        }
        while (!surface.send({0xBF, 7, last})) {
            runMain();
        }
        while (setup.app.value(0, 20) != expected) {
            runMain();
            if (Clock::now() - start > std::chrono::seconds(20)) {
                state.SkipWithError("the last message did not arrive");
                return;
            }
        }
        state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
    }
    state.SetItemsProcessed(state.iterations() * kBurst);
    // The main thread's time per applied message on this path (the widget's action, the announcement,
    // the echo queued to the output).
    state.counters["main_ns_per_msg"] =
        benchmark::Counter(applied == 0 ? 0.0
                                        : std::chrono::duration<double, std::nano>(main_thread).count() /
                                              static_cast<double>(applied));
    state.counters["applied"] = static_cast<double>(applied);
    output.Close();
    input.Close();
}
BENCHMARK(BM_BurstUntilLastApplied)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);
#endif

}  // namespace

BENCHMARK_MAIN();
