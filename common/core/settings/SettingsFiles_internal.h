#pragma once

#include <PathUtility.h>

#include <string>

namespace VELTRANO::SettingsFiles {

constexpr const char* kId = "id.json";
constexpr const char* kPreferences = "preferences.json";
constexpr const char* kAudio = "audio.json";
constexpr const char* kExtraAudio = "extra_audio.json";

inline std::string in(const std::string& directory, const char* name) {
    return PathUtility::combine(directory, name);
}

}  // namespace VELTRANO::SettingsFiles
