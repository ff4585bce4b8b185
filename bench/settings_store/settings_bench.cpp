// The settings' costs: a store of 50 entries loaded and saved, a 1.2 KB value encrypted and decrypted,
// the launch-time upgrade of a settings folder, one preference getter.
#include <Encrypter.h>
#include <LocalEncryption.h>
#include <Preferences.h>
#include <SettingSystem.h>
#include <SettingsUpgrader.h>

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

using namespace VELTRANO;

namespace {

/** A settings folder of the run's own below the temporary directory. */
struct BenchFolder {
    std::filesystem::path root;
    const std::filesystem::path& path() const { return root; }
};

// The folder is made once per process, on the first call, and later calls return the same one.
// That first call also installs LocalEncryption.
const BenchFolder& folder() {
    static const BenchFolder made = [] {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "veltrano-settings-bench-XXXXXX").string();
        // mkdtemp replaces the X characters in place, so it needs a writable, null-terminated copy
        // of the pattern. If it fails, the temporary directory itself becomes the root.
        std::vector<char> name(pattern.begin(), pattern.end());
        name.push_back('\0');
        BenchFolder made_folder{mkdtemp(name.data()) != nullptr ? std::filesystem::path(name.data())
                                                                : std::filesystem::temp_directory_path()};
        LocalEncryption::install((made_folder.root / "VELTRANO").string(), nullptr, "bench");
        return made_folder;
    }();
    return made;
}

std::string fiftyEntries() {
    const std::string path = (folder().path() / "VELTRANO" / "fifty.json").string();
    SettingSystem store(path, {}, false);
    for (int i = 0; i < 50; ++i) {
        // Even keys get a number and odd keys a text: key4 holds 2.0, key5 holds "text 5".
        store.nominate("key" + std::to_string(i),
                       i % 2 == 0 ? SettingValue(0.5 * i) : SettingValue("text " + std::to_string(i)));
    }
    store.commit();
    store.save();
    return path;
}

void BM_Load50(benchmark::State& state) {
    const std::string path = fiftyEntries();
    for (auto _ : state) {
        // A new store for each iteration makes every load start from an empty object, so its
        // construction is part of the measured time.
        SettingSystem store(path, {}, false);
        benchmark::DoNotOptimize(store.load());
    }
}
BENCHMARK(BM_Load50);

void BM_Save50(benchmark::State& state) {
    SettingSystem store(fiftyEntries(), {}, false);
    // Loaded once outside the loop, so that only the saving of the 50 entries is timed.
    store.load();
    for (auto _ : state) {
        benchmark::DoNotOptimize(store.save());
    }
}
BENCHMARK(BM_Save50);

void BM_Encrypt1200(benchmark::State& state) {
    // Called only for its side effect: LocalEncryption has to be installed before the first
    // encrypt.
    folder();
    const std::string plain(1200, 'v');
    for (auto _ : state) {
        benchmark::DoNotOptimize(Encrypter::encrypt("accessToken", plain));
    }
}
BENCHMARK(BM_Encrypt1200)->Unit(benchmark::kMillisecond);

void BM_Decrypt1200(benchmark::State& state) {
    folder();
    // Encrypted once, outside the timing, under the same name that decrypt is given below.
    const std::string stored = Encrypter::encrypt("accessToken", std::string(1200, 'v'));
    for (auto _ : state) {
        benchmark::DoNotOptimize(Encrypter::decrypt("accessToken", stored));
    }
}
BENCHMARK(BM_Decrypt1200)->Unit(benchmark::kMillisecond);

void BM_LaunchUpgrade(benchmark::State& state) {
    const std::string dir = (folder().path() / "VELTRANO").string();
    Preferences preferences;
    preferences.initialize(dir + "/preferences.json");
    preferences.setMetronomeTempo(95);
    preferences.setRoomNameDraft("Jam");
    preferences.save();
    for (auto _ : state) {
        // The preferences are written only once, before the loop, so from the second iteration on
        // both steps run over a folder they have already processed.
        SettingsUpgrader::migrate(dir, folder().path().string());
        SettingsUpgrader::upgrade(dir);
    }
}
BENCHMARK(BM_LaunchUpgrade);

void BM_PreferenceGetter(benchmark::State& state) {
    Preferences preferences;
    preferences.initialize((folder().path() / "VELTRANO" / "preferences.json").string());
    // The file is read before the loop, which leaves the getter alone in the timing.
    preferences.load();
    for (auto _ : state) {
        benchmark::DoNotOptimize(preferences.getMicInputVolume());
    }
}
BENCHMARK(BM_PreferenceGetter);

}  // namespace

BENCHMARK_MAIN();
