/*
 * Converts settings between their stored, shown and driver forms, and decides whether closing the
 * panel requires entering the room again. The functions keep no state: what they need comes in as
 * arguments, and absent settings are answered with a default or false. List texts pass through
 * readRateEntry and readDecimal before needRejoin compares them with stored numbers.
 * configFromAudioSettings and storeConfig mirror each other, so a field added to one belongs in
 * the other as well.
 */
#include "QLAppSettingsRules.h"

#include <algorithm>
#include <charconv>
#include <cmath>

namespace QLAppSettingsRules {

namespace {

bool differs(const std::optional<std::int32_t>& shown, std::int32_t stored) {
    // An unset value means the list had no valid selection, which counts as unchanged.
    return shown && *shown != stored;
}

bool differs(const std::optional<std::string>& shown, const std::string& stored) {
    return shown && *shown != stored;
}

bool entryDiffers(const std::optional<std::int32_t>& read, std::int32_t stored) {
    return read && *read != stored;
}

// Together with the overload below, this catches changes that are not saved yet, which comparing
// the shown value with the getter's value can miss.
bool isDirty(const VELTRANO::Preferences& preferences) {
    return preferences.isDirtySoundQualityType() || preferences.isDirtySoundQualitySamplerate() ||
           preferences.isDirtySoundQualityCodec() || preferences.isDirtySoundQualityChannels() ||
           preferences.isDirtyEnabledAudioInterpolation();
}

bool isDirty(const VELTRANO::AudioSettingsDataSource& settings) {
    // Monitor type, channels, the stereo flag and the extra settings are not looked at here, nor
    // in needRejoin.
    return settings.isDirtyDriverName() || settings.isDirtyDeviceName() ||
           settings.isDirtyInputDeviceName() || settings.isDirtyOutputDeviceName() ||
           settings.isDirtySamplerate() || settings.isDirtyBufferSize();
}

}  // namespace

std::int32_t scaled(double fraction, double scale, double fallback) {
    // NaN would pass through the clamp, and converting it to an integer is undefined. Infinity
    // also takes the fallback rather than the upper end.
    const double chosen = std::isfinite(fraction) ? fraction : fallback;
    // Halves round away from zero: 0.5 on the scale 127 is 63.5 and gives 64. Rounding also
    // absorbs division error, so 100.0 / 216 comes back as 100 where truncation could give 99.
    return static_cast<std::int32_t>(std::round(std::clamp(chosen, 0.0, 1.0) * scale));
}

std::optional<std::int32_t> readDecimal(const std::string& text) {
    const char* first = text.data();
    const char* last = first + text.size();
    if (first != last && *first == '+') {
        ++first;  // from_chars takes a minus sign only
    }
    std::int32_t value = 0;
    const auto [end, error] = std::from_chars(first, last, value);
    // The end check refuses trailing text such as "256x". An empty text, a lone "+", a leading
    // space and a number beyond 32 bits, such as 3000000000, give none as well.
    if (error != std::errc() || end != last || first == last) {
        return std::nullopt;
    }
    return value;
}

std::optional<std::int32_t> readRateEntry(std::string text) {
    // Works on its own copy, one character at a time from the back: "48000 Hz" loses "z", "H" and
    // the space, leaving "48000". An entry like "44.1 kHz" stops at the "k" and then fails to read
    // as a number.
    while (!text.empty() && (text.back() == ' ' || text.back() == 'H' || text.back() == 'z')) {
        text.pop_back();
    }
    return readDecimal(text);
}

QLAudioDriverConfig configFromAudioSettings(const VELTRANO::AudioSettingsDataSource* settings) {
    QLAudioDriverConfig config;
    if (settings == nullptr) {
        return config;
    }
    config.driver_name = settings->getDriverName();
    config.device_name = settings->getDeviceName();
    config.input_device_name = settings->getInputDeviceName();
    config.output_device_name = settings->getOutputDeviceName();
    config.sample_rate = settings->getSamplerate();
    config.buffer_size = settings->getBufferSize();
    config.monitor_type = settings->getMonitorType();
    config.input_channel1 = settings->getInputChannel1();
    config.input_channel2 = settings->getInputChannel2();
    config.input_channel3 = settings->getInputChannel3();
    config.output_channel1 = settings->getOutputChannel1();
    config.output_channel2 = settings->getOutputChannel2();
    config.input_as_stereo = settings->isEnabledInputAsStereo();
    config.extra_settings = settings->getExtraSettings();
    return config;
}

bool storeConfig(VELTRANO::AudioSettingsDelegate* settings, const QLAudioDriverConfig& config) {
    // Tested before the first setter, so a refused configuration leaves the stored settings
    // untouched.
    if (settings == nullptr || config.driver_name == kVstModeDriverName) {
        return false;
    }
    settings->setDriverName(config.driver_name);
    settings->setDeviceName(config.device_name);
    settings->setInputDeviceName(config.input_device_name);
    settings->setOutputDeviceName(config.output_device_name);
    settings->setSamplerate(config.sample_rate);
    settings->setBufferSize(config.buffer_size);
    settings->setMonitorType(config.monitor_type);
    settings->setInputChannel1(config.input_channel1);
    settings->setInputChannel2(config.input_channel2);
    settings->setInputChannel3(config.input_channel3);
    settings->setOutputChannel1(config.output_channel1);
    settings->setOutputChannel2(config.output_channel2);
    settings->setEnabledInputAsStereo(config.input_as_stereo);
    settings->setExtraSettings(config.extra_settings);
    return true;
}

bool needRejoin(const PanelSelection& panel, const VELTRANO::Preferences* preferences,
                const VELTRANO::AudioSettingsDataSource* audio_settings) {
    // This comes first, so without either source even a changed member list does not ask for a
    // rejoin.
    if (preferences == nullptr || audio_settings == nullptr) {
        return false;
    }
    // One difference is enough, and evaluation stops there. The interpolation flag has no unset
    // state, so it is compared whatever the lists show. With 48000 stored, the entry "48000 Hz"
    // counts as unchanged and "44100 Hz" asks for a rejoin.
    return differs(panel.quality_type, preferences->getSoundQualityType()) ||
           differs(panel.quality_rate, preferences->getSoundQualitySamplerate()) ||
           differs(panel.quality_codec, preferences->getSoundQualityCodec()) ||
           differs(panel.quality_channels, preferences->getSoundQualityChannels()) ||
           panel.audio_interpolation != preferences->isEnabledAudioInterpolation() ||
           differs(panel.driver_name, audio_settings->getDriverName()) ||
           differs(panel.device_name, audio_settings->getDeviceName()) ||
           differs(panel.input_device, audio_settings->getInputDeviceName()) ||
           differs(panel.output_device, audio_settings->getOutputDeviceName()) ||
           (panel.rate_entry &&
            entryDiffers(readRateEntry(*panel.rate_entry), audio_settings->getSamplerate())) ||
           (panel.buffer_entry &&
            entryDiffers(readDecimal(*panel.buffer_entry), audio_settings->getBufferSize())) ||
           isDirty(*preferences) || isDirty(*audio_settings) || panel.members_changed;
}

std::map<std::string, std::string> startDriverLogFields(const QLAudioDriverConfig& config,
                                                        const std::optional<std::string>& input_device,
                                                        const std::optional<std::string>& output_device) {
    // The input and output names come from the arguments, not from the configuration, so they can
    // differ from its own fields. The map sorts by key, so iterating it starts with BufferSize,
    // not DriverName.
    return {
        {"DriverName", config.driver_name},
        {"DeviceName", config.device_name},
        {"InputDeviceName", input_device.value_or(std::string())},
        {"OutputDeviceName", output_device.value_or(std::string())},
        {"SampleRate", std::to_string(config.sample_rate)},
        {"BufferSize", std::to_string(config.buffer_size)},
    };
}

}  // namespace QLAppSettingsRules
