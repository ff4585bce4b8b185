#pragma once

#include <Version.h>

#include <cereal/archives/json.hpp>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>

namespace VELTRANO {

/** The window a tool asks for: optional content sizes (written only when present) and floatability. */
struct WindowConfig {
    std::optional<int64_t> minContentWidth;
    std::optional<int64_t> minContentHeight;
    std::optional<int64_t> maxContentWidth;
    std::optional<int64_t> maxContentHeight;
    std::optional<int64_t> defaultContentWidth;
    std::optional<int64_t> defaultContentHeight;
    bool isFloatable = false;

    void save(cereal::JSONOutputArchive& archive) const;
};

/** A point of the system clock to the microsecond. */
using ToolReleaseDate = std::chrono::time_point<std::chrono::system_clock, std::chrono::microseconds>;

/**
 * One tool of the catalog. Written as "id", "name", "dependencies" (an array of {"key", "value"}),
 * "releaseDate" (whole seconds since 1970, cut toward zero), "version" (its text), "status" and
 * "windowConfig".
 */
struct ToolProperty {
    std::string id;
    std::string name;
    ToolReleaseDate releaseDate{};
    Version version;
    std::map<std::string, std::string> dependencies;
    int64_t status = 0;
    WindowConfig windowConfig;

    void save(cereal::JSONOutputArchive& archive) const;
};

/** The tools that can be opened in tool windows, keyed by tool id. Not locked: its owner guards it. */
class ToolCatalog final {
public:
    /** The tool with that exact id; empty when there is none. */
    std::shared_ptr<ToolProperty> getProperty(const std::string& id) const;

    void clear() { m_tools.clear(); }

    /**
     * Replaces the tool of the same id as a whole or adds it; false, changing nothing, for a null or
     * id-less tool.
     */
    bool update(const std::shared_ptr<ToolProperty>& tool);

    std::size_t size() const { return m_tools.size(); }

    std::set<std::string> getIds() const;

    /**
     * {"catalog": [tool, ...]} in id order, one member or element per line, without indentation (an
     * empty catalog gives an empty array); "" if writing fails.
     */
    std::string jsonString() const;

    void save(cereal::JSONOutputArchive& archive) const;

private:
    std::map<std::string, std::shared_ptr<ToolProperty>> m_tools;
};

}  // namespace VELTRANO
