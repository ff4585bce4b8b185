#include "VersionLog.h"

#include <PathUtility.h>

namespace VELTRANO {

void VersionLog::initialize(const std::string& path) {
    m_store = std::make_unique<SettingSystem>(path, weak_from_this(), false);
}

bool VersionLog::load() {
    return m_store && m_store->load();
}

bool VersionLog::save() {
    if (!m_store) {
        return false;
    }
    m_store->commit();
    return m_store->save();
}

void VersionLog::commit() {
    if (m_store) {
        m_store->commit();
    }
}

void VersionLog::rollback() {
    if (m_store) {
        m_store->rollback();
    }
}

void VersionLog::reset() {
    if (m_store) {
        m_store->clear();
        m_store->commit();
    }
}

Version VersionLog::getLastLaunchedVersion() const {
    const SettingValue value = m_store ? m_store->nominatedValue(Key::lastLaunchedVersion) : SettingValue();
    const std::string* text = std::get_if<std::string>(&value);
    return text != nullptr ? Version(*text) : defaultLastLaunchedVersion();
}

void VersionLog::setLastLaunchedVersion(const Version& version) {
    if (m_store) {
        m_store->nominate(Key::lastLaunchedVersion, version.string());
    }
}

bool VersionLog::recordVersion(const std::string& settings_directory, const Version& version) {
    VersionLog record;
    record.initialize(PathUtility::combine(settings_directory, "version.json"));
    record.load();
    record.setLastLaunchedVersion(Version(version.string()));
    return record.save();
}

}  // namespace VELTRANO
