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
    archive.startNode();
    archive.makeArray();  // "[]" when empty
    for (const auto& [key, value] : dependencies) {
        archive.startNode();
        archive(cereal::make_nvp("key", key), cereal::make_nvp("value", value));
        archive.finishNode();
    }
    archive.finishNode();
    // duration_cast cuts toward zero: 1.9 s gives 1, -1.9 s gives -1.
    const int64_t seconds =
        std::chrono::duration_cast<std::chrono::seconds>(releaseDate.time_since_epoch()).count();
    archive(cereal::make_nvp("releaseDate", seconds), cereal::make_nvp("version", version.string()),
            cereal::make_nvp("status", status));
    archive.setNextName("windowConfig");
    archive.startNode();
    windowConfig.save(archive);
    archive.finishNode();
}

std::shared_ptr<ToolProperty> ToolCatalog::getProperty(const std::string& id) const {
    const auto found = m_tools.find(id);
    return found == m_tools.end() ? nullptr : found->second;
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
