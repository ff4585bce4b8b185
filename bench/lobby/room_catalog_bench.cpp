// The room list's costs as the lobby and the room editor pay them: reading the web service's JSON,
// converting it to rooms, the display order and a filter run (no query, a short query, a query that
// matches nothing) over 100 to 10000 rooms of 0 to 10 members and a tag dictionary of 50 to 200 tags.

#include "room_list_text.h"

#include <JsonSerializer.h>
#include <RoomCatalogV1.h>

#include <benchmark/benchmark.h>

#include <map>
#include <memory>
#include <random>
#include <string>

namespace {

using namespace VELTRANO;
using bench_lobby::roomList;

class TagItem final : public DictionaryItem {
public:
    TagItem(std::string key, std::string label) : m_key(std::move(key)), m_label(std::move(label)) {}
    void save(cereal::JSONOutputArchive& /*archive*/) const override {}
    std::string key() const override { return m_key; }
    std::optional<std::string> label(Language /*language*/) const override { return m_label; }

private:
    std::string m_key;
    std::string m_label;
};

Dictionary dictionary(int tags) {
    Dictionary result("tags");
    Dictionary::Items items;
    for (int i = 0; i < tags; ++i) {
        items.push_back(std::make_shared<TagItem>("tag-" + std::to_string(i), "Genre " + std::to_string(i)));
    }
    result.setEntries(std::move(items));
    return result;
}

void BM_ReadCloudList(benchmark::State& state) {
    const std::string text = roomList(static_cast<int>(state.range(0)), 50);
    for (auto _ : state) {
        benchmark::DoNotOptimize(JsonSerializer::deserialize<RoomCatalogV1>(text));
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(text.size()));
}
BENCHMARK(BM_ReadCloudList)->ArgName("rooms")->Arg(100)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

void BM_Convert(benchmark::State& state) {
    const auto cloud =
        JsonSerializer::deserialize<RoomCatalogV1>(roomList(static_cast<int>(state.range(0)), 50));
    for (auto _ : state) {
        benchmark::DoNotOptimize(cloud->roomCatalogV2());
    }
}
BENCHMARK(BM_Convert)->ArgName("rooms")->Arg(100)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

void BM_Sort(benchmark::State& state) {
    const auto catalog =
        JsonSerializer::deserialize<RoomCatalogV1>(roomList(static_cast<int>(state.range(0)), 50))
            ->roomCatalogV2();
    for (auto _ : state) {
        state.PauseTiming();
        RoomCatalog copy = *catalog;
        state.ResumeTiming();
        copy.sort();
        benchmark::DoNotOptimize(copy.properties.data());
    }
}
BENCHMARK(BM_Sort)->ArgName("rooms")->Arg(100)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

/** range(0) rooms, range(1) tags, range(2): 0 no query, 1 a short matching query, 2 a query matching nothing.
 */
void BM_Filter(benchmark::State& state) {
    const int tags = static_cast<int>(state.range(1));
    const auto catalog =
        JsonSerializer::deserialize<RoomCatalogV1>(roomList(static_cast<int>(state.range(0)), tags))
            ->roomCatalogV2();
    const Dictionary tag_dictionary = dictionary(tags);
    RoomFilter filter;
    filter.enabled = true;
    filter.countries = {Country::JP, Country::KR};
    filter.locks = {LockStatus::locked, LockStatus::unlocked};
    static const char* const kQueries[] = {"", "genre 1", "no such room anywhere"};
    filter.query = kQueries[state.range(2)];
    for (auto _ : state) {
        benchmark::DoNotOptimize(catalog->filteredCatalog(filter, Language::english, tag_dictionary, true));
    }
}
BENCHMARK(BM_Filter)
    ->ArgNames({"rooms", "tags", "query"})
    ->ArgsProduct({{100, 1000, 10000}, {50, 200}, {0, 1, 2}})
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
