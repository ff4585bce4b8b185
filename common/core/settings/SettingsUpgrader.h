#pragma once

#include <set>
#include <string>
#include <vector>

namespace VELTRANO {

/**
 * Brings the settings folder up to date at launch, before the core exists: the version-1 import on a
 * machine without current files, values handed over by the launcher where the files hold none yet, and
 * the rewrite of every settings file in the current format. Each operation makes its own settings
 * objects for the call alone (no sanitize step runs: what loads is written back as it was read).
 * Nothing is reported; main thread at start-up.
 */
class SettingsUpgrader final {
public:
    SettingsUpgrader() = delete;

    /** The version-1 import (`PlatformSettingsMigrator`) when none of "id.json", "preferences.json" and
     *  "audio.json" exists in `settings_directory`. */
    static void migrate(const std::string& settings_directory, const std::string& v1_directory);
    /** Stores a country key in the id settings when they hold no "country". */
    static void applyCountry(const std::string& settings_directory, const std::string& country_code);
    /** Stores the room-name and password drafts when both stored drafts are empty. */
    static void applyRoomDraft(const std::string& settings_directory, const std::string& room_name,
                               const std::string& room_password);
    /** Stores both tokens when the id settings hold neither. */
    static void applyToken(const std::string& settings_directory, const std::string& access_token,
                           const std::string& refresh_token);
    /** Stores the lobby's preferred countries (known keys only) when none are stored. */
    static void applyPreferredCountryCodes(const std::string& settings_directory,
                                           const std::vector<std::string>& country_codes);
    /**
     * Loads and saves "id.json", "preferences.json", "audio.json" and "extra_audio.json" once, so that
     * each is written in the current format, and an absent one is created with an empty store. A file
     * that exists but does not load (damaged, cut, edited by hand) is left exactly as it is, so that
     * nothing in it is lost before its owner has seen it.
     */
    static void upgrade(const std::string& settings_directory);
};

}  // namespace VELTRANO
