// The engine's side of the settings panel: applying the preferences, the two limiter preferences, opening
// and closing the panel (leaving and re-entering the room when the session depends on a change), the
// reset, and starting and stopping the audio driver.

#include "QLAppEngine.h"

#include "QLAppSettingsRules.h"
#include "QLSoundQuality.h"

#include <AudioSettings.h>
#include <BroadcastStation.h>
#include <Broadcaster.h>
#include <IQLAppAudioDriver.h>
#include <IQLMIDIPort.h>
#include <ILogContext.h>
#include <Preferences.h>
#include <QLAppDependency.h>
#include <QLPanelMember.h>
#include <SettingsManagerDataSource.h>
#include <SettingsManagerDelegate.h>
#include <StudioDelegate.h>
#include <rtp_aud.h>
#include <vtinternallog.h>

#include <map>
#include <memory>
#include <mutex>
#include <span>

namespace {

using QLAppSettingsRules::kPanScale;
using QLAppSettingsRules::kReverbScale;
using QLAppSettingsRules::kVolumeScale;
using QLAppSettingsRules::scaled;

constexpr int kMessageMidiInput = 27;
constexpr int kMessageMidiOutput = 28;
constexpr int kMessageInputMode = 20;
// Reason handed to `do_leave_with_log` when the room is left only to be entered again once the
// panel has closed.
constexpr const char* kLeaveForSetting = "temporary for setting";

/** The selected entry's text of a list, when the selection is a valid entry. */
std::optional<std::string> selectedText(QLWidgetBinder* list) {
    if (list == nullptr) {
        return std::nullopt;
    }
    const std::vector<std::string>& entries = list->List();
    const int index = list->Value();
    if (index < 0 || static_cast<std::size_t>(index) >= entries.size()) {
        return std::nullopt;
    }
    return entries[static_cast<std::size_t>(index)];
}

/** The table value of a quality list's selected row, when the row is one of the table's. */
template <typename Row, typename Read>
std::optional<std::int32_t> selectedRowValue(const QLWgtList& list, std::span<const Row> rows, Read read) {
    // The index has to fit both the table and the filled list. A list that was never filled still
    // has room for index 0 in the table, but with no entries it yields no value.
    if (list.selected_index < 0 || static_cast<std::size_t>(list.selected_index) >= rows.size() ||
        static_cast<std::size_t>(list.selected_index) >= list.entries.size()) {
        return std::nullopt;
    }
    return read(rows[static_cast<std::size_t>(list.selected_index)]);
}

/** A fader takes the value and is pressed with it (its handler applies it). */
void press(QLWgtVolume& fader, int value) {
    // The field is set before the handler runs, so a handler that reads the fader instead of its
    // argument finds the same value.
    fader.value = value;
    fader.DoIt(value);
}

// The first match wins: with the values 3, 5, 5, looking for 5 selects row 1. A value that is not
// in the list leaves the selection unchanged.
void selectByValue(QLWgtList& list, std::int32_t value) {
    for (std::size_t i = 0; i < list.entry_values.size(); ++i) {
        if (list.entry_values[i] == value) {
            list.selected_index = static_cast<std::int32_t>(i);
            return;
        }
    }
}

}  // namespace

std::shared_ptr<VELTRANO::SettingsManagerDelegate> QLApp_::settingsDelegate() const {
    const std::shared_ptr<VELTRANO::QLAppDependency> core = dependency();
    return core ? core->settingsManagerDelegate() : nullptr;
}

std::shared_ptr<VELTRANO::AudioSettings> QLApp_::audioSettings() const {
    const std::shared_ptr<VELTRANO::SettingsManagerDataSource> source = settingsDataSource();
    return source ? source->getAudioSettings() : nullptr;
}

// Carries the stored preferences into the main widgets and the session. Faders that must take
// effect at once are pressed; those of the player source not in use are only set and announced.
// Without preferences nothing changes.
void QLApp_::applyPreferences() {
    const std::shared_ptr<VELTRANO::Preferences> prefs = preferences();
    if (!prefs) {
        return;
    }
    QLMainWidgets& w = mainWidgets();
    press(w.mic_volume, scaled(prefs->getMicInputVolume(), kVolumeScale, prefs->defaultMicInputVolume()));
    press(w.mic_reverb, scaled(prefs->getMicInputReverb(), kReverbScale, prefs->defaultMicInputReverb()));
    w.audio_file_volume.value =
        scaled(prefs->getFileInputVolume(), kVolumeScale, prefs->defaultFileInputVolume());
    // Source 0 is the audio file and source 1 the metronome. The file volume is pressed only while
    // the file is the source; otherwise the fader just shows it, and `restore_player` presses it
    // when the settings panel closes with a source other than the metronome.
    if (w.player_source.value == 0) {
        w.audio_file_volume.DoIt(w.audio_file_volume.value);
    } else {
        notify_to_ui(&w.audio_file_volume);
    }
    press(w.masterout_volume, scaled(prefs->getMainOutVolume(), kVolumeScale, prefs->defaultMainOutVolume()));
    // The own console may not exist yet, in which case its volume and panpot are skipped. Here
    // they are only stored; `closeSettingsPanel` is where they are pressed.
    if (QLPanelMember* own = getStudio().getPanelMember(getClientId())) {
        own->volume.value = scaled(prefs->getMonitorVolume(), kVolumeScale, prefs->defaultMonitorVolume());
        own->panpot.value = scaled(prefs->getMonitorPanpot(), kPanScale, prefs->defaultMonitorPanpot());
    }
    w.metronome_volume.value =
        scaled(prefs->getMetronomeVolume(), kVolumeScale, prefs->defaultMetronomeVolume());
    w.metronome_tempo.value = prefs->getMetronomeTempo();
    selectByValue(w.metronome_tones, prefs->getMetronomeTone());
    // Mirror of the file volume above: volume and tempo reach their handlers only while the
    // metronome is the source.
    if (w.player_source.value == 1) {
        w.metronome_volume.DoIt(w.metronome_volume.value);
        do_set_metronome_tempo(&w.metronome_tempo, w.metronome_tempo.value);
    } else {
        notify_to_ui(&w.metronome_volume);
        notify_to_ui(&w.metronome_tempo);
    }
    if (const std::shared_ptr<VELTRANO::ILogContext> log = logContext()) {
        log->activateLogger();
    }
    w.audio_interpolation.on_state = prefs->isEnabledAudioInterpolation();
    global_use_audintpol.store(prefs->isEnabledAudioInterpolation() ? 1 : 0);
    apply_audio_effect_preferences();
    // Has to run before `enable_alert`, which reads the alert switch and the alert volume from the
    // widgets set here.
    apply_alert_and_midi_preferences(*prefs);
    enable_alert();
    // `sq_params_from_sq_type` may leave its outputs unwritten, so they start at 0.
    int rate_class = 0;
    int codec_class = 0;
    int channels = 0;
    sq_params_from_sq_type(prefs->getSoundQualityType(), rate_class, codec_class, channels);
    select_quality_lists(prefs->getSoundQualityType(), rate_class, codec_class, channels);
}

// Sets only widgets and device lists. It does not send the alarm volume to the session; a caller
// that needs this calls `enable_alert` afterwards, as `applyPreferences` does.
void QLApp_::apply_alert_and_midi_preferences(const VELTRANO::Preferences& prefs) {
    QLMainWidgets& w = mainWidgets();
    w.alert_volume.value = scaled(prefs.getAlertVolume(), kVolumeScale, prefs.defaultAlertVolume());
    w.alert.on_state = prefs.isEnabledAlert();
    w.midi_control.on_state = prefs.isEnabledMidiControl();
    w.midi_device_cell = prefs.isEnabledMidiControl() ? QL_VIEW_STATE_SHOW : QL_VIEW_STATE_NOOP;
    // Stands in for the end points of a port that does not exist, so both device lists are
    // initialised in either case.
    static const std::vector<QLMIDIEndPoint> kNone;
    initialize_midi_list(&w.midi_input_devices, &w.midi_device_cell, &kInertCell,
                         m_midi_in != nullptr ? m_midi_in->EndPointList() : kNone,
                         prefs.getMidiInputDevice());
    initialize_midi_list(&w.midi_output_devices, &w.midi_device_cell, &kInertCell,
                         m_midi_out != nullptr ? m_midi_out->EndPointList() : kNone,
                         prefs.getMidiOutputDevice());
}

void QLApp_::select_quality_lists(int type, int rate_class, int codec_class, int channels) {
    QLMainWidgets& w = mainWidgets();
    select_type_list(&w.quality_types, type);
    select_rate_list(&w.sample_rates, rate_class);
    // Class 1 is looked up as class 4, other classes as they are: 1 becomes 4, while 2 stays 2.
    // The panel therefore reads back the class of the row found for 4, not class 1.
    select_codec_list(&w.codecs, codec_class == 1 ? 4 : codec_class);
    select_chan_list(&w.channel_counts, channels);
}

// Prepares the widgets before the settings panel is shown. Unlike `applyPreferences`, it selects
// the stored rate, codec and channels directly instead of deriving them from the quality type.
void QLApp_::initialize_config_view_state() {
    const std::shared_ptr<VELTRANO::Preferences> prefs = preferences();
    if (!prefs) {
        return;
    }
    apply_alert_and_midi_preferences(*prefs);
    mainWidgets().alert_cell = prefs->isEnabledAlert() ? QL_VIEW_STATE_SHOW : QL_VIEW_STATE_NOOP;
    select_quality_lists(prefs->getSoundQualityType(), prefs->getSoundQualitySamplerate(),
                         prefs->getSoundQualityCodec(), prefs->getSoundQualityChannels());
}

// Effect 0 is the main-out limiter and effect 1 the input limiter. The handlers in
// `subscribe_preference_notifications` use the same numbers, so both places must change together.
void QLApp_::apply_audio_effect_preferences() {
    const std::shared_ptr<VELTRANO::Preferences> prefs = preferences();
    if (!prefs) {
        return;
    }
    applyAudioEffectEnabled(0, prefs->isEnabledMainOutLimiter());
    applyAudioEffectEnabled(1, prefs->isEnabledInputLimiter());
}

void QLApp_::applyAudioEffectEnabled(int effect, bool enabled) {
    // Only the two known numbers may reach the cast to the session's effect target.
    if (effect != 0 && effect != 1) {
        return;
    }
    // The parameter runs opposite to the flag: an enabled limiter sends 0, a disabled one sends 1.
    const RTP_SES_EFFECT_PARAM param{static_cast<std::uint8_t>(enabled ? 0 : 1)};
    rtp_ses_SetEffectParam(sessionContext(), static_cast<RTP_SES_EFFECT_TARGET>(effect), &param);
}

namespace {

/** The way of an engine's preference handlers to the engine: it leads there only while the engine is
 *  subscribed, and closing it waits for a handler that runs. */
struct PreferenceGate {
    // Held by a handler for its whole run, not just while it reads `engine`; that is what makes
    // closing wait for it.
    std::mutex mutex;
    QLApp_* engine = nullptr;
};

// Guards only the map below. The handlers own their gate through a shared pointer and never look
// it up here, so a gate can outlive both its map entry and its engine.
std::mutex g_preference_gates_mutex;
std::map<const QLApp_*, std::shared_ptr<PreferenceGate>> g_preference_gates;

std::shared_ptr<PreferenceGate> openPreferenceGate(QLApp_* engine) {
    auto gate = std::make_shared<PreferenceGate>();
    // Set before the gate is shared with anyone, so its own mutex is not needed yet.
    gate->engine = engine;
    std::lock_guard<std::mutex> lock(g_preference_gates_mutex);
    g_preference_gates[engine] = gate;
    return gate;
}

void closePreferenceGate(const QLApp_* engine) {
    std::shared_ptr<PreferenceGate> gate;
    {
        std::lock_guard<std::mutex> lock(g_preference_gates_mutex);
        const auto found = g_preference_gates.find(engine);
        // An engine that never subscribed, or has already closed its gate, has no entry, so a
        // repeated close does nothing.
        if (found == g_preference_gates.end()) {
            return;
        }
        // The gate is taken out under the map's lock, which is released before the gate's own lock
        // is requested. Waiting for a running handler therefore does not hold up other engines,
        // and this function never holds both locks at once.
        gate = found->second;
        g_preference_gates.erase(found);
    }
    std::lock_guard<std::mutex> lock(gate->mutex);
    gate->engine = nullptr;
}

}  // namespace

void QLApp_::subscribe_preference_notifications() {
    const std::shared_ptr<VELTRANO::Broadcaster> bus = VELTRANO::BroadcastStation::shared().main();
    if (!bus) {
        return;
    }
    // The value is irrelevant; the pointer's identity marks this engine's subscriptions. The bus
    // receives it as a weak pointer, so the engine remains the owner.
    m_subscription_owner = std::make_shared<std::uint8_t>(0);
    const std::weak_ptr<const void> owner = m_subscription_owner;
    // The bus calls on the posting thread, which may still run a handler while the main thread finalises
    // and destroys the engine: the handlers reach it only through the gate, under its lock.
    const auto follow = [gate = openPreferenceGate(this)](int effect,
                                                          bool (VELTRANO::Preferences::*enabled)() const) {
        return [gate, effect, enabled](const VELTRANO::Notification& /*payload*/) {
            std::lock_guard<std::mutex> lock(gate->mutex);
            QLApp_* engine = gate->engine;
            if (engine == nullptr) {
                return;
            }
            const std::shared_ptr<VELTRANO::Preferences> prefs = engine->preferences();
            // A notification can arrive while the engine has no preferences or is not ready; it is
            // then dropped without touching the session.
            if (prefs && engine->isInstanceReady()) {
                engine->applyAudioEffectEnabled(effect, ((*prefs).*enabled)());
            }
        };
    };
    bus->subscribe(owner, VELTRANO::Notification::Key::mainOutLimiter,
                   follow(0, &VELTRANO::Preferences::isEnabledMainOutLimiter));
    bus->subscribe(owner, VELTRANO::Notification::Key::inputLimiter,
                   follow(1, &VELTRANO::Preferences::isEnabledInputLimiter));
}

// The order matters: the owner must still be alive when the bus is asked to remove its
// subscriptions, since a weak pointer made after the reset would be empty. The gate is closed even
// without a bus, and after that no handler reaches the engine. Do not call this from inside one of
// the handlers, because it already holds the gate's mutex.
void QLApp_::unsubscribe_preference_notifications() {
    if (const std::shared_ptr<VELTRANO::Broadcaster> bus = VELTRANO::BroadcastStation::shared().main()) {
        bus->unsubscribe(std::weak_ptr<const void>(m_subscription_owner));
    }
    m_subscription_owner.reset();
    closePreferenceGate(this);
}

// Opening an open panel does nothing. The widgets are prepared first, and only then is the panel
// state set and the interface told, so it finds the widgets filled.
void QLApp_::presentSettingsPanel() {
    const std::shared_ptr<VELTRANO::SettingsManagerDelegate> delegate = settingsDelegate();
    if (!delegate || isPresentedSettingsPanel()) {
        return;
    }
    m_player.forgetBackingTrack();
    initialize_audio_test_mode();
    initialize_config_view_state();
    // This picture of the members at opening time is kept by the panel;
    // `need_re_join_on_finish_config` later hands it the picture at closing time.
    QLAppMemberSlots members;
    dump_member_login_status(members);
    m_settings_panel.opened(members);
    delegate->setPanelState(true);
    notify_to_ui(-1, 0, "");
}

// Each port is closed before it is opened with the device now selected. The two are independent:
// if the input fails, its message is shown and the output is still tried.
void QLApp_::reopen_midi_ports() {
    QLMainWidgets& w = mainWidgets();
    if (m_midi_in != nullptr) {
        m_midi_in->Close();
        if (!open_midi_port(m_midi_in, &w.midi_input_devices)) {
            display_message(kMessageMidiInput);
        }
    }
    if (m_midi_out != nullptr) {
        m_midi_out->Close();
        if (!open_midi_port(m_midi_out, &w.midi_output_devices)) {
            display_message(kMessageMidiOutput);
        }
    }
}

// Puts the player back after the settings panel, which closed the audio file. The metronome is
// initialised again; otherwise the volume is pressed and the named file reopened.
void QLApp_::restore_player() {
    QLMainWidgets& w = mainWidgets();
    if (w.player_source.value == 1) {
        initialize_metronome();
        return;
    }
    w.audio_file_volume.DoIt(w.audio_file_volume.value);
    // An empty text means no file was chosen. The repeat flag is sent in that case too.
    if (!w.audio_file.text.empty()) {
        rtp_ses_OpenAudioFile(sessionContext(), w.audio_file.text.c_str(), 0);
    }
    rtp_ses_RepeatAudioFile(sessionContext(), w.audio_file_repeat.on_state ? 1 : 0);
}

// Takes the changes over in a fixed order: ports, driver stop, rejoin decision, save, driver
// start, leave if needed, faders and player, and finally the rejoin. It returns early if the panel
// is not open or if its delegate or the preferences are missing.
void QLApp_::closeSettingsPanel() {
    const std::shared_ptr<VELTRANO::SettingsManagerDelegate> delegate = settingsDelegate();
    if (!delegate || !isPresentedSettingsPanel() || !preferences()) {
        return;
    }
    QLMainWidgets& w = mainWidgets();
    reopen_midi_ports();
    rtp_ses_StopAudioFile(sessionContext());
    rtp_ses_CloseAudioFile(sessionContext());
    m_audio_driver->Stop();
    m_audio_driver->SetViewState(QL_VIEW_STATE_SHOW);
    // Decided before `save()`, because afterwards the panel and the stored settings could no
    // longer be told apart.
    const bool rejoin = need_re_join_on_finish_config();
    delegate->save();
    update_vst_mode_view_state();
    send_log_device_setting();

    if (QLAppSettingsPanel::startsDriverOnClose(sessionState(), m_driver_auto_start)) {
        start_audio_driver();
    }
    // The checked button is fetched before leaving the room, since it is needed afterwards to
    // enter the same room again. With a session state of 0 there is nothing to return to.
    QLWgtButton* const joined = sessionState() > 0 ? checked_join_button() : nullptr;
    QLWgtButton* rejoin_button = nullptr;
    if (QLAppSettingsPanel::rejoinsOnClose(sessionState(), rejoin, joined != nullptr)) {
        do_leave_with_log(kLeaveForSetting);
        rejoin_button = joined;
    }
    delegate->setPanelState(false);

    // With the reception showing, the engine goes back to its test mode. Otherwise the faders are
    // pressed with their present values so that their handlers apply them again.
    if (isPresentedReception()) {
        initialize_audio_test_mode();
    } else {
        w.mic_volume.DoIt(w.mic_volume.value);
        w.audio_file_volume.DoIt(w.audio_file_volume.value);
        if (QLPanelMember* own = getStudio().getPanelMember(getClientId())) {
            own->volume.DoIt(own->volume.value);
            own->panpot.DoIt(own->panpot.value);
        }
    }
    enable_alert();
    restore_player();

    // Comes last, so the room is entered with driver, volumes, alert and player already restored.
    // The own room is turned online before the button is pressed; a missing studio delegate skips
    // only that step.
    if (rejoin_button != nullptr) {
        const std::shared_ptr<VELTRANO::QLAppDependency> core = dependency();
        if (const std::shared_ptr<VELTRANO::StudioDelegate> studio =
                core ? core->studioDelegate() : nullptr) {
            studio->turnOwnRoomOnlineForRejoin();
        }
        rejoin_button->DoIt();
    }
}

// Gathers what the panel shows now and lets the settings panel compare it with the preferences,
// the audio settings, the member limit and the members. Without either kind of stored settings the
// answer is no. A list without a valid selection passes an empty value rather than a default.
bool QLApp_::need_re_join_on_finish_config() {
    const std::shared_ptr<VELTRANO::Preferences> prefs = preferences();
    const std::shared_ptr<VELTRANO::AudioSettings> audio = audioSettings();
    if (!prefs || !audio) {
        return false;
    }
    const QLMainWidgets& w = mainWidgets();
    QLAppSettingsRules::PanelSelection panel;
    panel.quality_type = selectedRowValue(w.quality_types, QLSoundQuality::typeRows(),
                                          [](const QLSoundQualityRow& row) { return row.value; });
    panel.quality_rate = selectedRowValue(w.sample_rates, QLSoundQuality::rateRows(),
                                          [](const QLSoundQualityRow& row) { return row.value; });
    panel.quality_codec = selectedRowValue(w.codecs, QLSoundQuality::codecRows(),
                                           [](const QLSoundQualityCodecRow& row) { return row.codec_class; });
    panel.quality_channels = selectedRowValue(w.channel_counts, QLSoundQuality::channelRows(),
                                              [](const QLSoundQualityRow& row) { return row.value; });
    panel.audio_interpolation = w.audio_interpolation.on_state;
    // The driver's targets 1 to 6 are, in order, driver, device, input, output, rate and buffer.
    // `selectedText` accepts a null target, so a driver without one of these lists passes an empty
    // value.
    panel.driver_name = selectedText(m_audio_driver->Target(1));
    panel.device_name = selectedText(m_audio_driver->Target(2));
    panel.input_device = selectedText(m_audio_driver->Target(3));
    panel.output_device = selectedText(m_audio_driver->Target(4));
    panel.rate_entry = selectedText(m_audio_driver->Target(5));
    panel.buffer_entry = selectedText(m_audio_driver->Target(6));
    QLAppMemberSlots now;
    dump_member_login_status(now);
    return m_settings_panel.needRejoin(panel, m_member_limit, now, prefs.get(), audio.get());
}

// First half of a reset: the capture level goes to 0 before the player and driver stop. The two
// test switches are set off directly, without running their handlers.
void QLApp_::preResetSettings() {
    send_level(RTP_SES_DEV_VOL_CAPTURE, 0);
    rtp_ses_StopAudioFile(sessionContext());
    m_audio_driver->Stop();
    m_audio_driver->SetViewState(QL_VIEW_STATE_SHOW);
    mainWidgets().rec_test.on_state = false;
    mainWidgets().play_test.on_state = false;
}

// Second half of a reset. The driver loads its defaults first; the config is then read back from
// it and written to the audio settings, so they hold what the driver now prefers. The driver is
// not started here.
void QLApp_::resetSettings() {
    applyPreferences();
    m_audio_driver->LoadDefaults();
    QLAudioDriverConfig config;
    m_audio_driver->GetPreference(config);
    applyAudioDriveConfig(config);
    notify_to_ui(38, 0, "");
    notify_to_ui(-1, 0, "");
    update_vst_mode_view_state();
}

// False covers two cases: the driver did not start, or the session refused the input mode. Only
// the second shows a message here.
bool QLApp_::start_audio_driver() {
    if (!m_audio_driver->Start()) {
        return false;
    }
    // The stored audio settings form the base, and `GetPreference` then writes the driver's values
    // over them.
    QLAudioDriverConfig config = currentAudioDriverConfig();
    m_audio_driver->GetPreference(config);
    // The monitor type becomes two flags: type 0 gives 0 and 0, type 1 gives 1 and 1, and any
    // other type, such as 2, gives 1 and 0.
    const RTP_SES_INPUTMODEINFO mode{static_cast<std::uint8_t>(config.monitor_type != 0 ? 1 : 0),
                                     static_cast<std::uint8_t>(config.monitor_type == 1 ? 1 : 0), 0};
    if (rtp_ses_SetInputMode(sessionContext(), &mode) != RTP_SES_OK) {
        display_message(kMessageInputMode);
        return false;
    }
    VELTRANO::addILog(
        "Start audio driver",
        QLAppSettingsRules::startDriverLogFields(config, selectedText(m_audio_driver->Target(3)),
                                                 selectedText(m_audio_driver->Target(4))),
        VELTRANO::IVTInternalLog::OTHER, VELTRANO::IVTInternalLog::INFO);
    return true;
}

// Refused while suspended. `OnResume` calls `start_audio_driver` directly, because it restarts the
// driver before it clears that flag.
void QLApp_::StartAudioDriver() {
    if (isInitialized() && !m_suspended) {
        start_audio_driver();
    }
}

// Ends whatever uses the driver before stopping it. With the settings panel open those are the two
// tests; otherwise it is the metronome or the backing track.
void QLApp_::StopAudioDriver() {
    if (!isInitialized() || m_suspended) {
        return;
    }
    QLMainWidgets& w = mainWidgets();
    if (isPresentedSettingsPanel()) {
        w.rec_test.DoIt(0);
        w.play_test.DoIt(0);
    } else if (m_player.isMetronomeRunning()) {
        // The call switches between running and stopped, so it is made only when the metronome is
        // known to run; otherwise it would start it. The same goes for the backing track below.
        do_start_stop_metronome_without_log(&w.metronome);
    } else if (m_player.isBackingTrackPlaying()) {
        do_play_audio_file_without_log(&w.audio_file_play);
    }
    // A recording needs the running driver to finish its file.
    if (w.file_recording.on_state) {
        w.file_recording.DoIt();
    }
    m_audio_driver->Stop();
}

// The pointer from `get()` stays valid during the call because the temporary shared pointer lives
// until the end of the full expression. Without audio settings the rule receives null.
QLAudioDriverConfig QLApp_::currentAudioDriverConfig() {
    return QLAppSettingsRules::configFromAudioSettings(audioSettings().get());
}

void QLApp_::applyAudioDriveConfig(const QLAudioDriverConfig& config) {
    QLAppSettingsRules::storeConfig(audioSettings().get(), config);
}
