#include "ToolCatalog.h"

#include "OptionalMember_internal.h"

#include <JsonSerializer.h>

#include <vector>

namespace VELTRANO {

void WindowConfig::save(cereal::JSONOutputArchive& archive) const {
    saveOptionalMember(archive, "minContentWidth", minContentWidth);
    saveOptionalMember(archive, "minContentHeight", minContentHeight);
    saveOptionalMember(archive, "maxContentWidth", maxContentWidth);
    saveOptionalMember(archive, "maxContentHeight", maxContentHeight);
    saveOptionalMember(archive, "defaultContentWidth", defaultContentWidth);
    saveOptionalMember(archive, "defaultContentHeight", defaultContentHeight);
    archive(cereal::make_nvp("isFloatable", isFloatable));
}

void ToolProperty::save(cereal::JSONOutputArchive& archive) const {
    archive(cereal::make_nvp("id", id), cereal::make_nvp("name", name));
    archive.setNextName("dependencies");
    archive.startNode();  // a JSON object, "{}" when empty
    for (const auto& [key, value] : dependencies) {
        archive(cereal::make_nvp(key.c_str(), value));
    }
    archive.finishNode();
    archive(cereal::make_nvp("releaseDate", releaseDate), cereal::make_nvp("version", version.string()),
            cereal::make_nvp("status", status));
    archive.setNextName("windowConfig");
    archive.startNode();
    windowConfig.save(archive);
    archive.finishNode();
}

bool ToolCatalog::update(const std::shared_ptr<ToolProperty>& tool) {
    if (!tool || tool->id.empty()) {
        return false;
    }
    m_tools[tool->id] = tool;
    return true;
}

std::set<std::string> ToolCatalog::getIds() const {
    std::set<std::string> ids;
    for (const auto& entry : m_tools) {
        ids.insert(entry.first);
    }
    return ids;
}

void ToolCatalog::save(cereal::JSONOutputArchive& archive) const {
    archive.setNextName("catalog");
    archive.startNode();
    archive.makeArray();
    for (const auto& entry : m_tools) {
        archive.startNode();
        entry.second->save(archive);
        archive.finishNode();
    }
    archive.finishNode();
}

std::string ToolCatalog::jsonString() const {
    return JsonSerializer::serialize(*this);
}

}  // namespace VELTRANO
