// The navigator's costs: the update check against the local web services (it blocks its caller, the main
// thread, for the whole exchange: the figures are what the shell waits), the content validator over
// three 1-MB page files, and the address builders.

#include <NavigatorFakes.h>
#include <ContentValidator.h>
#include <Navigator.h>
#include <TempFolder.h>
#include <UpdateListStandin.h>

#include <botan/hash.h>
#include <botan/hex.h>

#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

using namespace VELTRANO;

// Each getter returns the same shared fake on every call, so a value written to a public field,
// such as update_base, is what later calls through the dependency see. The two preference getters
// return null, so code run on this dependency has to manage without stored preferences.
class BenchDependency final : public NavigatorDependency {
public:
    std::shared_ptr<SystemDataSource> systemDataSource() const override { return system; }
    std::shared_ptr<UriDataSource> uriDataSource() const override { return uri; }
    std::shared_ptr<PreferencesDataSource> preferencesDataSource() const override { return nullptr; }
    std::shared_ptr<PreferencesDelegate> preferencesDelegate() const override { return nullptr; }
    std::shared_ptr<AccountDataSource> accountDataSource() const override { return account; }
    std::shared_ptr<TestNavigator::FakeSystem> system = std::make_shared<TestNavigator::FakeSystem>();
    std::shared_ptr<TestNavigator::FakeUri> uri = std::make_shared<TestNavigator::FakeUri>();
    std::shared_ptr<TestNavigator::FakeAccount> account = std::make_shared<TestNavigator::FakeAccount>();
};

void BM_CheckUpdate(benchmark::State& state) {
    veltrano_test::UpdateListStandin::deploy();
    veltrano_test::PublishedList list;
    list.versions = {{"2.4.0", false}};
    // The benchmark's argument is in milliseconds and is divided down to seconds here: 2000
    // becomes 2.0 and 0 means no added delay. The cast to double comes first, so a value such as
    // 250 would give 0.25 and not 0.
    veltrano_test::UpdateListStandin::publish("hvid-jp", list, 200,
                                              static_cast<double>(state.range(0)) / 1000.0);
    auto dependency = std::make_shared<BenchDependency>();
    dependency->uri->update_base = veltrano_test::UpdateListStandin::baseUri();
    auto navigator = std::make_shared<Navigator>(dependency, nullptr);
    // A check that ends early would look like a fast one. Every pass that doesn't end in the
    // available state is counted, and the timings stand for a full exchange only when this counter
    // is zero.
    int64_t failures = 0;
    for (auto _ : state) {
        navigator->checkUpdate(false);
        if (navigator->getManualUpdateCheckState() != UpdateCheckState::available) {
            ++failures;
        }
    }
    state.counters["failures"] = static_cast<double>(failures);
    veltrano_test::WebApiService::shared().process().clear();
}
// Real time is measured because the caller spends the delay waiting, which CPU time would hardly
// show.
BENCHMARK(BM_CheckUpdate)
    ->ArgName("delay_ms")
    ->Arg(0)
    ->Arg(2000)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// Returns the digest as lowercase hex (the false argument), 64 characters for the 32 bytes of
// SHA-256.
std::string sha256Hex(const std::string& bytes) {
    const auto sha = Botan::HashFunction::create_or_throw("SHA-256");
    sha->update(bytes);
    const auto digest = sha->final();
    return Botan::hex_encode(digest.data(), digest.size(), false);
}

void BM_ValidateContents(benchmark::State& state) {
    veltrano_test::TempFolder folder("veltrano-validate-bench");
    // The subfolder has to exist before the loop below, since an ofstream doesn't create missing
    // directories and would fail without a sound.
    std::filesystem::create_directories(folder.path() / "assets");
    // A fixed seed gives the same file contents, and so the same hashes, in every run.
    std::mt19937 random(7);
    ContentHash::Table table;
    auto& entries = table["tool"];
    for (const char* name : {"index.html", "assets/polyfills-legacy.js", "assets/index-legacy.js"}) {
        std::string bytes(1 << 20, '\0');
        for (char& c : bytes) {
            // The mask keeps each byte within 0 to 127, so the files hold plain ASCII.
            c = static_cast<char>(random() & 0x7f);
        }
        // The temporary stream is destroyed at the end of this statement, which flushes and closes
        // the file before the validator reads it.
        std::ofstream(folder.path() / name, std::ios::binary) << bytes;
        entries.push_back({name, sha256Hex(bytes)});
    }
    const std::string requested = folder.file("index.html");
    for (auto _ : state) {
        benchmark::DoNotOptimize(
            ContentValidator::validateContents(table, folder.path().string(), requested, "tool"));
    }
    // One pass counts three files of 1,048,576 bytes, 3,145,728 in total; the factor 3 must follow
    // the list of names above.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * 3 * (1 << 20));
}
BENCHMARK(BM_ValidateContents)->Unit(benchmark::kMillisecond);

void BM_AddressBuilders(benchmark::State& state) {
    // The navigator holds its dependency weakly: the benchmark keeps it alive.
    auto dependency = std::make_shared<BenchDependency>();
    auto navigator = std::make_shared<Navigator>(dependency, nullptr);
    for (auto _ : state) {
        benchmark::DoNotOptimize(navigator->getWebContentUri("news"));
        benchmark::DoNotOptimize(navigator->getManualContentUri("audioDevice"));
        benchmark::DoNotOptimize(navigator->getFaqContentUri("deviceError"));
    }
    // Three addresses are built per pass, so the reported rate is per address and not per pass.
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * 3);
}
BENCHMARK(BM_AddressBuilders);

}  // namespace

BENCHMARK_MAIN();
