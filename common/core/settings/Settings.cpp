#include "Settings.h"

namespace VELTRANO {

void Settings::setValue(const std::string& key, const SettingValue& value) {
    if (key.empty()) {
        return;
    }
    if (std::holds_alternative<std::monostate>(value)) {
        m_values.erase(key);
        return;
    }
    m_values.insert_or_assign(key, value);
}

SettingValue Settings::getValue(const std::string& key) const {
    auto found = m_values.find(key);
    return found != m_values.end() ? found->second : SettingValue{};
}

std::vector<std::string> Settings::keys() const {
    std::vector<std::string> names;
    names.reserve(m_values.size());
    for (const auto& [key, value] : m_values) {
        names.push_back(key);
    }
    return names;
}

void Settings::insertLoaded(const std::string& key, const SettingValue& value) {
    if (key.empty()) {
        return;
    }
    m_values.emplace(key, value);
}

bool Settings::operator==(const Settings& other) const {
    return m_values == other.m_values;
}

}  // namespace VELTRANO
