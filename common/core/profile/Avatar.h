#pragma once

#include <optional>
#include <string>

namespace VELTRANO {

/** A profile's avatar: a picture given by address, or a preset colour and shape. */
struct Avatar {
    std::optional<std::string> url;
    std::optional<std::string> colorCode;
    std::optional<std::string> shapeKey;

    /**
     * The avatar as a short text for usage events: "url" for one given by address, the colour code and
     * the shape key joined by "_" for a preset, empty when there is nothing to report.
     */
    std::string logKey() const {
        if (url && !url->empty()) {
            return "url";
        }
        if (colorCode && shapeKey && !colorCode->empty() && !shapeKey->empty()) {
            return *colorCode + "_" + *shapeKey;
        }
        return std::string();
    }
};

}  // namespace VELTRANO
