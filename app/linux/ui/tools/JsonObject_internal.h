#pragma once

#include <picojson.h>

#include <glib.h>

#include <optional>
#include <string>

namespace VELTRANO2 {

/**
 * The JSON object of `text`; none when the text is not valid UTF-8 (the parser would let broken bytes
 * through into texts), is no JSON or is no object, or nests deeper than the parser's limit.
 */
inline std::optional<picojson::object> parseJsonObject(const std::string& text) {
    if (g_utf8_validate(text.data(), static_cast<gssize>(text.size()), nullptr) == FALSE) {
        return std::nullopt;
    }
    picojson::value root;
    if (!picojson::parse(root, text).empty() || !root.is<picojson::object>()) {
        return std::nullopt;
    }
    return root.get<picojson::object>();
}

}  // namespace VELTRANO2
