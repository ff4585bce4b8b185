#pragma once

#include <optional>
#include <string>
#include <vector>

namespace VELTRANO {

/**
 * The shell's launch parameter object: every text "" and the country list unset until the shell fills
 * them. The shell sets the version and the four folders; the stored values come from an earlier
 * installation where there is one.
 */
struct PlatformLaunchParameter {
    std::string appVersion;
    std::string settingsDirectoryPath;
    std::string v1SettingsDirectoryPath;
    std::string optionDirectoryPath;
    std::string internalLogDirectoryPath;
    std::string storedAccessToken;
    std::string storedRefreshToken;
    std::string storedCountryCode;
    std::optional<std::vector<std::string>> storedPreferredCountryCodes;
    std::string storedLastCreationRoomName;
    std::string storedLastCreationRoomPassword;
};

}  // namespace VELTRANO
