#include "AudioSettings.h"

namespace VELTRANO {

void AudioSettings::initialize(const std::string& main_path, const std::string& extra_path) {
    // Only the typed keys need repair after a load; the extra keys are free, so the extra store has no
    // delegate (its load must not touch the main store's pending values).
    m_main = std::make_unique<SettingSystem>(main_path, weak_from_this(), false);
    m_extra = std::make_unique<SettingSystem>(extra_path, std::weak_ptr<SettingSystemDelegate>(), false);
}

void AudioSettings::load() {
    if (m_main) {
        m_main->load();
    }
    if (m_extra) {
        m_extra->load();
    }
}

void AudioSettings::save() {
    for (auto* store : {m_main.get(), m_extra.get()}) {
        if (store != nullptr) {
            store->commit();
            store->save();
        }
    }
}

void AudioSettings::commit() {
    for (auto* store : {m_main.get(), m_extra.get()}) {
        if (store != nullptr) {
            store->commit();
        }
    }
}

void AudioSettings::rollback() {
    for (auto* store : {m_main.get(), m_extra.get()}) {
        if (store != nullptr) {
            store->rollback();
        }
    }
}

void AudioSettings::reset() {
    for (auto* store : {m_main.get(), m_extra.get()}) {
        if (store != nullptr) {
            store->clear();
            store->commit();
        }
    }
}

void AudioSettings::sanitize() {
    // Reading through the getters and writing through the setters keeps each key's rules in one place.
    if (!m_main) {
        return;
    }
    const std::string driver = getDriverName();
    const std::string device = getDeviceName();
    const std::string input = getInputDeviceName();
    const std::string output = getOutputDeviceName();
    const std::int32_t rate = getSamplerate();
    const std::int32_t buffer = getBufferSize();
    const std::int32_t monitor = getMonitorType();
    const std::int32_t in1 = getInputChannel1();
    const std::int32_t in2 = getInputChannel2();
    const std::int32_t in3 = getInputChannel3();
    const std::int32_t out1 = getOutputChannel1();
    const std::int32_t out2 = getOutputChannel2();
    const bool stereo = isEnabledInputAsStereo();
    setDriverName(driver);
    setDeviceName(device);
    setInputDeviceName(input);
    setOutputDeviceName(output);
    setSamplerate(rate);
    setBufferSize(buffer);
    setMonitorType(monitor);
    setInputChannel1(in1);
    setInputChannel2(in2);
    setInputChannel3(in3);
    setOutputChannel1(out1);
    setOutputChannel2(out2);
    setEnabledInputAsStereo(stereo);
}

bool AudioSettings::isEnabledInputAsStereo() const {
    if (!m_main) {
        return defaultEnabledInputAsStereo();
    }
    const SettingValue value = m_main->nominatedValue(Key::isEnabledInputAsStereo);
    const bool* flag = std::get_if<bool>(&value);
    return flag != nullptr ? *flag : defaultEnabledInputAsStereo();
}

bool AudioSettings::isDirty(const std::string& key) const {
    return m_main ? m_main->isDirty(key) : false;
}

bool AudioSettings::hasValue(const std::string& key) const {
    return m_main ? !std::holds_alternative<std::monostate>(m_main->nominatedValue(key)) : false;
}

std::map<std::string, std::string> AudioSettings::getExtraSettings() const {
    std::map<std::string, std::string> extras;
    if (!m_extra) {
        return extras;
    }
    for (const std::string& key : m_extra->nominatedKeys()) {
        const SettingValue value = m_extra->nominatedValue(key);
        if (const auto* text = std::get_if<std::string>(&value)) {
            extras.emplace(key, *text);
        }
    }
    return extras;
}

void AudioSettings::setMonitorType(std::int32_t type) {
    nominate(Key::monitorType, int64_t{type >= 0 && type <= 2 ? type : 0});
}

void AudioSettings::setExtraSettings(const std::map<std::string, std::string>& settings) {
    if (!m_extra) {
        return;
    }
    m_extra->clear();
    for (const auto& [key, value] : settings) {
        m_extra->nominate(key, value);
    }
}

std::string AudioSettings::text(const char* key) const {
    if (!m_main) {
        return {};
    }
    const SettingValue value = m_main->nominatedValue(key);
    const auto* found = std::get_if<std::string>(&value);
    return found != nullptr ? *found : std::string();
}

std::int32_t AudioSettings::integer(const char* key, std::int32_t fallback) const {
    if (!m_main) {
        return fallback;
    }
    const SettingValue value = m_main->nominatedValue(key);
    const auto* found = std::get_if<int64_t>(&value);
    if (found == nullptr) {
        return fallback;
    }
    // The low 32 bits, as the value was written from a 32-bit one.
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(static_cast<std::uint64_t>(*found)));
}

void AudioSettings::nominate(const char* key, const SettingValue& value) {
    if (m_main) {
        m_main->nominate(key, value);
    }
}

}  // namespace VELTRANO
