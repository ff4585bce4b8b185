#pragma once

#include <optional>
#include <string>

namespace VELTRANO {

/**
 * Where recordings go: "VELTRANO_REC" in the user's music folder. The music folder is `XDG_MUSIC_DIR`
 * of "user-dirs.dirs" in `$XDG_CONFIG_HOME` (default "~/.config"), read as `xdg-user-dir MUSIC` reads it
 * ("$HOME/..." or an absolute path in double quotes), else "~/Music". The shell puts the result into the
 * core's start parameters. Any thread; reads files and the environment only.
 */
class RecordFolder final {
public:
    RecordFolder() = delete;

    static constexpr const char* kFolderName = "VELTRANO_REC";

    /** The recordings folder for the current user (environment and home directory of this process). */
    static std::string recordDirectory();

    /** The music folder for a home directory and an optional `XDG_CONFIG_HOME` value. */
    static std::string musicDirectory(const std::string& home, const std::optional<std::string>& config_home);

    /** `XDG_MUSIC_DIR` of a "user-dirs.dirs" text with $HOME expanded; none when it holds no usable one. */
    static std::optional<std::string> parseMusicDir(const std::string& user_dirs, const std::string& home);
};

}  // namespace VELTRANO
