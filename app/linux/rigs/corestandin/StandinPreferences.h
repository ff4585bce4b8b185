#pragma once

#include <Preferences.h>

#include <picojson.h>

#include <map>
#include <memory>
#include <mutex>
#include <string>

namespace VELTRANO::CoreStandin {

/**
 * Preferences read from a flat JSON object of preference keys, with the keys' own defaults for what is
 * missing or of another type. Values are pending until `commit`; a key is dirty while its pending value
 * differs from the committed one. Stands in for the settings subsystem's preferences. Any thread.
 */
class StandinPreferences final : public Preferences {
public:
    /** Empty preferences: every key reads its default. */
    StandinPreferences() = default;

    /**
     * Reads a flat JSON object and commits it. Null, with `error` set when given, for text that is not
     * a JSON object.
     */
    static std::shared_ptr<StandinPreferences> fromJson(const std::string& text,
                                                        std::string* error = nullptr);

    /** `fromJson` of a file's content; null when the file cannot be read or is not a JSON object. */
    static std::shared_ptr<StandinPreferences> fromFile(const std::string& path,
                                                        std::string* error = nullptr);

    /** Sets a pending value (a test changing a preference as the user would). */
    void nominate(const std::string& key, const picojson::value& value);
    /** Makes every pending value the committed one; nothing is dirty afterwards. */
    void commit();
    /** True while the key's pending value differs from its committed one. */
    bool isDirty(const std::string& key) const;

    double getMicInputVolume() const override;
    double getMicInputReverb() const override;
    double getFileInputVolume() const override;
    double getMainOutVolume() const override;
    double getMonitorVolume() const override;
    double getMonitorPanpot() const override;
    double getMetronomeVolume() const override;
    double getAlertVolume() const override;
    std::int32_t getMetronomeTempo() const override;
    std::int32_t getMetronomeTone() const override;
    std::int32_t getSoundQualityType() const override;
    std::int32_t getSoundQualitySamplerate() const override;
    std::int32_t getSoundQualityCodec() const override;
    std::int32_t getSoundQualityChannels() const override;
    bool isEnabledAlert() const override;
    bool isEnabledMidiControl() const override;
    bool isEnabledAudioInterpolation() const override;
    bool isEnabledMainOutLimiter() const override;
    bool isEnabledInputLimiter() const override;
    std::string getMidiInputDevice() const override;
    std::string getMidiOutputDevice() const override;
    bool isDirtySoundQualityType() const override;
    bool isDirtySoundQualitySamplerate() const override;
    bool isDirtySoundQualityCodec() const override;
    bool isDirtySoundQualityChannels() const override;
    bool isDirtyEnabledAudioInterpolation() const override;
    void setEnabledAudioInterpolation(bool enabled) override;

private:
    double number(const char* key, double fallback) const;
    std::int32_t integer(const char* key, std::int32_t fallback) const;
    bool flag(const char* key, bool fallback) const;
    std::string text(const char* key) const;

    mutable std::mutex m_mutex;
    std::map<std::string, picojson::value> m_pending;
    std::map<std::string, picojson::value> m_committed;
};

}  // namespace VELTRANO::CoreStandin
