/*
 * Forwards one user's history text to a SettingSystem that exists only between initialize and
 * unbind. Setting the history changes the pending value alone; save commits it and writes the
 * file, while load replaces it from the file.
 */
#include "RoomEntryStore.h"

namespace VELTRANO {

void RoomEntryStore::initialize(const std::string& path) {
    // Passes a weak reference to this object, so the settings it owns do not keep it alive in a
    // cycle.
    m_settings = std::make_unique<SettingSystem>(path, weak_from_this(), true);
}

void RoomEntryStore::unbind() {
    m_settings.reset();
}

std::string RoomEntryStore::path() const {
    return m_settings ? m_settings->path() : std::string();
}

bool RoomEntryStore::load() {
    return m_settings && m_settings->load();
}

bool RoomEntryStore::save() {
    if (!m_settings) {
        return false;
    }
    // SettingSystem::save writes committed values only, so without this commit a history just set
    // would be left out of the file.
    m_settings->commit();
    return m_settings->save();
}

void RoomEntryStore::commit() {
    if (m_settings) {
        m_settings->commit();
    }
}

void RoomEntryStore::rollback() {
    if (m_settings) {
        m_settings->rollback();
    }
}

void RoomEntryStore::reset() {
    if (m_settings) {
        m_settings->clear();
        m_settings->commit();
    }
}

std::optional<std::string> RoomEntryStore::getHistoryJson() const {
    if (!m_settings) {
        return std::nullopt;
    }
    const SettingValue value = m_settings->nominatedValue(Key::history);
    // Yields null both for a missing key and for a value of another kind, so either case answers
    // none.
    if (const auto* text = std::get_if<std::string>(&value)) {
        return *text;
    }
    return std::nullopt;
}

void RoomEntryStore::setHistoryJson(const std::string& text) {
    if (m_settings) {
        m_settings->nominate(Key::history, SettingValue{text});
    }
}

}  // namespace VELTRANO
