#pragma once

#include <optional>
#include <string>

namespace VELTRANO2 {

/** A window's content size in points. */
struct WindowSize {
    double width = 0;
    double height = 0;
    bool operator==(const WindowSize&) const = default;
};

/**
 * One window's content size between runs: the numbers under "<window id>-windowWidth" and
 * "<window id>-windowHeight" of one small JSON object file shared by every window (the main window's
 * id is the system tool's). The file is read anew on every call and always written whole, through a
 * temporary file renamed over it (mode 0600), so a crash leaves the old file or the new one. Main thread.
 */
class WindowStore final {
public:
    /** The file's name in the settings folder. */
    static constexpr const char* kFileName = "window_sizes.json";

    WindowStore(std::string settings_directory, std::string window_id);

    /** The stored size; none unless both keys hold a number (a file that is no JSON object has none). */
    std::optional<WindowSize> windowSize() const;
    /**
     * Writes both numbers, keeping the other windows' keys. A file that is no JSON object is replaced.
     * False when the file could not be written (the old one then stays as it was).
     */
    bool saveWindowSize(const WindowSize& size) const;

    std::string path() const;

private:
    std::string m_settings_directory;
    std::string m_window_id;
};

}  // namespace VELTRANO2
