#pragma once

#include <CoreService.h>
#include <SettingSystem.h>

#include <memory>
#include <string>
#include <unordered_map>

namespace VELTRANO {

/**
 * The "Persistence" service of the tool protocol: values a tool page keeps per entity, one unencrypted
 * settings file per entity in the persistence directory (the service manager's "tools" folder of the
 * settings directory), under the decimal text of the widget id. A value of an entity not opened reads
 * as none without error, no widget has an appendix, and every action succeeds without effect. Main
 * thread.
 */
class PersistenceService final : public CoreService {
public:
    using CoreService::CoreService;

    std::string id() const override;
    std::string name() const override { return "Persistence"; }
    std::string version() const override { return "2.0.0"; }

    /** Keeps the option's persistence directory ("" when it holds none). */
    void initialize(const std::shared_ptr<ToolOption>& option) override;
    /** Saves every entity's file. */
    void finalize() override;

    ServiceValueResult value(int32_t widget_id, const std::string& entity_id) override;
    ServiceAppendixResult appendix(int32_t widget_id, const std::string& entity_id) override;
    ServiceError act(int32_t widget_id, const std::string& entity_id, const ServiceValue& value) override;

    /**
     * Opens and loads the entity's file: the entity id with its extension replaced by "json" in the
     * persistence directory, replacing an earlier one. False, opening nothing, without a persistence
     * directory or when the entity id is not one plain file name (it comes from a page).
     */
    bool loadEntity(const std::string& entity_id);
    /** Writes the entity's file; false when the entity is not open or the write fails. */
    bool saveEntity(const std::string& entity_id);
    /** Nominates `value` under the widget id in the entity's file; false when the entity is not open. */
    bool setValue(int32_t widget_id, const std::string& entity_id, const ServiceValue& value);

    const std::string& persistenceDirectory() const { return m_persistence_directory; }

private:
    std::string m_persistence_directory;
    std::unordered_map<std::string, std::unique_ptr<SettingSystem>> m_entities;
};

}  // namespace VELTRANO
