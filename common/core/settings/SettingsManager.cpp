#include "SettingsManager.h"

#include "SettingsFiles_internal.h"

#include <BridgeBroadcaster.h>
#include <Broadcaster.h>
#include <Identifier.h>
#include <QLApp.h>
#include <ServiceNotification.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <optional>

namespace VELTRANO {

namespace {

constexpr int kMainPanel = 0;
constexpr int kDriverPanel = 1;
constexpr int kVolumeSteps = 216;
constexpr int kReverbSteps = 127;
constexpr std::int64_t kPanelShownWidget = 1;
constexpr std::int64_t kResetWidget = 3;
constexpr const char* kVstMode = "VST mode";

// The preference values behind the positions of the engine's sound-quality lists.
constexpr std::array<std::int32_t, 3> kRateValues = {0, 1, 2};
constexpr std::array<std::int32_t, 4> kCodecValues = {0, 2, 3, 4};
constexpr std::array<std::int32_t, 2> kChannelValues = {1, 2};

template <std::size_t N>
std::optional<int> positionOf(const std::array<std::int32_t, N>& values, std::int32_t value) {
    const auto found = std::find(values.begin(), values.end(), value);
    return found == values.end() ? std::nullopt
                                 : std::optional<int>(static_cast<int>(found - values.begin()));
}

std::optional<int> positionOf(const std::vector<std::string>& entries, const std::string& text) {
    const auto found = std::find(entries.begin(), entries.end(), text);
    return found == entries.end() ? std::nullopt
                                  : std::optional<int>(static_cast<int>(found - entries.begin()));
}

/** The selected entry of a list widget, when the selection lies inside its list. */
std::optional<std::string> selectedEntry(QLWidgetBinder* widget) {
    if (widget == nullptr) {
        return std::nullopt;
    }
    const std::vector<std::string>& entries = widget->List();
    const int position = widget->Value();
    if (position < 0 || static_cast<std::size_t>(position) >= entries.size()) {
        return std::nullopt;
    }
    return entries[static_cast<std::size_t>(position)];
}

/** The selected position of a list widget, when it lies inside its list and inside `values`. */
template <std::size_t N>
std::optional<std::int32_t> selectedValue(QLWidgetBinder* widget, const std::array<std::int32_t, N>& values) {
    if (widget == nullptr) {
        return std::nullopt;
    }
    const int position = widget->Value();
    if (position < 0 || static_cast<std::size_t>(position) >= widget->List().size() ||
        static_cast<std::size_t>(position) >= values.size()) {
        return std::nullopt;
    }
    return values[static_cast<std::size_t>(position)];
}

/** A leading decimal number of an entry such as "48000 Hz" or "256"; none without one. */
std::optional<std::int32_t> leadingNumber(std::string entry) {
    while (!entry.empty() && (entry.back() == ' ' || entry.back() == 'H' || entry.back() == 'z')) {
        entry.pop_back();
    }
    const char* begin = entry.c_str();
    char* end = nullptr;
    const long number = std::strtol(begin, &end, 10);
    if (end == begin || number < INT32_MIN || number > INT32_MAX) {
        return std::nullopt;
    }
    return static_cast<std::int32_t>(number);
}

}  // namespace

SettingsManager::SettingsManager(const std::shared_ptr<WidgetManager>& settings_widgets, QLApp* engine)
    : WidgetBroadcastProvider(settings_widgets), m_engine(engine) {}

int SettingsManager::faderStep(double fraction, int steps, double fallback) {
    const double chosen = std::isfinite(fraction) ? fraction : fallback;
    const double step = std::round(std::clamp(chosen, 0.0, 1.0) * steps);
    return static_cast<int>(step);
}

void SettingsManager::initialize(const std::string& settings_directory,
                                 const std::shared_ptr<WidgetManager>& preferences_widgets) {
    m_preferences = std::make_shared<Preferences>(preferences_widgets);
    m_preferences->initialize(SettingsFiles::in(settings_directory, SettingsFiles::kPreferences));
    m_preferences->load();
    m_audio_settings = std::make_shared<AudioSettings>();
    m_audio_settings->initialize(SettingsFiles::in(settings_directory, SettingsFiles::kAudio),
                                 SettingsFiles::in(settings_directory, SettingsFiles::kExtraAudio));
    m_audio_settings->load();
    subscribe();
}

void SettingsManager::finalize() {
    unsubscribe();
    extractAudioSettings();
    extractPreferences();
    if (m_audio_settings) {
        m_audio_settings->save();
        m_audio_settings->finalize();
    }
    if (m_preferences) {
        m_preferences->save();
        m_preferences->finalize();
    }
}

void SettingsManager::subscribe() {
    const std::shared_ptr<Broadcaster> bus = broadcaster();
    if (!bus) {
        return;
    }
    const std::weak_ptr<SettingsManager> self = weak_from_this();
    bus->subscribe(m_subscription, Notification::Key::sessionState, [self](const Notification& notification) {
        const std::shared_ptr<SettingsManager> manager = self.lock();
        const auto payload = notification.appendix().find(Notification::appendiceGeneralKey);
        if (manager && payload != notification.appendix().end() && payload->second.has_value()) {
            manager->broadcastWidget(kResetWidget, std::string());
        }
    });
}

void SettingsManager::unsubscribe() {
    if (const std::shared_ptr<Broadcaster> bus = broadcaster()) {
        bus->unsubscribe(std::weak_ptr<const void>(m_subscription), Notification::Key::sessionState);
    }
}

void SettingsManager::restoreSettings() {
    if (m_engine == nullptr) {
        return;
    }
    m_engine->setRestoringSettings(true);
    propagateSettings();
    m_engine->setRestoringSettings(false);
}

void SettingsManager::propagateSettings() {
    if (m_engine == nullptr) {
        return;
    }
    m_engine->presentSettingsPanel();
    propagatePreferences();
    propagateAudioSettings();
    m_engine->closeSettingsPanel();
}

void SettingsManager::propagatePreferences() {
    if (!m_preferences || m_engine == nullptr) {
        return;
    }
    const Preferences& p = *m_preferences;
    const auto widget = [this](int id) { return m_engine->Target(id, kMainPanel, std::string()); };
    const auto setInt = [&widget](int id, int value) {
        if (QLWidgetBinder* w = widget(id)) {
            w->DoIt(value);
        }
    };
    const auto setFlag = [&widget](int id, bool flag) {
        if (QLWidgetBinder* w = widget(id)) {
            w->DoIt(flag);
        }
    };
    const auto selectText = [&widget, &setInt](int id, const std::string& text) {
        QLWidgetBinder* w = widget(id);
        if (w != nullptr && !text.empty()) {
            if (const auto position = positionOf(w->List(), text)) {
                setInt(id, *position);
            }
        }
    };
    const auto volume = [](double fraction) {
        return faderStep(fraction, kVolumeSteps, Preferences::kDefaultVolume);
    };
    setInt(6, volume(p.getMicInputVolume()));
    setInt(67, faderStep(p.getMicInputReverb(), kReverbSteps, p.defaultMicInputReverb()));
    setInt(9, volume(p.getFileInputVolume()));
    setInt(20, volume(p.getMainOutVolume()));
    setFlag(47, true);
    selectText(48, p.getMidiInputDevice());
    selectText(49, p.getMidiOutputDevice());
    setFlag(47, p.isEnabledMidiControl());
    setFlag(54, p.isEnabledAlert());
    setInt(55, volume(p.getAlertVolume()));
    QLWidgetBinder* source = widget(69);
    const int remembered = source != nullptr ? source->Value() : 0;
    setInt(69, 1);
    setInt(63, p.getMetronomeTempo());
    setInt(65, volume(p.getMetronomeVolume()));
    setInt(69, remembered);
    setInt(50, p.getSoundQualityType());
    if (const auto row = positionOf(kRateValues, p.getSoundQualitySamplerate())) {
        setInt(51, *row);
    }
    if (const auto row = positionOf(kCodecValues, p.getSoundQualityCodec())) {
        setInt(52, *row);
    }
    if (const auto row = positionOf(kChannelValues, p.getSoundQualityChannels())) {
        setInt(53, *row);
    }
    setFlag(70, p.isEnabledAudioInterpolation());
    setInt(74, p.getMetronomeTone());
}

void SettingsManager::propagateAudioSettings() {
    if (!m_audio_settings || m_engine == nullptr) {
        return;
    }
    const AudioSettings& a = *m_audio_settings;
    const auto widget = [this](int id) { return m_engine->Target(id, kDriverPanel, std::string()); };
    const auto select = [&widget](int id, const std::string& text) {
        QLWidgetBinder* w = widget(id);
        if (w != nullptr && !text.empty()) {
            if (const auto position = positionOf(w->List(), text)) {
                w->DoIt(*position);
            }
        }
    };
    const auto setInt = [&widget](int id, int value) {
        if (QLWidgetBinder* w = widget(id)) {
            w->DoIt(value);
        }
    };
    if (!a.getDriverName().empty()) {
        QLWidgetBinder* driver = widget(1);
        const std::optional<std::string> selected = selectedEntry(driver);
        if (selected && *selected != kVstMode) {
            select(1, a.getDriverName());
        }
    }
    select(2, a.getDeviceName());
    select(3, a.getInputDeviceName());
    select(4, a.getOutputDeviceName());
    select(5, std::to_string(a.getSamplerate()) + " Hz");
    select(6, std::to_string(a.getBufferSize()));
    setInt(9, a.getMonitorType());
    setInt(10, a.getInputChannel1());
    setInt(11, a.getInputChannel2());
    setInt(13, a.getInputChannel3());
    setInt(14, a.getOutputChannel1());
    setInt(15, a.getOutputChannel2());
    if (QLWidgetBinder* stereo = widget(12)) {
        stereo->DoIt(a.isEnabledInputAsStereo());
    }
}

void SettingsManager::extractPreferences() {
    if (!m_preferences || m_engine == nullptr) {
        return;
    }
    Preferences& p = *m_preferences;
    const auto widget = [this](int id) { return m_engine->Target(id, kMainPanel, std::string()); };
    const auto read = [&widget](int id, auto use) {
        if (QLWidgetBinder* w = widget(id)) {
            use(w->Value());
        }
    };
    const auto fraction = [](int value, int steps) { return static_cast<double>(value) / steps; };
    read(6, [&](int v) { p.setMicInputVolume(fraction(v, kVolumeSteps)); });
    read(67, [&](int v) { p.setMicInputReverb(fraction(v, kReverbSteps)); });
    read(9, [&](int v) { p.setFileInputVolume(fraction(v, kVolumeSteps)); });
    read(20, [&](int v) { p.setMainOutVolume(fraction(v, kVolumeSteps)); });
    read(47, [&](int v) { p.setEnabledMidiControl(v != 0); });
    if (const auto entry = selectedEntry(widget(48))) {
        p.setMidiInputDevice(*entry);
    }
    if (const auto entry = selectedEntry(widget(49))) {
        p.setMidiOutputDevice(*entry);
    }
    read(54, [&](int v) { p.setEnabledAlert(v != 0); });
    read(55, [&](int v) { p.setAlertVolume(fraction(v, kVolumeSteps)); });
    read(63, [&](int v) { p.setMetronomeTempo(v); });
    read(65, [&](int v) { p.setMetronomeVolume(fraction(v, kVolumeSteps)); });
    read(50, [&](int v) { p.setSoundQualityType(v); });
    if (const auto value = selectedValue(widget(51), kRateValues)) {
        p.setSoundQualitySamplerate(*value);
    }
    if (const auto value = selectedValue(widget(52), kCodecValues)) {
        p.setSoundQualityCodec(*value);
    }
    if (const auto value = selectedValue(widget(53), kChannelValues)) {
        p.setSoundQualityChannels(*value);
    }
    read(70, [&](int v) { p.setEnabledAudioInterpolation(v != 0); });
    read(74, [&](int v) { p.setMetronomeTone(v); });
}

void SettingsManager::extractAudioSettings() {
    if (!m_audio_settings || m_engine == nullptr) {
        return;
    }
    AudioSettings& a = *m_audio_settings;
    const auto widget = [this](int id) { return m_engine->Target(id, kDriverPanel, std::string()); };
    if (const auto driver = selectedEntry(widget(1))) {
        if (*driver == kVstMode) {
            return;  // the plug-in mode keeps the last real driver's configuration
        }
        a.setDriverName(*driver);
    }
    if (const auto entry = selectedEntry(widget(2))) {
        a.setDeviceName(*entry);
    }
    if (const auto entry = selectedEntry(widget(3))) {
        a.setInputDeviceName(*entry);
    }
    if (const auto entry = selectedEntry(widget(4))) {
        a.setOutputDeviceName(*entry);
    }
    if (const auto entry = selectedEntry(widget(5))) {
        if (const auto rate = leadingNumber(*entry)) {
            a.setSamplerate(*rate);
        }
    }
    if (const auto entry = selectedEntry(widget(6))) {
        if (const auto frames = leadingNumber(*entry)) {
            a.setBufferSize(*frames);
        }
    }
    const auto read = [&widget](int id, auto use) {
        if (QLWidgetBinder* w = widget(id)) {
            use(w->Value());
        }
    };
    read(9, [&](int v) { a.setMonitorType(v); });
    read(10, [&](int v) { a.setInputChannel1(v); });
    read(11, [&](int v) { a.setInputChannel2(v); });
    read(13, [&](int v) { a.setInputChannel3(v); });
    read(14, [&](int v) { a.setOutputChannel1(v); });
    read(15, [&](int v) { a.setOutputChannel2(v); });
    read(12, [&](int v) { a.setEnabledInputAsStereo(v != 0); });
}

void SettingsManager::save() {
    if (!m_preferences || !m_audio_settings) {
        return;
    }
    extractAudioSettings();
    extractPreferences();
    m_audio_settings->save();
    m_preferences->save();
}

void SettingsManager::reset() {
    if (m_engine == nullptr || !m_preferences || !m_audio_settings) {
        ServiceNotification failure;
        failure.serviceId = Identifier::Service::settings;
        failure.widgetId = static_cast<int32_t>(kResetWidget);
        failure.transactionId = -1;
        failure.error = ServiceError::actionFailure;
        BridgeBroadcaster::post(failure);
        return;
    }
    m_preferences->reset();
    m_audio_settings->reset();
    propagateSettings();
    m_engine->preResetSettings();
    m_engine->resetSettings();
    broadcastWidget(kResetWidget, std::string());
}

void SettingsManager::setPanelState(bool presented) {
    m_presented_panel = presented;
    broadcastWidget(kPanelShownWidget, std::string());
}

void SettingsManager::togglePanel() {
    if (m_engine == nullptr) {
        return;
    }
    if (m_presented_panel) {
        m_engine->closeSettingsPanel();
    } else {
        m_engine->presentSettingsPanel();
    }
}

void SettingsManager::presentPanel() {
    if (m_engine != nullptr) {
        m_engine->presentSettingsPanel();
    }
}

void SettingsManager::closePanel() {
    if (m_engine != nullptr) {
        m_engine->closeSettingsPanel();
    }
}

}  // namespace VELTRANO
