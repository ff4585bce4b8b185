#include "PersistenceStateStore.h"

namespace VELTRANO {

void PersistenceStateStore::initialize(const std::string& path) {
    m_settings = std::make_unique<SettingSystem>(path, weak_from_this(), false);
}

bool PersistenceStateStore::load() {
    return m_settings && m_settings->load();
}

bool PersistenceStateStore::save() {
    if (!m_settings) {
        return false;
    }
    m_settings->commit();
    return m_settings->save();
}

void PersistenceStateStore::commit() {
    if (m_settings) {
        m_settings->commit();
    }
}

void PersistenceStateStore::rollback() {
    if (m_settings) {
        m_settings->rollback();
    }
}

void PersistenceStateStore::reset() {
    if (m_settings) {
        m_settings->clear();
        m_settings->commit();
    }
}

bool PersistenceStateStore::shouldEditProfile() const {
    return flag(Key::shouldEditProfile);
}

bool PersistenceStateStore::shouldAlertAccountDeletion() const {
    return flag(Key::shouldAlertAccountDeletion);
}

void PersistenceStateStore::setShouldEditProfile(bool flag) {
    setFlag(Key::shouldEditProfile, flag);
}

void PersistenceStateStore::setShouldAlertAccountDeletion(bool flag) {
    setFlag(Key::shouldAlertAccountDeletion, flag);
}

bool PersistenceStateStore::flag(const char* key) const {
    if (!m_settings) {
        return false;
    }
    const SettingValue value = m_settings->nominatedValue(key);
    const bool* stored = std::get_if<bool>(&value);
    return stored != nullptr && *stored;
}

void PersistenceStateStore::setFlag(const char* key, bool flag) {
    if (m_settings) {
        m_settings->nominate(key, SettingValue{flag});
    }
}

}  // namespace VELTRANO
