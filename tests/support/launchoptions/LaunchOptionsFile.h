#pragma once

// Writes "option.json" in the settings file format, through the settings store itself.

#include <SettingSystem.h>

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

namespace veltrano_test {

using LaunchOptions = std::vector<std::pair<std::string, VELTRANO::SettingValue>>;

/** Writes `values` as the launch options of `folder`; false when the file could not be written. */
inline bool writeLaunchOptions(const std::filesystem::path& folder, const LaunchOptions& values) {
    VELTRANO::SettingSystem options((folder / "option.json").string(), {}, false);
    for (const auto& [key, value] : values) {
        options.nominate(key, value);
    }
    options.commit();
    return options.save();
}

}  // namespace veltrano_test
