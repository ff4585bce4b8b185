#include "IdSettings.h"

#include <Encrypter.h>

namespace VELTRANO {

void IdSettings::initialize(const std::string& path) {
    m_store = std::make_unique<SettingSystem>(path, weak_from_this(), false);
}

bool IdSettings::load() {
    return m_store && m_store->load();
}

bool IdSettings::save() {
    if (!m_store) {
        return false;
    }
    m_store->commit();
    return m_store->save();
}

void IdSettings::sanitize() {
    setCountryCode(getCountryCode());
    setIndividualId(getIndividualId());
    setAccessToken(getAccessToken());
    setRefreshToken(getRefreshToken());
    setAcceptedPrivacyDocumentUri(getAcceptedPrivacyDocumentUri());
    setAcceptedEulaUri(getAcceptedEulaUri());
}

bool IdSettings::hasValue(const std::string& key) const {
    return m_store && !std::holds_alternative<std::monostate>(m_store->nominatedValue(key));
}

std::string IdSettings::text(const char* key) const {
    const SettingValue value = m_store ? m_store->nominatedValue(key) : SettingValue();
    const std::string* stored = std::get_if<std::string>(&value);
    return stored != nullptr ? *stored : std::string();
}

std::string IdSettings::secret(const char* key) const {
    const std::string stored = text(key);
    return stored.empty() ? stored : Encrypter::decrypt(key, stored);
}

void IdSettings::nominate(const char* key, const std::string& text) {
    if (m_store) {
        m_store->nominate(key, text);
    }
}

void IdSettings::nominateSecret(const char* key, const std::string& plain) {
    nominate(key, plain.empty() ? plain : Encrypter::encrypt(key, plain));
}

}  // namespace VELTRANO
