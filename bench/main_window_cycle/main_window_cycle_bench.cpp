// Main-thread time of one short cycle with the main window open: the engine joined to a room of the
// in-process test room service with twelve consoles bound (its own and eleven members'), the built core
// bridging every widget the cycle changes into "core" notifications, and two pages registered with the
// page bridge in a shown window (the system page and the metronome's), each of which takes every
// notification through its callWeb. One iteration is `OnShortCycleTimer` and everything the main thread
// then runs because of it (main-queue tasks and GLib's ready sources) until both are idle: what the
// program's 100 ms timer costs the main thread each time. Needs a display: run under `xvfb-run -a`.
//
// The members are not known to the session engine (as in qlapp_cycle_bench), so each bound console
// costs its marshalled reads; the readings that do come back, the meters of the main panel and of the
// own console, go the whole way to both pages. The counters give the "core" notifications per cycle,
// the mean time of the engine's call alone (engine_us) and the cycle's p50 and p99 in microseconds; the
// content check is answered true (the bench measures the cycle and the fan-out, not the digests).

#include "EngineInRoom.h"

#include <PlatformWebView.h>
#include <ShellConfig.h>
#include <ShellNotification.h>
#include <ToolContentServer.h>
#include <WebCommunicator.h>
#include <WebViewHost.h>

#include <Core.h>
#include <CoreContext.h>
#include <ManualMainQueue.h>
#include <NotificationCenter.h>
#include <QLPanelMember.h>
#include <Rack.h>
#include <Studio.h>
#include <TempFolder.h>

#include <benchmark/benchmark.h>

#include <gtk/gtk.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace {

const std::string kSystemPage = "93166F10-210C-4F72-B409-BBD33A9E24AA";
const std::string kMetronomePage = "81C82FDD-42CC-4C17-ADE5-E5759D7F1607";
constexpr int kBoundMembers = 11;  // with the own console: twelve

/** Runs the main queue's tasks and GLib's ready sources until neither has anything left. */
void settle() {
    const auto queue = std::dynamic_pointer_cast<VELTRANO::ManualMainQueue>(VELTRANO::MainQueue::current());
    for (;;) {
        const std::size_t tasks = queue ? queue->runPending() : 0;
        bool dispatched = false;
        while (g_main_context_iteration(nullptr, FALSE)) {
            dispatched = true;
        }
        if (tasks == 0 && !dispatched) {
            return;
        }
    }
}

void bindConsoles(QLApp_& engine, int count) {
    VELTRANO::Studio& studio = engine.getStudio();
    const auto rack = studio.getRack();
    for (int index = 1; index <= count; ++index) {
        const std::string client_id = "bench-member-" + std::to_string(index);
        QLPanelMember* panel = studio.getPanelMember(index);
        if (index <= 10) {
            rack->addMemberConsole(client_id, index);
            rack->setPanelMember(client_id, index, panel);
        } else {
            rack->setRoomConnectionConsole(client_id, index, panel);
        }
        panel->member_id = rtp_ses::MemberID(client_id);
    }
}

/** The window with the two pages on one bridge, whose page commands reach the built core. */
struct MainWindow {
    MainWindow() {
        auto always = [](const std::string&, const std::string&, const std::string&) { return true; };
        server = std::make_unique<VELTRANO2::ToolContentServer>(VELTRANO_BENCH_PAGES_DIR, always, nullptr);
        context.registerScheme(VELTRANO2::kToolScheme,
                               [this](const std::string& uri) { return server->serve(uri); });
        VELTRANO2::WebCommunicator::Dependency dependency;
        dependency.request_core = [this](const std::string& message, const std::string& tool_id) {
            if (message == "ready") {
                ++ready;
            } else {
                VELTRANO::Core::shared().request(message, tool_id);
            }
            return true;
        };
        dependency.check = always;
        dependency.pages_directory = VELTRANO_BENCH_PAGES_DIR;
        bridge = VELTRANO2::WebCommunicator::create(std::move(dependency));
        window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
        gtk_window_set_default_size(GTK_WINDOW(window), 1280, 800);
        GtkWidget* box = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 0);
        gtk_box_set_homogeneous(GTK_BOX(box), TRUE);
        gtk_container_add(GTK_CONTAINER(window), box);
        for (const std::string& tool_id : {kSystemPage, kMetronomePage}) {
            VELTRANO2::WebCommunicationViewDescription description;
            description.url =
                "veltrano-tool://ui/" + tool_id + "/index.html?lang=en&country=JP&platform=linux";
            description.tool_id = tool_id;
            description.is_zoomable = tool_id == kSystemPage;
            description.delegate = bridge;
            hosts.push_back(VELTRANO2::WebViewHost::create(context, std::move(description), false));
            gtk_box_pack_start(GTK_BOX(box), hosts.back()->view().widget(), TRUE, TRUE, 0);
        }
        gtk_widget_show_all(window);
    }
    ~MainWindow() {
        for (const std::string& tool_id : {kSystemPage, kMetronomePage}) {
            (void)VELTRANO2::postShellNotification(
                VELTRANO2::ShellNotification::webCommunicationViewWillClose, tool_id);
        }
        hosts.clear();
        bridge.reset();
        gtk_widget_destroy(window);
        settle();
    }
    MainWindow(const MainWindow&) = delete;
    MainWindow& operator=(const MainWindow&) = delete;
    MainWindow(MainWindow&&) = delete;
    MainWindow& operator=(MainWindow&&) = delete;

    /** Both pages' scripts ran and the pages are registered; false after a minute. */
    bool waitForPages() {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (ready < 2 && std::chrono::steady_clock::now() < deadline) {
            ready = 0;
            for (const auto& host : hosts) {
                host->evaluateScript(
                    "if (window.veltranoBridge && document.readyState === 'complete') {"
                    "window.webkit.messageHandlers.veltrano.postMessage('ready'); }");
            }
            const auto step = std::chrono::steady_clock::now() + std::chrono::milliseconds(50);
            while (ready < 2 && std::chrono::steady_clock::now() < step) {
                settle();
                g_usleep(1000);
            }
        }
        return ready >= 2;
    }

    VELTRANO::PlatformWebContext context;
    std::unique_ptr<VELTRANO2::ToolContentServer> server;
    std::shared_ptr<VELTRANO2::WebCommunicator> bridge;
    std::vector<std::shared_ptr<VELTRANO2::WebViewHost>> hosts;
    GtkWidget* window = nullptr;
    int ready = 0;
};

/** The built core over the member's engine: what turns the cycle's widget changes into "core". */
struct BuiltCore {
    explicit BuiltCore(engine_test::EngineInRoom& member) : engine(member.engine()) {
        VELTRANO::Core::shared().initializeQLContext(&engine, nullptr);
        VELTRANO::CoreParameter parameter;
        parameter.platform = VELTRANO::Platform::linux;
        parameter.settings_directory = folder.path().string();
        VELTRANO::Core::shared().initialize(parameter);
        engine.SetWidgetBridge(&VELTRANO::Core::shared());
        observer = VELTRANO::NotificationCenter::defaultCenter().addObserver(
            "core", [this](const std::string&, const std::string&) { ++notifications; });
    }
    ~BuiltCore() {
        VELTRANO::NotificationCenter::defaultCenter().removeObserver(observer);
        engine.SetWidgetBridge(nullptr);
        VELTRANO::Core::shared().finalizePhase1();
        VELTRANO::Core::shared().finalizePhase2();
        settle();
    }
    BuiltCore(const BuiltCore&) = delete;
    BuiltCore& operator=(const BuiltCore&) = delete;
    BuiltCore(BuiltCore&&) = delete;
    BuiltCore& operator=(BuiltCore&&) = delete;

    QLApp_& engine;
    veltrano_test::TempFolder folder{"veltrano-window-cycle-bench"};
    VELTRANO::NotificationCenter::ObserverId observer = 0;
    long notifications = 0;
};

void BM_MainWindowShortCycle(benchmark::State& state) {
    engine_test::TestRoom room;
    engine_test::EngineInRoom member(room, "bench-client", "cycle-user-1");
    if (!room.ready() || !member.start()) {
        state.SkipWithError("the engine did not start");
        return;
    }
    BuiltCore core(member);
    // The core gave the engine its own room client; the test room's goes back for the join.
    if (!member.rebindCoreContext() || !member.join(0)) {
        state.SkipWithError("the engine did not enter the test room");
        return;
    }
    bindConsoles(member.engine(), kBoundMembers);
    MainWindow window;
    if (!window.waitForPages()) {
        state.SkipWithError("the pages did not load");
        return;
    }
    settle();
    std::vector<double> cycle_us;
    double engine_us = 0.0;
    const long notified_before = core.notifications;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        member.engine().OnShortCycleTimer();
        const auto engine_done = std::chrono::steady_clock::now();
        settle();
        const auto end = std::chrono::steady_clock::now();
        engine_us += std::chrono::duration<double, std::micro>(engine_done - start).count();
        cycle_us.push_back(std::chrono::duration<double, std::micro>(end - start).count());
    }
    std::sort(cycle_us.begin(), cycle_us.end());
    const auto at = [&cycle_us](double fraction) {
        return cycle_us.empty()
                   ? 0.0
                   : cycle_us[std::min(
                         cycle_us.size() - 1,
                         static_cast<std::size_t>(fraction * static_cast<double>(cycle_us.size())))];
    };
    state.counters["consoles"] = kBoundMembers + 1;
    state.counters["pages"] = 2;
    state.counters["core_per_cycle"] = static_cast<double>(core.notifications - notified_before) /
                                       static_cast<double>(std::max<std::size_t>(cycle_us.size(), 1));
    // The engine's call alone (with the core's bridging inside it), before the queued fan-out ran.
    state.counters["engine_us"] = engine_us / static_cast<double>(std::max<std::size_t>(cycle_us.size(), 1));
    state.counters["p50_us"] = at(0.50);
    state.counters["p99_us"] = at(0.99);
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_MainWindowShortCycle)->Unit(benchmark::kMicrosecond)->UseRealTime()->MinTime(3.0);

}  // namespace

int main(int argc, char** argv) {
    if (!gtk_init_check(&argc, &argv)) {
        std::fprintf(stderr, "main_window_cycle_bench: no display (run it under xvfb-run -a)\n");
        return 0;
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
