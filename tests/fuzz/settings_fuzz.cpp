// Settings files as found on disk (written by an older or newer build, edited by hand, cut short): the
// store bound to the file loads it; the text reader alone must give values that the writer puts into a
// text that reads back to the same values, so a save never turns a loaded file into one that is lost.
#include "SettingSystem.h"
#include "fuzz_file.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

using namespace VELTRANO;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static veltrano_fuzz::InputFile file("settings.json");
    const char* path = file.write(data, size);
    if (path != nullptr) {
        SettingSystem store(path, {}, false);
        if (store.load()) {
            for (const std::string& key : store.currentKeys()) {
                (void)store.currentValue(key);
            }
        }
    }
    const std::string text(reinterpret_cast<const char*>(data), size);
    Settings values;
    if (SettingSystem::parse(text, values) != SettingSystem::ParseResult::ok) {
        return 0;
    }
    const std::string written = SettingSystem::serialize(values);
    Settings again;
    if (written.empty() || SettingSystem::parse(written, again) != SettingSystem::ParseResult::ok ||
        !(again == values)) {
        std::abort();
    }
    return 0;
}
