// The room list's costs as the lobby and the room editor pay them: reading the web service's JSON,
// converting it to rooms, the display order and a filter run (no query, a short query, a query that
// matches nothing) over 100 to 10000 rooms of 0 to 10 members and a tag dictionary of 50 to 200 tags.

#include <JsonSerializer.h>
#include <RoomCatalogV1.h>

#include <benchmark/benchmark.h>

#include <map>
#include <memory>
#include <random>
#include <string>

namespace {

using namespace VELTRANO;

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

std::string user(int index, std::mt19937& random) {
    const char* provider = (random() % 2 == 0) ? "hvid-jp" : "hvid-kr";
    return R"({"userId":"u)" + std::to_string(index) + R"(","nickname":"player )" + std::to_string(index) +
           R"(","avatar":{"type":"preset","preset":{"shapeKey":"s","colorCode":"c"}},"lastPlayedPart":{"part":"bass"},)"
           R"("isBeginner":false,"idProvider":")" +
           provider + R"(","favorite":)" + (random() % 7 == 0 ? "true" : "false") + "}";
}

/** A room list of `rooms` rooms with 0 to 10 members each, tags drawn from `tags` keys. */
std::string roomList(int rooms, int tags, unsigned seed = 7) {
    std::mt19937 random(seed);
    std::string text = R"({"rooms":[)";
    for (int i = 0; i < rooms; ++i) {
        if (i > 0) {
            text += ',';
        }
        std::string members;
        const int count = static_cast<int>(random() % 11);
        for (int m = 0; m < count; ++m) {
            members += (m > 0 ? "," : "") + user(i * 11 + m, random);
        }
        text +=
            R"({"roomId":"room-)" + std::to_string(i) + R"(","name":"Session )" + std::to_string(i) +
            R"( Night","description":"an evening of music","roomPurpose":"normal","roomPublishType":"public",)"
            R"("needPasswd":)" +
            (random() % 3 == 0 ? "true" : "false") + R"(,"roomStatus":"online","isTestRoom":)" +
            (random() % 20 == 0 ? "true" : "false") + R"(,"tags":["tag-)" +
            std::to_string(random() % static_cast<unsigned>(tags)) +
            R"("],"customTags":["mine"],"ownerUser":)" + user(i, random) + R"(,"members":[)" + members +
            R"(],"maxMemberCount":8,"onlinedAt":1700000000,"onlineDurationSecs":21600})";
    }
    return text + "]}";
}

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
