/*
 * Runs the application engine's lifecycle and routes widget addresses, change announcements and
 * messages. Initialize takes the drivers and services, sets up one session-engine instance and
 * opens the engine for queued events; Finalize undoes this, closing the event path first. Target
 * turns a panel and widget id into a widget, and notify_to_ui uses it to tell the observers and
 * the widget bridge about a change. The environment checker and the metronome's click function are
 * shared by the whole process, so two file-level pointers record which engine holds them, and only
 * that engine gives them back.
 */
#include "QLAppEngine.h"

#include "QLAppEntry.h"
#include "QLAppLiveEngines.h"
#include "QLAppMessages.h"
#include "QLAppNullObjects.h"
#include "QLIndicatorRules.h"

#include <AudioSettings.h>
#include <IQLAppAudioDriver.h>
#include <QLAppDependency.h>
#include <IQLEnvCheckerModel.h>
#include <IWidgetBridge.h>
#include <IQLMIDIPort.h>
#include <QLPanelMember.h>
#include <QLWgtUndef.h>
#include <QlAudFileCodecs.h>
#include <SettingsManagerDataSource.h>
#include <StudioDataSource.h>
#include <UriDataSource.h>
#include <WidgetManager.h>

namespace {

constexpr int kMainPanel = 0;
constexpr int kDriverPanel = 1;
constexpr int kFirstConsolePanel = 2;
constexpr int kLastConsolePanel = 13;
constexpr int kEnvCheckerPanel = 14;
constexpr int kFirstServicePanel = 15;
constexpr int kLastServicePanel = 28;
// These two are message ids for the message line, not panels, although their values also lie in
// the service panel range.
constexpr int kMidiInputFailed = 27;
constexpr int kMidiOutputFailed = 28;

// The process-wide checker is set up by the first engine that initialises and ended by that engine.
const QLApp_* g_checker_holder = nullptr;
// The metronome's click function is process-wide too: the engine that registered it last.
const QLApp_* g_click_owner = nullptr;

void notifyFromEnvChecker(void* context, std::int32_t widget_id, std::int32_t panel_id) {
    QLAppNotifyToUIFromEnvChecker(static_cast<QLApp*>(context), widget_id, panel_id);
}

void processForEnvChecker(void* context, qlenv::IQLEnvCheckerModel* model) {
    QLAppProcessEvtCheckerEvent(static_cast<QLApp*>(context), model);
}

}  // namespace

QLApp_::QLApp_(QLAppEngineSeam seam)
    : m_audio_driver(&QLAppDrvUndef::instance()),
      m_event_hook(&QLAppDefaultEventHook::instance()),
      m_seam(std::move(seam)) {
    m_main_widgets.setApp(this);
    construct_consoles();
    initialize_metronome_tone_list();
}

// Does nothing more when the engine was never initialised or has been finalised already, since
// Finalize returns early in both cases.
QLApp_::~QLApp_() {
    Finalize(true);
}

// A second call on a running engine returns true and ignores the new parameters. Missing drivers
// or ports, or a member limit outside 2 to 10, are refused before any member is changed.
bool QLApp_::Initialize(const QLAppInitParam& param) {
    RTP_SES_NOTIFYFUNCS callbacks{};
    fill_rtp_ses_notify_funcs(callbacks);
    if (m_initialized) {
        return true;
    }
    if (param.audio_driver == nullptr || param.member_limit < 2 || param.member_limit > 10 ||
        param.midi_in == nullptr || param.midi_out == nullptr) {
        return false;
    }

    m_audio_driver = param.audio_driver;
    m_member_limit = param.member_limit;
    m_driver_auto_start = param.driver_auto_start;
    m_midi_in = param.midi_in;
    m_midi_out = param.midi_out;
    m_player.setPlayTestPaths(param.play_test_path_44k, param.play_test_path_48k);
    m_ellipsis = param.ellipsis;
    m_webapi = param.webapi != nullptr ? param.webapi : &qlwebapi::QLWebApiDummy::instance();
    m_webapi->setNotifyFunc(this, QLAppProcessWebApiNotification);
    m_event_hook = param.event_hook != nullptr ? param.event_hook : &QLAppDefaultEventHook::instance();

    m_codecs.clear();
    if (param.extra_codec != nullptr) {
        m_codecs.push_back(*param.extra_codec);
    }
    m_codecs.push_back(audfile_metronome_codec);
    m_codecs.push_back(audfile_any_codec);
    // acquireModule reports here whether this call started the session engine, which decides below
    // if the codec table may be replaced.
    bool module_started = false;
    if (!QLAppLiveEngines::acquireModule(&module_started)) {
        return false;
    }
    // The players of every engine read the one registered table: it is replaced only by the engine that
    // starts the session engine, while no other engine runs.
    if (module_started) {
        (void)audfile_register_engine_codecs(param.extra_codec);
    }
    (void)audfile_metronome_setclickfunc(QLAppOnMetronomeClick, this);
    g_click_owner = this;

    const RTP_SES_SETUP_PRM setup{&callbacks, this};
    // The module acquired above has to be released here, because m_initialized is still false and
    // Finalize would return without doing it.
    if (rtp_ses_SetupInstance(&m_ses_ctx, setup) != RTP_SES_OK) {
        QLAppLiveEngines::releaseModule();
        return false;
    }
    m_instance_ready = true;

    const std::string* alarms[] = {&param.alarm_error_44k, &param.alarm_error_48k, &param.alarm_join_44k,
                                   &param.alarm_join_48k,  &param.alarm_loss_44k,  &param.alarm_loss_48k};
    // Sounds 0 error, 1 join, 2 loss, each at 44.1 kHz and then at 48 kHz.
    for (int image = 0; image < 6; ++image) {
        const std::string& sound = *alarms[image];
        // Image 3 gives 3 / 2 = 1, the join sound, and is odd, so 48000 Hz; image 4 gives 2, the
        // loss sound, at 44100 Hz. The order of the alarms array must match this arithmetic.
        const std::uint32_t slot = QLIndicatorRules::alarmSlot(image / 2, image % 2 == 1 ? 48000 : 44100);
        (void)rtp_ses_SetAlarmSound(&m_ses_ctx, slot, sound.data(), static_cast<std::uint32_t>(sound.size()));
    }

    if (const QLPanelMember* own = m_studio.getPanelMember(getClientId())) {
        m_levels.sendConsole(true, 127, 127, own->member_id);
    }

    m_audio_driver->SetContext(this, &m_ses_ctx);
    subscribe_preference_notifications();
    static_cast<QLApp*>(this)->applyPreferences();
    initialize_view_state();
    initialize_audio_format_list(&m_main_widgets.quality_types, &m_main_widgets.sample_rates,
                                 &m_main_widgets.codecs, &m_main_widgets.channel_counts);

    // A MIDI port that fails to open does not fail Initialize. Only the message id is stored,
    // without an announcement, and when both ports fail the output's 28 replaces the input's 27.
    if (!open_midi_port(m_midi_in, &m_main_widgets.midi_input_devices)) {
        m_main_widgets.message.value = kMidiInputFailed;
    }
    if (!open_midi_port(m_midi_out, &m_main_widgets.midi_output_devices)) {
        m_main_widgets.message.value = kMidiOutputFailed;
    }

    initialize_env_checker();

    m_initialized = true;
    // From here on the engine's callbacks reach the main queue.
    (void)QLAppLiveEngines::open(this);
    return true;
}

void QLApp_::initialize_env_checker() {
    qlenv::IQLEnvCheckerModel::CONFIG_PRM config;
    config.panel_id = kEnvCheckerPanel;
    config.audio_driver = m_audio_driver;
    // The address source comes from the core given to SetCoreContext. Without a living core these
    // fields keep the defaults of CONFIG_PRM.
    if (const auto uris = uriDataSource()) {
        config.portcheck_server1 = uris->getPcs1Address();
        config.portcheck_server2 = uris->getPcs2Address();
        config.rs4_uri = uris->getRs4Uri();
        config.rs6_uri = uris->getRs6Uri();
        config.linests_uri = uris->getLineStatusUri();
    }
    // Points into this engine's own widget, so the checker must not use it after the engine is
    // gone; Finalize ends the checker for the engine that holds it.
    config.account_system = &m_main_widgets.account_system.text;
    config.log_context = logContext();
    config.driver_panel_widget_id = -1;
    config.driver_panel_id = kDriverPanel;

    m_env_checker = qlenv::getQLEnvCheckerModelInstance();
    if (m_env_checker == nullptr || (g_checker_holder != nullptr && g_checker_holder != this)) {
        // A second engine shows the checker that the first one set up; it does not set it up again.
        return;
    }
    g_checker_holder = this;
    m_env_checker->Initialize(config);
    // The callbacks cast their void pointer back to QLApp*, so the pointer has to be converted to
    // QLApp* before it loses its type. Passing this directly would store a QLApp_* and break that
    // pairing.
    QLApp* engine = this;
    m_env_checker->SetNotifyFunc(engine, notifyFromEnvChecker);
    m_env_checker->SetRequestProcessToUIFunc(engine, processForEnvChecker);
}

// The order matters: a room still open is left while the session instance exists, and the driver,
// which was given the address of m_ses_ctx, is stopped before that instance is cleaned.
// m_initialized is cleared last, so the steps before it still see an initialised engine.
void QLApp_::Finalize(bool detach_observers) {
    if (!m_initialized) {
        return;
    }
    // Events already queued for this engine are dropped from now on.
    QLAppLiveEngines::close(this);
    unsubscribe_preference_notifications();
    if (m_main_widgets.leave.ViewState() == QL_VIEW_STATE_SHOW) {
        do_leave_with_log("auto leave");
    }
    if (m_env_checker != nullptr && g_checker_holder == this) {
        m_env_checker->Finalize();
        g_checker_holder = nullptr;
    }
    m_audio_driver->Stop();
    m_audio_driver->Finalize();
    // If engine A and then engine B registered a click function, finalising A leaves B's in place.
    if (g_click_owner == this) {
        (void)audfile_metronome_setclickfunc(nullptr, nullptr);
        g_click_owner = nullptr;
    }

    m_instance_ready = false;
    (void)rtp_ses_CleanInstance(&m_ses_ctx);
    QLAppLiveEngines::releaseModule();
    // With false the observers stay registered and are called again after a later Initialize.
    if (detach_observers) {
        std::lock_guard<std::mutex> lock(m_observer_mutex);
        m_observers.clear();
    }
    m_initialized = false;
}

void QLApp_::Prepare(bool mute) {
    m_audio_driver->Initialize();
    m_audio_driver->Detect();
    m_audio_driver->LoadDefaults();
    if (mute) {
        m_main_widgets.mute.DoIt(1);
    }
}

// A driver that fails to start does not hold up the user profile, which is applied in either case.
void QLApp_::Wakeup(bool start_driver) {
    if (start_driver) {
        (void)start_audio_driver();
    }
    (void)apply_user_profile();
}

// The dependency, log context and room delegate are kept weakly, so the caller must keep them
// alive; once they expire, the getters return empty. The room data source is only passed on to the
// session engine. The result tells whether the session engine accepted the room parameters.
bool QLApp_::SetCoreContext(const std::shared_ptr<VELTRANO::QLAppDependency>& dependency,
                            const std::shared_ptr<VELTRANO::ILogContext>& log_context,
                            const std::shared_ptr<VELTRANO::VTRoomDataSource>& room_data_source,
                            const std::shared_ptr<VELTRANO::VTRoomDelegate>& room_delegate) {
    {
        std::lock_guard<std::mutex> lock(m_dependency_mutex);
        m_dependency = dependency;
    }
    m_log_context = log_context;
    m_room_delegate = room_delegate;

    RTP_SES_VTROOM_SETUP_PRM room;
    if (dependency) {
        room.account_data_source = dependency->accountDataSource();
    }
    room.room_data_source = room_data_source;
    room.room_delegate = room_delegate;
    apply_audio_effect_preferences();
    return rtp_ses_SetVTRoomParams(&m_ses_ctx, room) == RTP_SES_OK;
}

void QLApp_::setRestoringSettings(bool restoring) {
    m_restoring_settings.exchange(restoring ? 1 : 0);
}

VELTRANO::Studio& QLApp_::getStudio() {
    return m_studio;
}

// Returns an owning pointer, so the core stays alive for as long as the caller holds it, even if
// its owner drops it meanwhile. The lock covers only the copy, not the use.
std::shared_ptr<VELTRANO::QLAppDependency> QLApp_::dependency() const {
    std::lock_guard<std::mutex> lock(m_dependency_mutex);
    return m_dependency.lock();
}

std::optional<VELTRANO::RoomProperty> QLApp_::getStudioRoomProperty() {
    if (const auto core = dependency()) {
        if (const auto studio = core->studioDataSource()) {
            return studio->getProperty();
        }
    }
    return std::nullopt;
}

std::string QLApp_::getClientId() const {
    if (const auto core = dependency()) {
        if (const auto account = core->accountDataSource()) {
            return account->getClientId();
        }
    }
    return std::string();
}

std::shared_ptr<VELTRANO::UriDataSource> QLApp_::uriDataSource() const {
    const auto core = dependency();
    return core ? core->uriDataSource() : nullptr;
}

bool QLApp_::send_activity_info(int /*action_type*/, const std::string& /*text*/) const {
    return true;
}

// Panel 5 gives member console 5 - 2 = 3, panel 14 the environment checker and panel 15 a manager
// of the widget bridge. A panel outside the ranges, a missing bridge or a part that returns null
// all end in the undefined widget, so callers need no null check.
QLWidgetBinder* QLApp_::Target(int widget_id, int panel_id, const std::string& entity_id) {
    QLWidgetBinder* widget = nullptr;
    std::optional<QLWidgetBinder*> answered;
    if (m_seam.target) {
        answered = m_seam.target(widget_id, panel_id, entity_id);
    }
    // An answer from the seam wins even when it holds a null pointer, which then becomes the
    // undefined widget. Only an empty optional lets the panel lookup run.
    if (answered.has_value()) {
        widget = *answered;
    } else if (panel_id == kEnvCheckerPanel) {
        if (m_env_checker != nullptr) {
            widget = m_env_checker->Target(widget_id, kEnvCheckerPanel);
        }
    } else if (panel_id == kDriverPanel) {
        widget = m_audio_driver->Target(widget_id);
    } else if (panel_id == kMainPanel) {
        widget = m_main_widgets.Target(widget_id);
    } else if (panel_id >= kFirstConsolePanel && panel_id <= kLastConsolePanel) {
        if (QLPanelMember* console = m_studio.getPanelMember(panel_id - kFirstConsolePanel)) {
            widget = console->Target(widget_id);
        }
    } else if (panel_id >= kFirstServicePanel && panel_id <= kLastServicePanel) {
        if (m_widget_bridge != nullptr) {
            if (const auto manager = m_widget_bridge->widgetManager(panel_id)) {
                widget = manager->target(widget_id);
            }
        }
    }
    return widget != nullptr ? widget : QLAppWidgetUndefined();
}

void QLApp_::Attach(const std::shared_ptr<void>& owner, QLAppObserverFunc callback) {
    if (!owner || callback == nullptr) {
        return;
    }
    std::lock_guard<std::mutex> lock(m_observer_mutex);
    // Keys compare by ownership, so an expired owner's entry keeps its place and is not mistaken
    // for a new object at the same address. It stays, and is counted by observerCount, until the
    // map is cleared.
    m_observers[owner] = callback;
}

void QLApp_::Detach(const std::shared_ptr<void>& owner) {
    std::lock_guard<std::mutex> lock(m_observer_mutex);
    m_observers.erase(owner);
}

std::size_t QLApp_::observerCount() const {
    std::lock_guard<std::mutex> lock(m_observer_mutex);
    return m_observers.size();
}

void QLApp_::notify_to_ui(int widget_id, int panel_id, const std::string& entity_id) {
    QLWidgetBinder* widget = Target(widget_id, panel_id, entity_id);
    if (widget == nullptr) {
        return;
    }
    // Observers read the entity id from the widget while they run.
    const bool entity_changed = widget->EntityId() != entity_id;
    if (entity_changed) {
        widget->SetEntityId(entity_id);
    }
    // Calling from a copy, outside the lock, lets an observer attach or detach without a deadlock
    // or a broken iteration. An observer detached during the round is therefore still called in it
    // if its owner lives.
    ObserverMap copy;
    {
        std::lock_guard<std::mutex> lock(m_observer_mutex);
        copy = m_observers;
    }
    for (const auto& [weak_owner, callback] : copy) {
        // The owning pointer is held through the callback, so the owner cannot be destroyed while
        // its observer runs.
        const std::shared_ptr<void> owner = weak_owner.lock();
        if (owner) {
            callback(owner.get(), widget_id, panel_id);
        }
    }
    if (m_widget_bridge != nullptr) {
        m_widget_bridge->bridgeWidgetNotification(widget_id, panel_id, entity_id);
    }
    if (entity_changed) {
        widget->SetEntityId(std::string());
    }
}

void QLApp_::SetWidgetBridge(VELTRANO::IWidgetBridge* bridge) {
    // Not owned: whoever sets the bridge must pass null before destroying it. Null also makes the
    // service panels resolve to the undefined widget.
    m_widget_bridge = bridge;
}

void QLApp_::notify_to_ui(const QLWidget* widget) {
    if (widget != nullptr) {
        notify_to_ui(widget->widget_id, widget->panel_id, widget->entity_id);
    }
}

// Id 0 clears the line and the detail text, and announces only the detail. Ids above kLastNumbered
// are shown but return before the alarm and usage event checks.
void QLApp_::update_message(int message_id) {
    if (message_id != 0) {
        m_main_widgets.message.value = message_id;
        m_main_widgets.message_cell = QL_VIEW_STATE_SHOW;
        if (message_id > QLAppMessages::kLastNumbered) {
            return;
        }
    } else {
        m_main_widgets.message_detail.text.clear();
        notify_to_ui(&m_main_widgets.message_detail);
        m_main_widgets.message.value = 0;
        m_main_widgets.message_cell = QL_VIEW_STATE_HIDE;
    }
    if (QLAppMessages::soundsAlarm(message_id)) {
        alert(0);
    }
    if (QLAppMessages::sendsErrorEvent(message_id)) {
        send_log_error_message(message_id);
    }
}

void QLApp_::display_message(int message_id) {
    update_message(message_id);
    if (m_seam.on_display_message) {
        m_seam.on_display_message(message_id);
    }
    notify_to_ui(&m_main_widgets.message);
}

int QLApp_::messageId() const {
    return m_main_widgets.message.value;
}

// Playback is stopped and reset and the capture level set to 0 before the driver panel is
// announced as a whole with widget id -1. Both test buttons are then switched off, so neither
// shows a test as running on the previous driver.
void QLApp_::change_driver() {
    if (m_seam.on_change_driver) {
        m_seam.on_change_driver();
    }
    (void)rtp_ses_StopAudioFile(&m_ses_ctx);
    (void)rtp_ses_ResetAudioFile(&m_ses_ctx);
    send_level(RTP_SES_DEV_VOL_CAPTURE, 0);
    notify_to_ui(-1, kDriverPanel, std::string());
    for (QLWgtButton* test : {&m_main_widgets.rec_test, &m_main_widgets.play_test}) {
        test->on_state = false;
        notify_to_ui(test);
    }
    update_vst_mode_view_state();
}

// True also means there was nothing to do now, so it does not prove that the driver runs. After a
// restart the answer comes from IsRunning, not from the result of the start call.
bool QLApp_::change_buffer_size() {
    // Inside the settings panel the driver is held for the test mode; closing the panel restarts it.
    if (!m_initialized || m_suspended || isPresentedSettingsPanel()) {
        return true;
    }
    m_audio_driver->Stop();
    (void)start_audio_driver();
    return m_audio_driver->IsRunning();
}

void QLApp_::change_monitor_type(int monitor_type) {
    if (m_seam.on_change_monitor_type) {
        m_seam.on_change_monitor_type(monitor_type);
    }
    if (!m_initialized || m_suspended || isPresentedSettingsPanel()) {
        return;
    }
    m_audio_driver->Stop();
    (void)m_audio_driver->Start();
    bool stereo_input = false;
    if (const auto settings = settingsDataSource()) {
        if (const auto audio = settings->getAudioSettings()) {
            stereo_input = audio->isEnabledInputAsStereo();
        }
    }
    // Monitor type 0 sends 0, 0; type 1 sends 1, 1; type 2 sends 1, 0. The third value is
    // inverted: 0 for stereo input and 1 otherwise, which includes settings that cannot be read.
    const RTP_SES_INPUTMODEINFO mode{static_cast<std::uint8_t>(monitor_type != 0 ? 1 : 0),
                                     static_cast<std::uint8_t>(monitor_type == 1 ? 1 : 0),
                                     static_cast<std::uint8_t>(stereo_input ? 0 : 1)};
    (void)rtp_ses_SetInputMode(&m_ses_ctx, &mode);
}
