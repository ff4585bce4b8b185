/*
 * Decodes the tool catalog from JSON and finds a tool's window configuration in it. Decoding
 * descends from the root object through the "catalog" array and each tool to its configuration and
 * sizes; a failure at one level passes up and ends the whole decode. The limits are kept as
 * delivered, because decoding does not call `sanitize`: a caller that needs consistent limits runs
 * it on the copy that `windowConfig` returns.
 */
#include "ShellToolCatalog.h"

#include "JsonObject_internal.h"

#include <array>
#include <utility>

namespace VELTRANO2 {

namespace {

/** A size member: absent or null is none; any number is taken; anything else fails the catalog. */
bool readSize(const picojson::object& object, const char* key, std::optional<double>* size) {
    // The result says whether the member is acceptable, not whether there is a size: a null gives
    // true and no size, the text "300" gives false.
    const auto found = object.find(key);
    if (found == object.end() || found->second.is<picojson::null>()) {
        size->reset();
        return true;
    }
    if (!found->second.is<double>()) {  // also true for whole numbers
        return false;
    }
    *size = found->second.get<double>();
    return true;
}

std::optional<WindowConfig> readWindowConfig(const picojson::value& value) {
    if (!value.is<picojson::object>()) {
        return std::nullopt;
    }
    const picojson::object& object = value.get<picojson::object>();
    WindowConfig config;
    // The pointers aim into the local `config`, so the loop below fills it in place.
    const std::array<std::pair<const char*, std::optional<double>*>, 6> sizes = {{
        {"minContentWidth", &config.minContentWidth},
        {"minContentHeight", &config.minContentHeight},
        {"maxContentWidth", &config.maxContentWidth},
        {"maxContentHeight", &config.maxContentHeight},
        {"defaultContentWidth", &config.defaultContentWidth},
        {"defaultContentHeight", &config.defaultContentHeight},
    }};
    for (const auto& [key, size] : sizes) {
        if (!readSize(object, key, size)) {
            return std::nullopt;
        }
    }
    // Unlike the sizes this key is required: absent or null fails the configuration instead of
    // falling back to the member's default.
    const auto floatable = object.find("isFloatable");
    if (floatable == object.end() || !floatable->second.is<bool>()) {
        return std::nullopt;
    }
    config.isFloatable = floatable->second.get<bool>();
    return config;
}

std::optional<ToolProperty> readProperty(const picojson::value& value) {
    if (!value.is<picojson::object>()) {
        return std::nullopt;
    }
    const picojson::object& object = value.get<picojson::object>();
    const auto id = object.find("id");
    const auto config = object.find("windowConfig");
    if (id == object.end() || !id->second.is<std::string>() || config == object.end()) {
        return std::nullopt;
    }
    std::optional<WindowConfig> window_config = readWindowConfig(config->second);
    if (!window_config) {
        return std::nullopt;
    }
    return ToolProperty{id->second.get<std::string>(), *window_config};
}

void dropNonPositive(std::optional<double>* limit) {
    // Written as a negated comparison so that a NaN is dropped as well; 0 and -5 go, 0.5 stays.
    if (*limit && !(**limit > 0)) {
        limit->reset();
    }
}

void lowerMinimumToMaximum(std::optional<double>* minimum, const std::optional<double>& maximum) {
    if (*minimum && maximum && *maximum < **minimum) {
        *minimum = *maximum;
    }
}

}  // namespace

void WindowConfig::sanitize() {
    // Dropping has to come before lowering. With minimum 200 and maximum 0 the maximum goes and
    // 200 stays; in the other order the minimum would be pulled down to 0. With 500 and 300 both
    // stay and the minimum becomes 300.
    dropNonPositive(&minContentWidth);
    dropNonPositive(&maxContentWidth);
    dropNonPositive(&minContentHeight);
    dropNonPositive(&maxContentHeight);
    lowerMinimumToMaximum(&minContentWidth, maxContentWidth);
    lowerMinimumToMaximum(&minContentHeight, maxContentHeight);
}

std::optional<ToolCatalog> ToolCatalog::decode(const std::string& text) {
    const std::optional<picojson::object> object = parseJsonObject(text);
    if (!object) {
        return std::nullopt;
    }
    const auto list = object->find("catalog");
    if (list == object->end() || !list->second.is<picojson::array>()) {
        return std::nullopt;
    }
    // An empty array ends as a catalog without tools, which differs from none.
    ToolCatalog catalog;
    for (const picojson::value& tool : list->second.get<picojson::array>()) {
        std::optional<ToolProperty> property = readProperty(tool);
        if (!property) {
            return std::nullopt;  // one bad tool spoils the catalog: the core sent something else
        }
        catalog.properties.push_back(std::move(*property));
    }
    return catalog;
}

std::optional<WindowConfig> ToolCatalog::windowConfig(const std::string& id) const {
    for (const ToolProperty& property : properties) {
        if (property.id == id) {
            return property.windowConfig;
        }
    }
    return std::nullopt;
}

}  // namespace VELTRANO2
