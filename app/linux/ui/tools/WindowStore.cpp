/*
 * Looks up and saves window sizes in one JSON object shared by all windows. A save reads the whole
 * object, sets this window's two keys and writes everything back, which keeps the other windows'
 * entries and is why saves must not overlap.
 */
#include "WindowStore.h"

#include <PrivateFiles.h>

#include "JsonObject_internal.h"

#include <cmath>
#include <filesystem>
#include <utility>

namespace VELTRANO2 {

namespace {

// An unreadable file and a text that is no JSON object both give an empty object, so on a first
// run a lookup finds nothing and a save starts afresh.
picojson::object readObject(const std::string& path) {
    std::string text;
    if (!VELTRANO::PrivateFiles::readFile(path, text)) {
        return {};
    }
    return parseJsonObject(text).value_or(picojson::object());
}

std::optional<double> number(const picojson::object& object, const std::string& key) {
    const auto found = object.find(key);
    // The type is checked before get, so a size stored as the string "800" counts as missing.
    if (found == object.end() || !found->second.is<double>()) {
        return std::nullopt;
    }
    return found->second.get<double>();
}

}  // namespace

WindowStore::WindowStore(std::string settings_directory, std::string window_id)
    : m_settings_directory(std::move(settings_directory)), m_window_id(std::move(window_id)) {}

std::string WindowStore::path() const {
    return (std::filesystem::path(m_settings_directory) / kFileName).string();
}

std::optional<WindowSize> WindowStore::windowSize() const {
    const picojson::object object = readObject(path());
    const std::optional<double> width = number(object, m_window_id + "-windowWidth");
    const std::optional<double> height = number(object, m_window_id + "-windowHeight");
    if (!width || !height) {
        return std::nullopt;
    }
    return WindowSize{*width, *height};
}

bool WindowStore::saveWindowSize(const WindowSize& size) const {
    // JSON has no form for NaN or infinity, so such a size is refused before the folder or the
    // file is touched.
    if (!std::isfinite(size.width) || !std::isfinite(size.height) ||
        !VELTRANO::PrivateFiles::makeFolder(m_settings_directory)) {
        return false;
    }
    picojson::object object = readObject(path());
    object[m_window_id + "-windowWidth"] = picojson::value(size.width);
    object[m_window_id + "-windowHeight"] = picojson::value(size.height);
    return VELTRANO::PrivateFiles::replaceFile(path(), picojson::value(object).serialize(true));
}

}  // namespace VELTRANO2
