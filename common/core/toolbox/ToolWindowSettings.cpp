/*
 * Keeps window statuses as text entries of a SettingSystem, keyed by tool id. setWindowStatus only
 * nominates a text, and save commits the nominated entries before it writes, so a caller can set
 * several and store them together.
 */
#include "ToolWindowSettings.h"

namespace VELTRANO {

void ToolWindowSettings::initialize(const std::string& path) {
    // weak_from_this is empty until a shared_ptr owns this object, so this cannot run from a
    // constructor. A second call replaces the store.
    m_settings = std::make_unique<SettingSystem>(path, weak_from_this(), false);
}

bool ToolWindowSettings::load() {
    return m_settings && m_settings->load();
}

bool ToolWindowSettings::save() {
    if (!m_settings) {
        return false;
    }
    m_settings->commit();
    return m_settings->save();
}

void ToolWindowSettings::commit() {
    if (m_settings) {
        m_settings->commit();
    }
}

void ToolWindowSettings::rollback() {
    if (m_settings) {
        m_settings->rollback();
    }
}

void ToolWindowSettings::reset() {
    if (m_settings) {
        m_settings->clear();
        m_settings->commit();
    }
}

std::optional<WindowStatus> ToolWindowSettings::getWindowStatus(const std::string& tool_id) const {
    if (!m_settings) {
        return std::nullopt;
    }
    // Reads the nominated value, so a status set but not yet committed is already seen.
    const SettingValue value = m_settings->nominatedValue(tool_id);
    const std::string* text = std::get_if<std::string>(&value);
    return text != nullptr ? WindowStatus::fromJson(*text) : std::nullopt;
}

void ToolWindowSettings::setWindowStatus(const std::string& tool_id, const WindowStatus& status) {
    if (m_settings) {
        m_settings->nominate(tool_id, SettingValue{status.jsonText()});
    }
}

}  // namespace VELTRANO
