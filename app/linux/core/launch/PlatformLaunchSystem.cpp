/*
 * Copies the shell's launch parameter into the launch system's type and starts the shared launch
 * system with it. Quitting reaches that same shared object, so nothing has to be kept here between
 * the two calls. A field added to the shell's parameter has no effect until the conversion copies
 * it too.
 */
#include "PlatformLaunchSystem.h"

#include <LaunchSystem.h>

namespace VELTRANO {

LaunchParameter PlatformLaunchSystem::toLaunchParameter(const PlatformLaunchParameter& parameter) {
    LaunchParameter converted;
    converted.app_version = parameter.appVersion;
    converted.settings_directory = parameter.settingsDirectoryPath;
    converted.v1_settings_directory = parameter.v1SettingsDirectoryPath;
    converted.option_directory = parameter.optionDirectoryPath;
    converted.internal_log_directory = parameter.internalLogDirectoryPath;
    converted.stored_access_token = parameter.storedAccessToken;
    converted.stored_refresh_token = parameter.storedRefreshToken;
    converted.stored_country_code = parameter.storedCountryCode;
    // After this the launch system cannot tell an unset list from one that is set but empty.
    converted.stored_preferred_country_codes =
        parameter.storedPreferredCountryCodes.value_or(std::vector<std::string>());
    converted.stored_last_creation_room_name = parameter.storedLastCreationRoomName;
    converted.stored_last_creation_room_password = parameter.storedLastCreationRoomPassword;
    return converted;
}

void PlatformLaunchSystem::launch(const PlatformLaunchParameter& parameter) {
    LaunchSystem::shared().launch(toLaunchParameter(parameter));
}

void PlatformLaunchSystem::quit() {
    LaunchSystem::shared().quit();
}

}  // namespace VELTRANO
