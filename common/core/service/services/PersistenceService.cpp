/*
 * Keeps one settings object per opened entity in a map and routes reads and writes to it by entity
 * id. initialize() has to supply a directory before loadEntity() can open anything; after that
 * setValue() changes the entity's settings, and saveEntity() or finalize() saves them. act()
 * ignores its arguments, so values enter through setValue().
 */
#include "PersistenceService.h"

#include <Identifier.h>
#include <PathComponent.h>
#include <ToolOption.h>

#include <filesystem>

namespace VELTRANO {

std::string PersistenceService::id() const {
    return Identifier::Service::persistence;
}

void PersistenceService::initialize(const std::shared_ptr<ToolOption>& option) {
    // A null option clears the directory, and loadEntity() then refuses every id. Entities already
    // open keep the path they were built with.
    m_persistence_directory = option ? option->getPersistenceDirectory() : std::string();
}

void PersistenceService::finalize() {
    for (const auto& [entity_id, settings] : m_entities) {
        settings->save();
    }
}

ServiceValueResult PersistenceService::value(int32_t widget_id, const std::string& entity_id) {
    const auto found = m_entities.find(entity_id);
    if (found == m_entities.end()) {
        // This is a default-built value, not an empty optional, so the page gets an answer instead
        // of a refusal.
        return ServiceValueResult{ServiceValue{}, ServiceError::none};
    }
    return ServiceValueResult{found->second->nominatedValue(std::to_string(widget_id)), ServiceError::none};
}

ServiceAppendixResult PersistenceService::appendix(int32_t /*widget_id*/, const std::string& /*entity_id*/) {
    return ServiceAppendixResult{std::nullopt, ServiceError::hasNoAppendix};
}

ServiceError PersistenceService::act(int32_t /*widget_id*/, const std::string& /*entity_id*/,
                                     const ServiceValue& /*value*/) {
    return ServiceError::none;
}

bool PersistenceService::loadEntity(const std::string& entity_id) {
    // The id must be checked before it is joined to the directory: with std::filesystem, an
    // absolute right-hand path would replace the directory altogether.
    if (m_persistence_directory.empty() || !pathComponentProblem(entity_id).empty()) {
        return false;
    }
    std::filesystem::path file = std::filesystem::path(m_persistence_directory) / entity_id;
    file.replace_extension("json");
    auto settings =
        std::make_unique<SettingSystem>(file.string(), std::weak_ptr<SettingSystemDelegate>(), false);
    settings->load();
    m_entities[entity_id] = std::move(settings);
    return true;
}

bool PersistenceService::saveEntity(const std::string& entity_id) {
    const auto found = m_entities.find(entity_id);
    return found != m_entities.end() && found->second->save();
}

bool PersistenceService::setValue(int32_t widget_id, const std::string& entity_id,
                                  const ServiceValue& value) {
    const auto found = m_entities.find(entity_id);
    if (found == m_entities.end()) {
        return false;
    }
    // The key has to be formed as in value(): widget 7 is kept under "7" and found again there.
    found->second->nominate(std::to_string(widget_id), value);
    return true;
}

}  // namespace VELTRANO
