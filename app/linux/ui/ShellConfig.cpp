/*
 * Pure lookups and text handling behind the shell's settings: locale names become a language and a
 * country, and those two, with a tool id, become a page address. Small fixed tables drive both
 * directions of the code lookups, so a code is spelled the same when parsed and when written.
 * Apart from the file checks made while building a page address, the results depend on the
 * arguments alone.
 */
#include "ShellConfig.h"

#include <Identifier.h>

#include <algorithm>
#include <array>
#include <filesystem>
#include <string_view>
#include <system_error>
#include <utility>

namespace VELTRANO2 {

namespace {

const std::array<std::pair<Language, std::string>, 3>& languages() {
    static const std::array<std::pair<Language, std::string>, 3> table = {{
        {Language::english, "en"},
        {Language::japanese, "ja"},
        {Language::korean, "ko"},
    }};
    return table;
}

/** The part of a locale name before its region, encoding and modifier: "ja" of "ja_JP.UTF-8@x". */
std::string languagePart(const std::string& name) {
    // Without any separator the search gives npos and substr keeps the whole name, so "ko" stays
    // "ko".
    return name.substr(0, name.find_first_of("_.@"));
}

}  // namespace

const std::string& languageCode(Language language) {
    for (const auto& [value, code] : languages()) {
        if (value == language) {
            return code;
        }
    }
    // A value outside the enumeration ends here and gets "en"; the reference stays valid because
    // the table is static.
    return languages()[0].second;
}

Language languageValueOrDefault(const std::optional<std::string>& code) {
    if (code) {
        for (const auto& [value, text] : languages()) {
            if (text == *code) {
                return value;
            }
        }
    }
    return Language::english;
}

Language chooseLanguage(const std::vector<std::string>& names) {
    // The person's order wins over the table's: for "fr_FR", "ko_KR.UTF-8", "ja" the first name
    // matches nothing and the second gives korean, so "ja" is never looked at.
    for (const std::string& name : names) {
        const std::string part = languagePart(name);
        for (const auto& [value, code] : languages()) {
            if (code == part) {
                return value;
            }
        }
    }
    return Language::english;
}

const std::string& countryCode(Country country) {
    static const std::string japan = "JP";
    static const std::string korea = "KR";
    return country == Country::korea ? korea : japan;
}

std::optional<Country> countryFromCode(const std::string& code) {
    if (code == "JP") {
        return Country::japan;
    }
    if (code == "KR") {
        return Country::korea;
    }
    return std::nullopt;
}

Country countryOfLocale(const std::string& locale_name) {
    const std::size_t underscore = locale_name.find('_');
    if (underscore == std::string::npos) {
        return Country::japan;
    }
    const std::size_t end = locale_name.find_first_of(".@", underscore);
    // For "ko_KR.UTF-8" the underscore is at 2 and the dot at 5, so 5 - 2 - 1 = 2 characters,
    // "KR", are taken. With no suffix, npos is passed on as the count and the rest of the name is
    // taken.
    const std::string region =
        locale_name.substr(underscore + 1, end == std::string::npos ? end : end - underscore - 1);
    return countryFromCode(region) == Country::korea ? Country::korea : Country::japan;
}

std::optional<std::string> toolName(const std::string& tool_id) {
    using VELTRANO::Identifier::WebTool;
    if (tool_id == WebTool::system) {
        return std::string("VELTRANO");
    }
    if (tool_id == WebTool::metronome) {
        return std::string("Metronome");
    }
    if (tool_id == WebTool::audioPlayer) {
        return std::string("Audio Player");
    }
    if (tool_id == WebTool::chat) {
        return std::string("Chat");
    }
    return std::nullopt;
}

const std::vector<std::string>& toolPageFiles() {
    static const std::vector<std::string> files = {"index.html", "assets/polyfills-legacy.js",
                                                   "assets/index-legacy.js"};
    return files;
}

bool isToolPageFile(const std::string& file) {
    const std::vector<std::string>& files = toolPageFiles();
    if (std::find(files.begin(), files.end(), file) != files.end()) {
        return true;
    }
    constexpr std::string_view kFolder = "assets/";
    constexpr std::string_view kEnding = "-legacy.js";
    // The two fixed parts take 7 and 10 characters, so "assets/-legacy.js" with its 17 is refused.
    // What passes has at least one character between them, which the read of section[0] below
    // relies on.
    if (file.size() <= kFolder.size() + kEnding.size() || !file.starts_with(kFolder) ||
        !file.ends_with(kEnding)) {
        return false;
    }
    const std::string section = file.substr(kFolder.size(), file.size() - kFolder.size() - kEnding.size());
    // "assets/tuner2-legacy.js" leaves "tuner2", which passes; "2tuner" fails on its first
    // character. Slashes and dots are refused, so the name cannot lead into another folder.
    return section[0] >= 'a' && section[0] <= 'z' && std::all_of(section.begin(), section.end(), [](char c) {
               return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
           });
}

std::optional<std::string> toolPageUrl(const std::string& tool_id, Language language, Country country,
                                       const std::string& pages_directory,
                                       const std::string& settings_directory) {
    std::error_code error;
    // The name is checked first, so an unknown id never becomes part of a path. With the error
    // code a failed lookup counts as no file instead of throwing.
    if (!toolName(tool_id) || !std::filesystem::is_regular_file(
                                  std::filesystem::path(pages_directory) / tool_id / "index.html", error)) {
        return std::nullopt;
    }
    std::string url = std::string(kToolScheme) + "://" + kToolHost + "/" + tool_id +
                      "/index.html?lang=" + languageCode(language) + "&country=" + countryCode(country) +
                      "&platform=linux";
    const std::filesystem::path marker = std::filesystem::path(settings_directory) / "special" / "uitest";
    // symlink_status does not follow links, so even a link whose target is gone counts as present;
    // a failed lookup counts as absent.
    if (std::filesystem::exists(std::filesystem::symlink_status(marker, error))) {
        url += "&uitest=1";
    }
    return url;
}

std::string settingsDirectory(const char* xdg_config_home, const char* home) {
    std::filesystem::path base;
    // An empty or relative value is passed over like an unset one. When `home` is null too, the
    // result starts at the working directory.
    if (xdg_config_home != nullptr && xdg_config_home[0] == '/') {
        base = xdg_config_home;
    } else {
        base = std::filesystem::path(home != nullptr ? home : ".") / ".config";
    }
    return (base / "Holzva" / "VELTRANO").string();
}

}  // namespace VELTRANO2

namespace VELTRANO2 {

std::string operatingSystemText(const std::string& os_release) {
    std::string pretty;
    std::string name;
    std::size_t start = 0;
    while (start < os_release.size()) {
        std::size_t end = os_release.find('\n', start);
        if (end == std::string::npos) {
            end = os_release.size();
        }
        const std::string line = os_release.substr(start, end - start);
        // Moved on before the line is examined, so the `continue` below cannot loop on the same
        // line. After a last line without a line feed it lies past the end and the loop stops.
        start = end + 1;
        const std::size_t equals = line.find('=');
        if (equals == std::string::npos) {
            continue;
        }
        std::string value = line.substr(equals + 1);
        // The length test keeps a value that is one lone quote from being taken as both the
        // opening and the closing one.
        if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
            value.back() == value.front()) {
            value = value.substr(1, value.size() - 2);
        }
        const std::string key = line.substr(0, equals);
        if (key == "PRETTY_NAME") {
            pretty = value;
        } else if (key == "NAME") {
            name = value;
        }
    }
    // An empty PRETTY_NAME counts as missing, and when a key occurs twice its last line wins.
    if (!pretty.empty()) {
        return pretty;
    }
    return name.empty() ? std::string("Linux") : name;
}

}  // namespace VELTRANO2
