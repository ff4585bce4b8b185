/*
 * Works out the recordings folder in three steps, each with its own fallback. recordDirectory()
 * takes the home and the config setting from the process, musicDirectory() finds and reads the
 * user's folder file, and parseMusicDir() picks the entry out of its text. Nothing is cached or
 * created, so a call sees the current environment and file, and the path may name a folder that
 * does not exist yet.
 */
#include "RecordFolder.h"

#include <PathUtility.h>

#include <cstdlib>
#include <fstream>
#include <pwd.h>
#include <sstream>
#include <unistd.h>

namespace VELTRANO {

namespace {

// An empty HOME counts as unset and falls through to the user database; "" is the answer when that
// has no entry either.
std::string homeDirectory() {
    if (const char* home = std::getenv("HOME"); home != nullptr && home[0] != '\0') {
        return home;
    }
    if (const passwd* entry = getpwuid(getuid()); entry != nullptr && entry->pw_dir != nullptr) {
        return entry->pw_dir;
    }
    return "";
}

std::string trimBlanks(const std::string& text) {
    const auto first = text.find_first_not_of(" \t\r");
    if (first == std::string::npos) {
        return "";
    }
    // For "  a b " first is 2 and the last non-blank is 4, so 3 characters are kept: "a b". The
    // early return above ensures that the second search finds something.
    return text.substr(first, text.find_last_not_of(" \t\r") - first + 1);
}

/** The text between the double quotes, with backslash escapes taken literally; none without quotes. */
std::optional<std::string> quoted(const std::string& value) {
    if (value.size() < 2 || value.front() != '"') {
        return std::nullopt;
    }
    std::string out;
    for (size_t i = 1; i < value.size(); ++i) {
        const char c = value[i];
        // An escaped quote does not end the text: "a\"b" gives a"b. Whatever follows the closing
        // quote is ignored, and a text that is never closed gives none.
        if (c == '\\' && i + 1 < value.size()) {
            out += value[++i];
        } else if (c == '"') {
            return out;
        } else {
            out += c;
        }
    }
    return std::nullopt;
}

}  // namespace

std::optional<std::string> RecordFolder::parseMusicDir(const std::string& user_dirs,
                                                       const std::string& home) {
    std::optional<std::string> found;
    std::istringstream lines(user_dirs);
    std::string line;
    while (std::getline(lines, line)) {
        line = trimBlanks(line);
        const std::string key = "XDG_MUSIC_DIR=";
        // Searching backwards from position 0 is a prefix test, so a line that starts with "#" is
        // skipped.
        if (line.rfind(key, 0) != 0) {
            continue;
        }
        const auto value = quoted(trimBlanks(line.substr(key.size())));
        if (!value) {
            continue;
        }
        // Only "$HOME/..." and absolute paths are valid; the last valid line wins, as in a shell.
        if (value->rfind("$HOME", 0) == 0 && (value->size() == 5 || (*value)[5] == '/')) {
            // Dropping 5 characters removes "$HOME" and keeps the slash: with home "/home/u",
            // "$HOME/Music" gives "/home/u/Music". "$HOMEX/a" fails the test above and, not being
            // absolute, is passed over.
            found = home + value->substr(5);
        } else if (!value->empty() && value->front() == '/') {
            found = *value;
        }
    }
    return found;
}

std::string RecordFolder::musicDirectory(const std::string& home,
                                         const std::optional<std::string>& config_home) {
    // A relative XDG_CONFIG_HOME is invalid and ignored.
    const std::string config = config_home && !config_home->empty() && config_home->front() == '/'
                                   ? *config_home
                                   : PathUtility::combine(home, ".config");
    std::ifstream file(PathUtility::combine(config, "user-dirs.dirs"));
    if (file) {
        std::ostringstream text;
        text << file.rdbuf();
        if (auto music = parseMusicDir(text.str(), home)) {
            return *music;
        }
    }
    // Reached when the file cannot be opened and also when it holds no usable entry.
    return PathUtility::combine(home, "Music");
}

std::string RecordFolder::recordDirectory() {
    // May be null, which must become nullopt below, because a std::string cannot be built from a
    // null pointer.
    const char* config_home = std::getenv("XDG_CONFIG_HOME");
    const std::string music = musicDirectory(
        homeDirectory(), config_home != nullptr ? std::optional<std::string>(config_home) : std::nullopt);
    return PathUtility::combine(music, kFolderName);
}

}  // namespace VELTRANO
