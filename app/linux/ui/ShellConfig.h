#pragma once

#include <optional>
#include <string>
#include <vector>

namespace VELTRANO2 {

/** The user-interface languages, in this order. */
enum class Language { english, japanese, korean };

/** The two countries a page is told about. */
enum class Country { japan, korea };

/** "en", "ja" or "ko". */
const std::string& languageCode(Language language);

/** The language whose code equals `code` exactly; english for none or any other text. */
Language languageValueOrDefault(const std::optional<std::string>& code);

/**
 * The first of en, ja, ko that the locale names of `names` (GLib's `g_get_language_names()` order:
 * most preferred first, "C" last) ask for; english when none does. "ja_JP.UTF-8", "ja_JP" and "ja" all
 * ask for ja.
 */
Language chooseLanguage(const std::vector<std::string>& names);

/** "JP" or "KR". */
const std::string& countryCode(Country country);

/** The country exactly of `code` ("JP", "KR"), or none. */
std::optional<Country> countryFromCode(const std::string& code);

/** KR when the locale name's region (after "_", before "." or "@") is KR; JP in every other case. */
Country countryOfLocale(const std::string& locale_name);

/** The display name of a built-in tool; none for any other id. */
std::optional<std::string> toolName(const std::string& tool_id);

/** The three files every tool's page consists of, relative to its folder. */
const std::vector<std::string>& toolPageFiles();

/**
 * Whether a page may ask for `file` (relative to its tool's folder): one of `toolPageFiles()` or a
 * section's own script, "assets/<section>-legacy.js" with the section a lower-case word. Whether the
 * tool has that section is the digest table's to say.
 */
bool isToolPageFile(const std::string& file);

/** Our page scheme. */
inline constexpr const char* kToolScheme = "veltrano-tool";
/** The host of every page address. */
inline constexpr const char* kToolHost = "ui";

/**
 * The address from which a view loads a tool's page:
 * "veltrano-tool://ui/<tool id>/index.html?lang=<code>&country=<code>&platform=linux", with "&uitest=1"
 * while anything (file or folder) exists at `<settings directory>/special/uitest`, looked for anew on
 * every call. None for a tool without a name or without "index.html" in its folder under
 * `pages_directory`.
 */
std::optional<std::string> toolPageUrl(const std::string& tool_id, Language language, Country country,
                                       const std::string& pages_directory,
                                       const std::string& settings_directory);

/**
 * The settings folder: "Holzva/VELTRANO" under `xdg_config_home` when that is an absolute path, else
 * under "<home>/.config".
 */
std::string settingsDirectory(const char* xdg_config_home, const char* home);

}  // namespace VELTRANO2

namespace VELTRANO2 {

/** The operating system's text from an os-release file's content: PRETTY_NAME, else NAME, else "Linux". */
std::string operatingSystemText(const std::string& os_release);

}  // namespace VELTRANO2
