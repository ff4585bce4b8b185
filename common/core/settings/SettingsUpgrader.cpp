#include "SettingsUpgrader.h"

#include "IdSettings.h"
#include "PlatformSettingsMigrator.h"
#include "Preferences.h"
#include "SettingSystem.h"
#include "SettingsFiles_internal.h"

#include <CountryUtility.h>

#include <filesystem>
#include <system_error>

namespace VELTRANO {

namespace {

/** Rewrites one file in the current format: loaded ones as read, absent ones as an empty store. */
void upgradeFile(const std::string& path) {
    std::error_code error;
    const bool exists = std::filesystem::exists(path, error);
    if (error) {
        return;
    }
    SettingSystem store(path, {}, false);
    if (exists && !store.load()) {
        return;  // damaged or not ours to read: it stays as it is
    }
    store.save();
}

}  // namespace

void SettingsUpgrader::migrate(const std::string& settings_directory, const std::string& v1_directory) {
    for (const char* name : {SettingsFiles::kId, SettingsFiles::kPreferences, SettingsFiles::kAudio}) {
        std::error_code error;
        const std::filesystem::file_status status =
            std::filesystem::status(SettingsFiles::in(settings_directory, name), error);
        if (error && status.type() != std::filesystem::file_type::not_found) {
            return;
        }
        if (std::filesystem::status_known(status) && status.type() != std::filesystem::file_type::not_found) {
            return;
        }
    }
    PlatformSettingsMigrator::migrate(settings_directory, v1_directory);
}

void SettingsUpgrader::applyCountry(const std::string& settings_directory, const std::string& country_code) {
    if (country_code.empty()) {
        return;
    }
    IdSettings id;
    id.initialize(SettingsFiles::in(settings_directory, SettingsFiles::kId));
    id.load();
    if (!id.hasValue(IdSettings::Key::country)) {
        id.setCountryCode(country_code);
        id.save();
    }
}

void SettingsUpgrader::applyRoomDraft(const std::string& settings_directory, const std::string& room_name,
                                      const std::string& room_password) {
    if (room_name.empty() && room_password.empty()) {
        return;
    }
    Preferences preferences;
    preferences.initialize(SettingsFiles::in(settings_directory, SettingsFiles::kPreferences));
    preferences.load();
    if (preferences.getRoomNameDraft().empty() && preferences.getRoomPasswordDraft().empty()) {
        preferences.setRoomNameDraft(room_name);
        preferences.setRoomPasswordDraft(room_password);
        preferences.save();
    }
}

void SettingsUpgrader::applyToken(const std::string& settings_directory, const std::string& access_token,
                                  const std::string& refresh_token) {
    if (access_token.empty() || refresh_token.empty()) {
        return;
    }
    IdSettings id;
    id.initialize(SettingsFiles::in(settings_directory, SettingsFiles::kId));
    id.load();
    if (!id.hasValue(IdSettings::Key::accessToken) && !id.hasValue(IdSettings::Key::refreshToken)) {
        id.setAccessToken(access_token);
        id.setRefreshToken(refresh_token);
        id.save();
    }
}

void SettingsUpgrader::applyPreferredCountryCodes(const std::string& settings_directory,
                                                  const std::vector<std::string>& country_codes) {
    if (country_codes.empty()) {
        return;
    }
    Preferences preferences;
    preferences.initialize(SettingsFiles::in(settings_directory, SettingsFiles::kPreferences));
    preferences.load();
    if (preferences.hasValue(Preferences::Key::preferredCountries)) {
        return;
    }
    std::set<Country> countries;
    for (const std::string& code : country_codes) {
        if (const std::optional<Country> country = CountryUtility::value(code)) {
            countries.insert(*country);
        }
    }
    preferences.setPreferredCountries(countries);
    preferences.save();
}

void SettingsUpgrader::upgrade(const std::string& settings_directory) {
    for (const char* name : {SettingsFiles::kId, SettingsFiles::kPreferences, SettingsFiles::kAudio,
                             SettingsFiles::kExtraAudio}) {
        upgradeFile(SettingsFiles::in(settings_directory, name));
    }
}

}  // namespace VELTRANO
