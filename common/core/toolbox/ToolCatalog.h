#pragma once

#include <Version.h>

#include <cereal/archives/json.hpp>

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

/** One tool of the catalog. */
struct ToolProperty {
    std::string id;
    std::string name;
    std::map<std::string, std::string> dependencies;
    int64_t releaseDate = 0;
    Version version;
    int32_t status = 0;
    WindowConfig windowConfig;

    void save(cereal::JSONOutputArchive& archive) const;
};

/** The tools that can be opened in tool windows, keyed by tool id. Not locked: its owner guards it. */
class ToolCatalog final {
public:
    void clear() { m_tools.clear(); }

    /** Replaces the tool of the same id or adds it; false, changing nothing, for a null or id-less tool. */
    bool update(const std::shared_ptr<ToolProperty>& tool);

    std::set<std::string> getIds() const;

    /** {"catalog": [tool, ...]} in id order, written without indentation; "" if writing fails. */
    std::string jsonString() const;

    void save(cereal::JSONOutputArchive& archive) const;

private:
    std::map<std::string, std::shared_ptr<ToolProperty>> m_tools;
};

}  // namespace VELTRANO
