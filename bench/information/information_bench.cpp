// µs per call of what the pages and the web worker do with 200 news or ads: the filtered JSON text a
// page reads, and the answer handler's reading (and, for ads, display sort) of a 200-item body.

#include <AdsProvider.h>
#include <NewsProvider.h>

#include <benchmark/benchmark.h>

#include "information_bench_sources.h"

#include <memory>
#include <string>

namespace {

using namespace VELTRANO;

using bench_information::Account;
using bench_information::System;

// One object serves both providers, so news and ads are read for the same account and language.
class Dependency final : public NewsProviderDependency, public AdsProviderDependency {
public:
    std::shared_ptr<AccountDataSource> accountDataSource() const override { return account; }
    std::shared_ptr<SystemDataSource> systemDataSource() const override { return system; }
    std::shared_ptr<Account> account = std::make_shared<Account>();
    std::shared_ptr<System> system = std::make_shared<System>();
};

// Keeps the handler of the latest download.
class Access final : public NewsAccessDelegate, public AdsAccessDelegate {
public:
    // Reports a started download but delivers nothing: the handler is only stored, and `Setup`
    // calls it later with a body of its choice.
    bool downloadNews(WebResultCallback callback) override {
        handler = std::move(callback);
        return true;
    }
    bool downloadAds(const LocaleParameter&, WebResultCallback callback) override {
        handler = std::move(callback);
        return true;
    }
    // News and ads share this one slot, and the later download overwrites the earlier handler, so
    // it has to be copied out between two fetches.
    WebResultCallback handler;
};

// 200 items, every third for KR only, every fifth expired, display indexes in reverse with gaps.
std::string body(const char* list_key, bool ads) {
    std::string out = std::string(R"({"type": "t", "about": "a", "issued_at": 1, ")") + list_key + R"(": [)";
    for (int i = 0; i < 200; ++i) {
        // Item 0 is expired, KR only and, among the ads, without a display index; item 1 is valid,
        // for both targets, with index 398, and item 199 has index 2. Of the 200 items, 107 are
        // neither expired nor KR only.
        out += std::string(i == 0 ? "" : ",") + R"({"id": "item-)" + std::to_string(i) +
               R"(", "title": {"en": "Title in English", "ja": "日本語のタイトル", "ko": "한국어 제목"},
               "description": {"en": "A longer description of the item for the page"},
               "link": "https://127.0.0.1/item", "imageLink": "https://127.0.0.1/item.png", "validFrom": 0,
               "validUntil": )" +
               (i % 5 == 0 ? "1" : "4000000000") + R"(, "targetIdps": )" +
               (i % 3 == 0 ? R"(["hvid-kr"])" : R"(["hvid-jp", "hvid-kr"])") +
               (ads && i % 7 != 0 ? ", \"displayIndex\": " + std::to_string(400 - 2 * i) : "") + "}";
    }
    return out + "]}";
}

// Members are initialized in the order declared, so `dependency` and `access` must stay above the
// providers built from them.
struct Setup {
    std::shared_ptr<Dependency> dependency = std::make_shared<Dependency>();
    std::shared_ptr<Access> access = std::make_shared<Access>();
    std::shared_ptr<NewsProvider> news =
        std::make_shared<NewsProvider>(NewsProvider::Config{60}, dependency, access, nullptr);
    std::shared_ptr<AdsProvider> ads =
        std::make_shared<AdsProvider>(AdsProvider::Config{3600}, dependency, access, nullptr);
    WebResponse news_body{0, {}, body("news", false)};
    WebResponse ads_body{0, {}, body("ads", true)};
    WebResultCallback news_handler;
    WebResultCallback ads_handler;

    Setup() {
        // The fetch has to reach `access` before it returns, since the next line copies the
        // handler. Calling that handler once fills the provider, which gives the JSON benchmarks
        // something to read; the copy is kept so that the answer benchmarks can call it again.
        news->fetchNews(true);
        news_handler = access->handler;
        news_handler(news_body);
        ads->fetchAds(true);
        ads_handler = access->handler;
        ads_handler(ads_body);
    }
};

// The download and the first reading happen in `Setup`, outside the timed loop.
void BM_NewsJsonString(benchmark::State& state) {
    Setup setup;
    for (auto _ : state) {
        benchmark::DoNotOptimize(setup.news->getNewsJsonString());
    }
}

void BM_AdsJsonString(benchmark::State& state) {
    Setup setup;
    for (auto _ : state) {
        benchmark::DoNotOptimize(setup.ads->getAdsJsonString());
    }
}

// Replays one body through the kept handler, so no fetch is timed. The provider already holds
// these 200 items from `Setup`, and each pass delivers them again.
void BM_NewsAnswerRead(benchmark::State& state) {
    Setup setup;
    for (auto _ : state) {
        benchmark::DoNotOptimize(setup.news_handler(setup.news_body));
    }
}

// The body is text with its indexes falling from 398 to 2, so each reading starts from that order
// again and not from a list sorted by the pass before.
void BM_AdsAnswerReadAndSort(benchmark::State& state) {
    Setup setup;
    for (auto _ : state) {
        benchmark::DoNotOptimize(setup.ads_handler(setup.ads_body));
    }
}

BENCHMARK(BM_NewsJsonString)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_AdsJsonString)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_NewsAnswerRead)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_AdsAnswerReadAndSort)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
