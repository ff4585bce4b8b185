#pragma once

#include <string>

namespace VELTRANO {

/**
 * The import of the version-1 settings file "VELTRANO.ini" (key=value lines) of `v1_directory` into
 * fresh "id.json", "preferences.json", "audio.json" and "extra_audio.json" of `settings_directory`.
 *
 *     CountrySelectOnLogin=1\n       key: everything before the first "=", byte for byte
 *     LevelReverb="127"\n            value: the rest, one quote off each end, "\r" kept
 *
 * Lines that are not entries, keys it does not know and values that do not convert are skipped. With a
 * readable file the four files are written whatever it held; without one nothing is written.
 * Main thread at start-up.
 */
class PlatformSettingsMigrator final {
public:
    static constexpr const char* kV1FileName = "VELTRANO.ini";

    PlatformSettingsMigrator() = delete;

    static void migrate(const std::string& settings_directory, const std::string& v1_directory);
};

}  // namespace VELTRANO
