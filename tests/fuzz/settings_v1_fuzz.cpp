// Version-1 settings files as a user's machine may hold them (any bytes, lines cut anywhere): the import
// never fails, and whatever it writes is a settings file that loads again.
#include "PlatformSettingsMigrator.h"
#include "SettingSystem.h"
#include "fuzz_file.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <system_error>

using namespace VELTRANO;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static veltrano_fuzz::InputFile file(PlatformSettingsMigrator::kV1FileName);
    const char* path = file.write(data, size);
    if (path == nullptr) {
        return 0;
    }
    const std::filesystem::path v1 = std::filesystem::path(path).parent_path();
    const std::filesystem::path settings = v1 / "VELTRANO";
    PlatformSettingsMigrator::migrate(settings.string(), v1.string());
    for (const char* name : {"id.json", "preferences.json", "audio.json", "extra_audio.json"}) {
        SettingSystem store((settings / name).string(), {}, false);
        if (!store.load()) {
            std::abort();
        }
    }
    std::error_code ignored;
    std::filesystem::remove_all(settings, ignored);
    return 0;
}
