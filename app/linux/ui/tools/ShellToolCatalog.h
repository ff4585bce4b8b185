#pragma once

#include <optional>
#include <string>
#include <vector>

namespace VELTRANO2 {

/** A tool window's limits and default size in points of content, and whether it offers the dock button. */
struct WindowConfig {
    std::optional<double> minContentWidth;
    std::optional<double> minContentHeight;
    std::optional<double> maxContentWidth;
    std::optional<double> maxContentHeight;
    std::optional<double> defaultContentWidth;
    std::optional<double> defaultContentHeight;
    bool isFloatable = false;

    /**
     * Drops every limit that is not greater than 0, then lowers a minimum above its maximum to the
     * maximum; the default sizes and `isFloatable` stay as they are.
     */
    void sanitize();

    bool operator==(const WindowConfig&) const = default;
};

/** One tool of the catalog as the shell reads it: the core's other keys are ignored. */
struct ToolProperty {
    std::string id;
    WindowConfig windowConfig;

    bool operator==(const ToolProperty&) const = default;
};

/** The tools the core offers for windows, in the order it lists them. */
struct ToolCatalog {
    std::vector<ToolProperty> properties;

    /**
     * The catalog of `text` ({"catalog": [{"id", "windowConfig": {...}}, ...]}); none when any tool
     * lacks "id" or "windowConfig", any configuration lacks "isFloatable", or any of them holds a value
     * of another type (a size may be null, which reads as none).
     */
    static std::optional<ToolCatalog> decode(const std::string& text);

    /** The configuration of the first tool whose id is exactly `id`; none when there is no such tool. */
    std::optional<WindowConfig> windowConfig(const std::string& id) const;

    bool operator==(const ToolCatalog&) const = default;
};

}  // namespace VELTRANO2
