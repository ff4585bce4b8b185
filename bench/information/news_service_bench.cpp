// µs per round trip of a News service value as a page asks for it: the command through
// `ServiceManager::request` until its answer reached the pages' notification channel, for the news JSON
// (widget 2), the promotion list (6), one promotion's details (10) and one's mission progress (13),
// with 50 news, 50 campaigns and 50 details and status records held.

#include <AdsProvider.h>
#include <Base64Codec.h>
#include <CoreContextDataSource.h>
#include <ManualMainQueue.h>
#include <NewsProvider.h>
#include <NotificationCenter.h>
#include <PromotionHolder.h>
#include <ServiceManager.h>

#include <benchmark/benchmark.h>

#include "information_bench_sources.h"

#include <memory>
#include <string>
#include <vector>

namespace {

using namespace VELTRANO;

using bench_information::Account;
using bench_information::System;

// Serves the news, ads and promotion sides from one account and one system object.
class Dependency final : public NewsProviderDependency,
                         public AdsProviderDependency,
                         public PromotionProviderDependency {
public:
    std::shared_ptr<AccountDataSource> accountDataSource() const override { return account; }
    std::shared_ptr<SystemDataSource> systemDataSource() const override { return system; }
    std::shared_ptr<Account> account = std::make_shared<Account>();
    std::shared_ptr<System> system = std::make_shared<System>();
};

// Answers every download at once with the body made for its kind.
class Access final : public NewsAccessDelegate,
                     public AdsAccessDelegate,
                     public PromotionAccessDelegate,
                     public PromotionDetailsAccessDelegate,
                     public PromotionStatusAccessDelegate,
                     public SelfPromotionAccessDelegate {
public:
    // The callback runs before the download call returns, so a provider that fetches has its data
    // without any waiting or queue run.
    bool downloadNews(WebResultCallback callback) override { return answer(callback, news()); }
    // Ads are refused, as no benchmark here asks for them; the provider exists only so that
    // `Context` can hand one out.
    bool downloadAds(const LocaleParameter&, WebResultCallback) override { return false; }
    bool downloadPromotion(const LocaleParameter&, WebResultCallback callback) override {
        return answer(callback, promotions());
    }
    // The requested id is written into the body, so fifty requests give fifty distinct records.
    // The first mission has one task and the second an empty task list.
    bool downloadPromotionDetails(const PromotionDetailsParameter& parameter,
                                  WebResultCallback callback) override {
        return answer(
            callback,
            R"({"promotion": {"id": ")" + parameter.promotionId +
                R"(", "title": {"en": "Campaign", "ja": "キャンペーン"}, "introduction": {"en": "i"},
            "description": {"en": "A campaign with two missions"}, "terms": {"en": "t"}, "reward": "lottery",
            "missions": [{"missionId": "m1", "title": {"en": "M"}, "description": {"en": "D"},
            "tasks": [{"taskId": "t1", "title": {"en": "T"}}]}, {"missionId": "m2", "title": {"en": "M"},
            "description": {"en": "D"}, "tasks": []}]}})");
    }
    bool registerForPromotion(const std::string&, WebResultCallback) override { return false; }
    // Echoes the id as the details do. Only mission m1 has a status, with its one task at 1 of 3;
    // m2 from the details has no record here.
    bool downloadPromotionStatus(const std::string& id, WebResultCallback callback) override {
        return answer(callback, R"({"promotionId": ")" + id + R"(", "missions": [{"missionId": "m1",
            "isCompleted": false, "tasks": [{"taskId": "t1", "isCompleted": false, "type": "total",
            "data": {"goal": 3, "progress": 1}}]}]})");
    }
    bool downloadRegisteredPromotion(WebResultCallback) override { return false; }

private:
    // The callback's own result is dropped: a body that could not be read would still be reported
    // as a started download.
    static bool answer(const WebResultCallback& callback, std::string body) {
        callback(WebResponse{0, {}, std::move(body)});
        return true;
    }
    // Ids run from n-0 to n-49, and all items share one target and one validity period, so none is
    // expired or meant for another target.
    static std::string news() {
        std::string out = R"({"type": "t", "about": "a", "issued_at": 1, "news": [)";
        for (int i = 0; i < 50; ++i) {
            out += std::string(i == 0 ? "" : ",") + R"({"id": "n-)" + std::to_string(i) +
                   R"(", "title": {"en": "Title", "ja": "タイトル"}, "description": {"en": "A description"},
                   "link": "https://127.0.0.1/n", "validFrom": 0, "validUntil": 4000000000,
                   "targetIdps": ["hvid-jp"]})";
        }
        return out + "]}";
    }
    // Ids run from p-0 to p-49; `roundTrip` builds the same ids when it loads details and status,
    // so the two must be changed together.
    static std::string promotions() {
        std::string out = R"({"promotions": [)";
        for (int i = 0; i < 50; ++i) {
            out += std::string(i == 0 ? "" : ",") + R"({"id": "p-)" + std::to_string(i) +
                   R"(", "title": {"en": "Campaign"}, "headline": {"en": "Play"},
                   "registrationPeriod": {"startTime": 0, "endTime": 4000000000},
                   "displayPeriod": {"startTime": 0, "endTime": 4000000000}})";
        }
        return out + "]}";
    }
};

// Owns the providers and the holder and hands each out twice, as data source and as delegate, so
// both views show the same data. The services, widget manager, lifecycle and studio are null,
// which limits this context to news, ads and promotions.
class Context final : public CoreContextDataSource {
public:
    std::shared_ptr<Service> getService(const std::string&) const override { return nullptr; }
    std::shared_ptr<WidgetManager> widgetManager(int32_t) const override { return nullptr; }
    std::shared_ptr<LifecycleDataSource> lifecycleDataSource() const override { return nullptr; }
    std::shared_ptr<StudioDataSource> studioDataSource() const override { return nullptr; }
    std::shared_ptr<NewsProviderDataSource> newsProviderDataSource() const override { return news; }
    std::shared_ptr<NewsProviderDelegate> newsProviderDelegate() const override { return news; }
    std::shared_ptr<AdsProviderDataSource> adsProviderDataSource() const override { return ads; }
    std::shared_ptr<AdsProviderDelegate> adsProviderDelegate() const override { return ads; }
    std::shared_ptr<PromotionHolderDataSource> promotionHolderDataSource() const override { return holder; }
    std::shared_ptr<PromotionHolderDelegate> promotionHolderDelegate() const override { return holder; }

    // `dependency` and `access` come first because the initializers below use them, and members
    // are initialized in the order declared.
    std::shared_ptr<Dependency> dependency = std::make_shared<Dependency>();
    std::shared_ptr<Access> access = std::make_shared<Access>();
    std::shared_ptr<NewsProvider> news =
        std::make_shared<NewsProvider>(NewsProvider::Config{60}, dependency, access, nullptr);
    std::shared_ptr<AdsProvider> ads =
        std::make_shared<AdsProvider>(AdsProvider::Config{3600}, dependency, access, nullptr);
    // The same `access` object fills all four delegate places, since it implements the list,
    // details, status and registration interfaces.
    std::shared_ptr<PromotionHolder> holder = std::make_shared<PromotionHolder>(
        PromotionHolderConfig{{3600}, {3600}, {60}, {3600}},
        PromotionHolder::Dependency{dependency, dependency},
        PromotionHolder::AccessDelegate{access, access, access, access}, nullptr);
};

// For widget 10 and entity p-25 the text holds "widgetId": 10 and "entityId": "p-25" and is then
// Base64 encoded as a whole. The entity is inserted without escaping, so it must not contain
// quotes or backslashes.
std::string valueCommand(int widget, const std::string& entity) {
    return Base64Codec::encode(R"({"serviceId": "2A8494CD-3DA0-43D5-A6CD-48AAF486A78D", "widgetId": )" +
                               std::to_string(widget) + R"(, "entityId": ")" + entity +
                               R"(", "transactionId": 7, "operation": 0})");
}

// Sets up everything afresh on each call and takes it down again, because the benchmark library
// may call a function several times while it looks for a fitting iteration count.
void roundTrip(benchmark::State& state, int widget) {
    const auto queue = std::make_shared<ManualMainQueue>();
    // The queue is installed before the context and manager exist, so whatever they post while
    // being set up already goes to it. The previous one is kept to be put back at the end.
    const auto previous = MainQueue::install(queue);
    const auto context = std::make_shared<Context>();
    context->news->fetchNews(true);
    context->holder->fetchPromotion(true);
    // Loads the details and status of every promotion in the list before the timing starts, so the
    // loop measures reads of held data and not downloads.
    for (int i = 0; i < 50; ++i) {
        context->holder->fetchPromotionDetails("p-" + std::to_string(i), true);
        context->holder->fetchPromotionStatus("p-" + std::to_string(i), true);
    }
    const auto manager = std::make_shared<ServiceManager>();
    manager->initialize("", context, nullptr);
    int64_t answers = 0;
    size_t bytes = 0;
    // The lambda refers to the two local counters, so the observer must be removed before this
    // function returns.
    const auto observer = NotificationCenter::defaultCenter().addObserver(
        "core", [&](const std::string&, const std::string& payload) {
            ++answers;
            bytes += payload.size();
        });
    // Widgets 10 and 13 concern a single promotion and name p-25, one of the fifty ids loaded
    // above. The command is built once, outside the loop, so its encoding is not part of the time.
    const std::string command = valueCommand(widget, widget == 10 || widget == 13 ? "p-25" : "");
    for (auto _ : state) {
        manager->request(command, "tool");
        // Work posted to the manual queue runs here, on the benchmark's own thread, so it falls
        // inside the iteration that asked for it.
        queue->runPending();
    }
    NotificationCenter::defaultCenter().removeObserver(observer);
    // Shows whether the round trips were real: 1 means one notification per request, while 0 would
    // mean that the time covers requests without an answer.
    state.counters["answers"] = static_cast<double>(answers) / static_cast<double>(state.iterations());
    state.counters["answer_bytes"] = static_cast<double>(bytes) / static_cast<double>(state.iterations());
    // Takes things down in the reverse of the set-up: the manager while its queue is still
    // installed, then the queue, then the previous queue back in place for the next benchmark in
    // this process.
    manager->finalize();
    queue->shutdown();
    MainQueue::install(previous);
}

void BM_NewsJson(benchmark::State& state) {
    roundTrip(state, 2);
}
void BM_PromotionListJson(benchmark::State& state) {
    roundTrip(state, 6);
}
void BM_PromotionDetailsJson(benchmark::State& state) {
    roundTrip(state, 10);
}
// Reads the status record of p-25, whereas the details benchmark reads its texts and missions.
void BM_MissionProgressJson(benchmark::State& state) {
    roundTrip(state, 13);
}

// The CPU time of the calling thread is the measure here, which suits a loop that runs the queue
// itself and never sleeps.
BENCHMARK(BM_NewsJson)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PromotionListJson)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PromotionDetailsJson)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_MissionProgressJson)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
