#include "PlatformSettingsMigrator.h"

#include "AudioSettings.h"
#include "IdSettings.h"
#include "Preferences.h"
#include "SettingsFiles_internal.h"

#include <CountryUtility.h>
#include <StringUtility.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <system_error>

namespace VELTRANO {

namespace {

/** The value as the standard conversion reads a signed 32-bit decimal; none without digits or out of
 *  range. */
std::optional<std::int32_t> integerOf(const std::string& text) {
    const char* begin = text.c_str();
    char* end = nullptr;
    errno = 0;
    const long number = std::strtol(begin, &end, 10);
    if (end == begin || errno == ERANGE || number < INT32_MIN || number > INT32_MAX) {
        return std::nullopt;
    }
    return static_cast<std::int32_t>(number);
}

struct Targets {
    IdSettings id;
    Preferences preferences;
    AudioSettings audio;
};

using Apply = std::function<void(Targets&, const std::string&)>;

/** A level of `steps` steps as a fraction (the setter clamps it). */
Apply level(void (Preferences::*set)(double), double steps) {
    return [set, steps](Targets& targets, const std::string& text) {
        if (const auto number = integerOf(text)) {
            (targets.preferences.*set)(*number / steps);
        }
    };
}

template <typename Owner>
Apply integer(Owner Targets::*owner, void (Owner::*set)(std::int32_t)) {
    return [owner, set](Targets& targets, const std::string& text) {
        if (const auto number = integerOf(text)) {
            (targets.*owner.*set)(*number);
        }
    };
}

template <typename Owner>
Apply flag(Owner Targets::*owner, void (Owner::*set)(bool)) {
    return [owner, set](Targets& targets, const std::string& text) { (targets.*owner.*set)(text == "true"); };
}

template <typename Owner>
Apply text(Owner Targets::*owner, void (Owner::*set)(const std::string&)) {
    return [owner, set](Targets& targets, const std::string& value) { (targets.*owner.*set)(value); };
}

const std::map<std::string, Apply>& keyTable() {
    using P = Preferences;
    using A = AudioSettings;
    constexpr auto prefs = &Targets::preferences;
    constexpr auto audio = &Targets::audio;
    static const std::map<std::string, Apply> table = {
        {"CountrySelectOnLogin",
         [](Targets& targets, const std::string& value) {
             const auto number = integerOf(value);
             if (number && (*number == 0 || *number == 1)) {
                 targets.id.setCountryCode(CountryUtility::key(*number == 0 ? Country::JP : Country::KR));
             }
         }},
        {"VolMicInput", level(&P::setMicInputVolume, 216.0)},
        {"LevelReverb", level(&P::setMicInputReverb, 127.0)},
        {"VolFileInput", level(&P::setFileInputVolume, 216.0)},
        {"VolMasterOut", level(&P::setMainOutVolume, 216.0)},
        {"VolUserMonitor", level(&P::setMonitorVolume, 216.0)},
        {"PanUserMonitor", level(&P::setMonitorPanpot, 254.0)},
        {"VolMetronome", level(&P::setMetronomeVolume, 216.0)},
        {"BpmMetronome", integer(prefs, &P::setMetronomeTempo)},
        {"MetronomeTone", integer(prefs, &P::setMetronomeTone)},
        {"AllowSendLog", flag(prefs, &P::setEnabledLog)},
        {"AlertEnable", flag(prefs, &P::setEnabledAlert)},
        {"AlertVolume", level(&P::setAlertVolume, 216.0)},
        {"McEnable", flag(prefs, &P::setEnabledMidiControl)},
        {"McInputDevice", text(prefs, &P::setMidiInputDevice)},
        {"McOutputDevice", text(prefs, &P::setMidiOutputDevice)},
        {"SqType", integer(prefs, &P::setSoundQualityType)},
        {"SqRate", integer(prefs, &P::setSoundQualitySamplerate)},
        {"SqCodec", integer(prefs, &P::setSoundQualityCodec)},
        {"SqChannel", integer(prefs, &P::setSoundQualityChannels)},
        {"UseAudIntPol", flag(prefs, &P::setEnabledAudioInterpolation)},
        {"DontShowUpdateDialogOnLaunch", flag(prefs, &P::setSuppressedUpdateNotification)},
        {"DriverName", text(audio, &A::setDriverName)},
        {"DeviceName", text(audio, &A::setDeviceName)},
        {"InputDeviceName", text(audio, &A::setInputDeviceName)},
        {"OutputDeviceName", text(audio, &A::setOutputDeviceName)},
        {"SampleRate", integer(audio, &A::setSamplerate)},
        {"BufferSize", integer(audio, &A::setBufferSize)},
        {"MonitorType", integer(audio, &A::setMonitorType)},
        {"InputChannel1", integer(audio, &A::setInputChannel1)},
        {"InputChannel2", integer(audio, &A::setInputChannel2)},
        {"InputChannel3", integer(audio, &A::setInputChannel3)},
        {"OutputChannel1", integer(audio, &A::setOutputChannel1)},
        {"OutputChannel2", integer(audio, &A::setOutputChannel2)},
        {"InputAsStereo", flag(audio, &A::setEnabledInputAsStereo)},
    };
    return table;
}

}  // namespace

void PlatformSettingsMigrator::migrate(const std::string& settings_directory,
                                       const std::string& v1_directory) {
    const std::string source = SettingsFiles::in(v1_directory, kV1FileName);
    std::error_code error;
    if (!std::filesystem::exists(source, error) || error) {
        return;
    }
    std::ifstream in(source, std::ios::in | std::ios::binary);
    if (!in.is_open() || in.bad() || in.fail()) {
        return;
    }
    Targets targets;
    targets.id.initialize(SettingsFiles::in(settings_directory, SettingsFiles::kId));
    targets.preferences.initialize(SettingsFiles::in(settings_directory, SettingsFiles::kPreferences));
    targets.audio.initialize(SettingsFiles::in(settings_directory, SettingsFiles::kAudio),
                             SettingsFiles::in(settings_directory, SettingsFiles::kExtraAudio));
    std::string line;
    while (std::getline(in, line)) {
        const std::vector<std::string> parts = StringUtility::splitFirst(line, '=', true);
        if (parts.size() != 2) {
            continue;
        }
        const auto entry = keyTable().find(parts[0]);
        if (entry != keyTable().end()) {
            entry->second(targets, StringUtility::trim(parts[1], '"', false));
        }
    }
    in.close();
    targets.id.save();
    targets.preferences.save();
    targets.audio.save();
}

}  // namespace VELTRANO
