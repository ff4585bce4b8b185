/*
 * Serves preferences from two maps of JSON values, one pending and one committed. The typed
 * getters go through four helpers that look a key up in the pending map and fall back when it is
 * missing or has another type, so a nominated value is visible before it is committed. Dirty
 * checks compare the two maps. The helpers, `nominate`, `commit` and `isDirty` each lock the
 * mutex, which is not recursive, so code already holding it must not call them.
 */
#include "StandinPreferences.h"

#include <cmath>
#include <fstream>
#include <sstream>

namespace VELTRANO::CoreStandin {
namespace {

// The default of every fader preference: 127 of 216 steps.
constexpr double kDefaultVolume = 127.0 / 216.0;

}  // namespace

// On success `error` is left untouched, so callers should test the returned pointer, not the text.
std::shared_ptr<StandinPreferences> StandinPreferences::fromJson(const std::string& text,
                                                                 std::string* error) {
    picojson::value parsed;
    const std::string parse_error = picojson::parse(parsed, text);
    if (!parse_error.empty() || !parsed.is<picojson::object>()) {
        if (error != nullptr) {
            *error = parse_error.empty() ? "preferences are not a JSON object" : parse_error;
        }
        return nullptr;
    }
    auto preferences = std::make_shared<StandinPreferences>();
    // No lock is needed here, because no other thread can know the new object yet. Values are
    // copied without a type check; a wrong type shows only when a getter reads it.
    for (const auto& [key, value] : parsed.get<picojson::object>()) {
        preferences->m_pending[key] = value;
    }
    // Starting with equal maps means no key is dirty right after loading.
    preferences->m_committed = preferences->m_pending;
    return preferences;
}

std::shared_ptr<StandinPreferences> StandinPreferences::fromFile(const std::string& path,
                                                                 std::string* error) {
    // Binary mode hands the parser the bytes as they are in the file.
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        if (error != nullptr) {
            *error = "cannot read " + path;
        }
        return nullptr;
    }
    std::ostringstream content;
    content << in.rdbuf();
    return fromJson(content.str(), error);
}

// Any type is accepted: a string nominated for "metronomeTempo" is stored, and the getter then
// returns its default of 120.
void StandinPreferences::nominate(const std::string& key, const picojson::value& value) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_pending[key] = value;
}

void StandinPreferences::commit() {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_committed = m_pending;
}

bool StandinPreferences::isDirty(const std::string& key) const {
    std::lock_guard<std::mutex> lock(m_mutex);
    const auto pending = m_pending.find(key);
    const auto committed = m_committed.find(key);
    // With the key in just one map it is dirty; in neither, it is clean. Defaults play no part:
    // nominating true for a missing "isEnabledAlert" makes it dirty although the getter returned
    // true before.
    if (pending == m_pending.end() || committed == m_committed.end()) {
        return (pending == m_pending.end()) != (committed == m_committed.end());
    }
    // picojson compares numbers as doubles, so 3 and 3.0 count as equal.
    return !(pending->second == committed->second);
}

// The value is not clamped to a range; a stored 1.5 is returned as 1.5.
double StandinPreferences::number(const char* key, double fallback) const {
    std::lock_guard<std::mutex> lock(m_mutex);
    const auto found = m_pending.find(key);
    if (found == m_pending.end() || !found->second.is<double>()) {
        return fallback;
    }
    // picojson turns an integer into a number in place when read as double: read a copy.
    picojson::value copy = found->second;
    return copy.get<double>();
}

// Returns whole numbers only: 48000 and 48000.0 both give 48000, while 2.5, true or "120" give the
// fallback.
std::int32_t StandinPreferences::integer(const char* key, std::int32_t fallback) const {
    std::lock_guard<std::mutex> lock(m_mutex);
    const auto found = m_pending.find(key);
    if (found == m_pending.end()) {
        return fallback;
    }
    const picojson::value& value = found->second;
    // Has to come before the double test, since picojson also answers true to `is<double>` for a
    // stored integer.
    if (value.is<std::int64_t>()) {
        // Stored as 64-bit; the interface passes the low 32 bits.
        return static_cast<std::int32_t>(value.get<std::int64_t>());
    }
    // picojson turns an integer into a double once it has been compared or read as one (isDirty does).
    if (value.is<double>()) {
        const double number = value.get<double>();
        // The bound lies just under 2^63 (about 9.22e18), so the cast to 64 bits is always
        // defined. NaN and infinities fail the test and lead to the fallback.
        if (std::trunc(number) == number && std::fabs(number) < 9.2e18) {
            return static_cast<std::int32_t>(static_cast<std::int64_t>(number));
        }
    }
    return fallback;
}

// Accepts only JSON booleans; a stored 1 gives the fallback.
bool StandinPreferences::flag(const char* key, bool fallback) const {
    std::lock_guard<std::mutex> lock(m_mutex);
    const auto found = m_pending.find(key);
    return found != m_pending.end() && found->second.is<bool>() ? found->second.get<bool>() : fallback;
}

// A missing key, a value of another type and a stored empty string all read as empty, so callers
// cannot tell them apart.
std::string StandinPreferences::text(const char* key) const {
    std::lock_guard<std::mutex> lock(m_mutex);
    const auto found = m_pending.find(key);
    return found != m_pending.end() && found->second.is<std::string>() ? found->second.get<std::string>()
                                                                       : std::string();
}

// The key names and defaults of the getters exist only here. A key must match the JSON exactly,
// including case, or the default is returned without an error.
double StandinPreferences::getMicInputVolume() const {
    return number("micInputVolume", kDefaultVolume);
}
double StandinPreferences::getMicInputReverb() const {
    return number("micInputReverb", 0.0);
}
double StandinPreferences::getFileInputVolume() const {
    return number("fileInputVolume", kDefaultVolume);
}
double StandinPreferences::getMainOutVolume() const {
    return number("mainOutVolume", kDefaultVolume);
}
double StandinPreferences::getMonitorVolume() const {
    return number("monitorVolume", kDefaultVolume);
}
double StandinPreferences::getMonitorPanpot() const {
    return number("monitorPanpot", 0.5);
}
double StandinPreferences::getMetronomeVolume() const {
    return number("metronomeVolume", kDefaultVolume);
}
double StandinPreferences::getAlertVolume() const {
    return number("alertVolume", kDefaultVolume);
}
std::int32_t StandinPreferences::getMetronomeTempo() const {
    return integer("metronomeTempo", 120);
}
std::int32_t StandinPreferences::getMetronomeTone() const {
    return integer("metronomeTone", 0);
}
std::int32_t StandinPreferences::getSoundQualityType() const {
    return integer("soundQualityType", 0);
}
std::int32_t StandinPreferences::getSoundQualitySamplerate() const {
    return integer("soundQualitySamplerate", 0);
}
std::int32_t StandinPreferences::getSoundQualityCodec() const {
    return integer("soundQualityCodec", 3);
}
std::int32_t StandinPreferences::getSoundQualityChannels() const {
    return integer("soundQualityChannels", 1);
}
bool StandinPreferences::isEnabledAlert() const {
    return flag("isEnabledAlert", true);
}
bool StandinPreferences::isEnabledMidiControl() const {
    return flag("isEnabledMidiControl", false);
}
bool StandinPreferences::isEnabledAudioInterpolation() const {
    return flag("isEnabledAudioInterpolation", true);
}
bool StandinPreferences::isEnabledMainOutLimiter() const {
    return flag("isEnabledMainOutLimiter", true);
}
bool StandinPreferences::isEnabledInputLimiter() const {
    return flag("isEnabledInputLimiter", true);
}
std::string StandinPreferences::getMidiInputDevice() const {
    return text("midiInputDevice");
}
std::string StandinPreferences::getMidiOutputDevice() const {
    return text("midiOutputDevice");
}
// The key must be the same string the matching getter uses, or changes to that preference go
// unnoticed.
bool StandinPreferences::isDirtySoundQualityType() const {
    return isDirty("soundQualityType");
}
bool StandinPreferences::isDirtySoundQualitySamplerate() const {
    return isDirty("soundQualitySamplerate");
}
bool StandinPreferences::isDirtySoundQualityCodec() const {
    return isDirty("soundQualityCodec");
}
bool StandinPreferences::isDirtySoundQualityChannels() const {
    return isDirty("soundQualityChannels");
}
bool StandinPreferences::isDirtyEnabledAudioInterpolation() const {
    return isDirty("isEnabledAudioInterpolation");
}

// Changes the pending value only: the getter returns it at once, and the key stays dirty until
// `commit` if it differs from the committed value.
void StandinPreferences::setEnabledAudioInterpolation(bool enabled) {
    nominate("isEnabledAudioInterpolation", picojson::value(enabled));
}

}  // namespace VELTRANO::CoreStandin
