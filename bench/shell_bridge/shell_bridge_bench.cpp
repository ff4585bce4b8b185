// The page bridge through a real WebKitGTK view of a tool page (the metronome's, which sends nothing of
// its own), on the GLib main loop of this thread. Needs a display: run under `xvfb-run -a`.
//
//   CoreToPage/N:  a "core" notification of N bytes of Base64 until the page's callWeb decoded and parsed
//                  it and acknowledged through the script-message channel.
//   PageToCore/N:  a page command of N bytes until it reached the core's side of the bridge.
//   RoundTrip:     commands sent by the page one after another, each answered by the core side at once;
//                  items/s is round trips per second.
//   FirstLoad:     a new view from its creation until its page ran a script and answered.
//
// The content check is answered true here: the bench measures the bridge and the view, not the digests.

#include <PlatformWebView.h>
#include <ShellConfig.h>
#include <ShellNotification.h>
#include <ToolContentServer.h>
#include <WebCommunicator.h>
#include <WebViewHost.h>

#include <Base64Codec.h>
#include <GLibMainQueue.h>
#include <NotificationCenter.h>

#include <benchmark/benchmark.h>

#include <gtk/gtk.h>

#include <cstdio>
#include <functional>
#include <memory>
#include <string>

namespace {

const std::string kMetronome = "81C82FDD-42CC-4C17-ADE5-E5759D7F1607";

/** The page's side of the measurements, added to the page once it is shown. */
const char* kPageScript = R"JS(
window.benchOriginalCallWeb = window.callWeb;
window.callWeb = function (b64) {
  if (b64.length > 0 && b64.charCodeAt(0) === 0x65 /* 'e': a JSON object */) {
    const notification = JSON.parse(veltranoBridge.base64ToUtf8(b64));
    if (notification.bench === 'ack') {
      window.webkit.messageHandlers.veltrano.postMessage('ack');
      return;
    }
  }
  window.benchOriginalCallWeb(b64);
};
window.benchSend = function (size) {
  veltranoBridge.send({ serviceId: 'bench', widgetId: 0, entityId: 'x'.repeat(size) });
};
window.benchRoundTrips = async function (count) {
  for (let i = 0; i < count; i++) {
    await veltranoBridge.send({ serviceId: 'bench', widgetId: 1 });
  }
  window.webkit.messageHandlers.veltrano.postMessage('done');
};
window.webkit.messageHandlers.veltrano.postMessage('ready');
)JS";

void pumpUntil(const std::function<bool()>& done) {
    while (!done()) {
        g_main_context_iteration(nullptr, TRUE);
    }
}

/** One bridge, one context, and views of the metronome page on them. */
struct Bench {
    Bench() {
        queue = std::make_shared<VELTRANO::GLibMainQueue>();
        previous = VELTRANO::MainQueue::install(queue);
        auto always = [](const std::string&, const std::string&, const std::string&) { return true; };
        server = std::make_unique<VELTRANO2::ToolContentServer>(VELTRANO_BENCH_PAGES_DIR, always, nullptr);
        context.registerScheme(VELTRANO2::kToolScheme,
                               [this](const std::string& uri) { return server->serve(uri); });
        VELTRANO2::WebCommunicator::Dependency dependency;
        dependency.request_core = [this](const std::string& message, const std::string&) {
            onMessage(message);
            return true;
        };
        dependency.check = always;
        dependency.pages_directory = VELTRANO_BENCH_PAGES_DIR;
        bridge = VELTRANO2::WebCommunicator::create(std::move(dependency));
        window = gtk_offscreen_window_new();
        gtk_window_set_default_size(GTK_WINDOW(window), 800, 600);
    }
    ~Bench() {
        host.reset();
        bridge.reset();
        gtk_widget_destroy(window);
        queue->shutdown();
        VELTRANO::MainQueue::install(previous);
    }
    Bench(const Bench&) = delete;
    Bench& operator=(const Bench&) = delete;
    Bench(Bench&&) = delete;
    Bench& operator=(Bench&&) = delete;

    void onMessage(const std::string& message) {
        ++received;
        last_size = message.size();
        if (message == "ready" || message == "ack" || message == "done") {
            last = message;
            return;
        }
        if (answering) {
            // Answer the command by its transaction, as a service would.
            const std::string json = VELTRANO::Base64Codec::decode(message);
            const std::size_t at = json.find("\"transactionId\":");
            const std::size_t end = json.find(',', at);
            const std::string id = json.substr(at + 16, end - at - 16);
            VELTRANO::NotificationCenter::defaultCenter().post(
                "core",
                VELTRANO::Base64Codec::encode("{\"serviceId\":\"bench\",\"transactionId\":" + id + "}"));
        }
    }

    /** A new view of the page, shown and scripted; returns once the page said it is ready. */
    void openView() {
        if (host) {
            gtk_container_remove(GTK_CONTAINER(window), host->view().widget());
            (void)VELTRANO2::postShellNotification(
                VELTRANO2::ShellNotification::webCommunicationViewWillClose, kMetronome);
            host.reset();
        }
        VELTRANO2::WebCommunicationViewDescription description;
        description.url =
            "veltrano-tool://ui/" + kMetronome + "/index.html?lang=en&country=JP&platform=linux";
        description.tool_id = kMetronome;
        description.delegate = bridge;
        host = VELTRANO2::WebViewHost::create(context, std::move(description), false);
        gtk_container_add(GTK_CONTAINER(window), host->view().widget());
        gtk_widget_show_all(window);
        last.clear();
        // The page's scripts have run once a script of ours reaches the bridge through the channel.
        auto* view = host.get();
        const auto deadline = g_get_monotonic_time() + 60 * G_USEC_PER_SEC;
        while (last != "ready" && g_get_monotonic_time() < deadline) {
            view->evaluateScript(
                std::string("if (window.veltranoBridge && document.readyState === 'complete') {") +
                kPageScript + "}");
            const auto step = g_get_monotonic_time() + 20000;
            while (last != "ready" && g_get_monotonic_time() < step) {
                g_main_context_iteration(nullptr, FALSE);
            }
        }
    }

    std::shared_ptr<VELTRANO::GLibMainQueue> queue;
    std::shared_ptr<VELTRANO::MainQueue> previous;
    VELTRANO::PlatformWebContext context;
    std::unique_ptr<VELTRANO2::ToolContentServer> server;
    std::shared_ptr<VELTRANO2::WebCommunicator> bridge;
    std::shared_ptr<VELTRANO2::WebViewHost> host;
    GtkWidget* window = nullptr;
    std::string last;
    std::size_t last_size = 0;
    long received = 0;
    bool answering = false;
};

Bench* g_bench = nullptr;

void CoreToPage(benchmark::State& state) {
    Bench& bench = *g_bench;
    const auto size = static_cast<std::size_t>(state.range(0));
    // {"bench":"ack","pad":"xxx..."} in Base64: `size` bytes of payload in all.
    const std::string head = "{\"bench\":\"ack\",\"pad\":\"";
    const std::size_t json_size = size * 3 / 4;
    const std::string json =
        head + std::string(json_size > head.size() + 2 ? json_size - head.size() - 2 : 0, 'x') + "\"}";
    const std::string payload = VELTRANO::Base64Codec::encode(json);
    for (auto _ : state) {
        bench.last.clear();
        VELTRANO::NotificationCenter::defaultCenter().post("core", payload);
        pumpUntil([&] { return bench.last == "ack"; });
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(payload.size()));
}

void PageToCore(benchmark::State& state) {
    Bench& bench = *g_bench;
    const auto size = static_cast<std::size_t>(state.range(0));
    std::size_t arrived = 0;
    for (auto _ : state) {
        const long before = bench.received;
        bench.host->evaluateScript("benchSend(" + std::to_string(size * 3 / 4) + ")");
        pumpUntil([&] { return bench.received > before; });
        arrived = bench.last_size;
    }
    state.counters["message_bytes"] = static_cast<double>(arrived);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(arrived));
}

void RoundTrip(benchmark::State& state) {
    Bench& bench = *g_bench;
    constexpr int kBatch = 200;
    bench.answering = true;
    for (auto _ : state) {
        bench.last.clear();
        bench.host->evaluateScript("benchRoundTrips(" + std::to_string(kBatch) + ")");
        pumpUntil([&] { return bench.last == "done"; });
    }
    bench.answering = false;
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kBatch);
}

void FirstLoad(benchmark::State& state) {
    for (auto _ : state) {
        g_bench->openView();
    }
}

BENCHMARK(CoreToPage)->RangeMultiplier(10)->Range(100, 1000000)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(PageToCore)->RangeMultiplier(10)->Range(100, 1000000)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(RoundTrip)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(FirstLoad)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

}  // namespace

int main(int argc, char** argv) {
    if (!gtk_init_check(&argc, &argv)) {
        std::fprintf(stderr, "shell_bridge_bench: no display (run it under xvfb-run -a)\n");
        return 0;
    }
    benchmark::Initialize(&argc, argv);
    {
        Bench bench;
        g_bench = &bench;
        bench.openView();
        benchmark::RunSpecifiedBenchmarks();
        g_bench = nullptr;
    }
    benchmark::Shutdown();
    return 0;
}
