#pragma once

#include "QLAppEngineSeam.h"
#include "QLAppLevels.h"
#include "QLAppPlayer.h"
#include "QLAppRecorder.h"
#include "QLAppSettingsPanel.h"
#include "QLMainWidgets.h"
#include "QLRoomStaySendState.h"

#include <QLApp.h>
#include <QLAudioDriverConfig.h>
#include <QLWidget.h>
#include <Studio.h>
#include <RoomProperty.h>
#include <audfile.h>
#include <rtp_ses.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <variant>
#include <vector>

class QLPanelMember;
class QLWgtButton;
class QLWgtEdit;
class QLWgtIcon;
class QLWgtIndicator;
class QLWgtList;
class QLWgtModal;
class QLWgtPopup;
class QLWgtText;
class QLWgtVolume;
struct QLMIDIEndPoint;

namespace qlenv {
class IQLEnvCheckerModel;
}
namespace qlwebapi {
struct NotifyEvent;
}
namespace VELTRANO {
class Preferences;
class SettingsManagerDataSource;
class UriDataSource;
class AudioSettings;
class ProfileDataSource;
class SettingsManagerDelegate;
}  // namespace VELTRANO
namespace evtlog {
struct EVENT_LOG;
}
enum class QLAppRecordingRoom : int;

class QLApp_;

/** One session-engine (or driver, checker, web-service) callback packed for the main queue. */
struct QL_SES_EVENT {
    using Handler = void (QLApp_::*)(const QL_SES_EVENT& event);
    using Id = std::variant<rtp_ses::MemberID, std::uint64_t, std::int32_t>;
    using Payload =
        std::variant<RTP_SES_ADD_MEMBER_INFO, std::optional<RTP_SES_JOINRESULT>, std::string, std::monostate>;

    Handler handler = nullptr;
    QLApp_* engine = nullptr;
    Id id;
    std::int32_t code = 0;
    Payload payload = std::monostate{};
    std::string text;
};

/**
 * The engine object behind `QLApp`: it owns the main panel, the studio with the twelve member consoles
 * and one session-engine instance, and runs a room session through them.
 *
 * Main thread only, except the callbacks the session engine calls on its own thread (they only pack and
 * post) and the observer list, which is guarded by its own mutex.
 */
class QLApp_ final : public QLApp {
public:
    /** An engine with `seam` beside it (tests and stand-ins); a default seam changes nothing. */
    explicit QLApp_(QLAppEngineSeam seam = {});
    ~QLApp_() override;
    QLApp_(const QLApp_&) = delete;
    QLApp_& operator=(const QLApp_&) = delete;
    QLApp_(QLApp_&&) = delete;
    QLApp_& operator=(QLApp_&&) = delete;

    /** Number of observer entries, live or expired. */
    std::size_t observerCount() const;

    // The interface, lifecycle, observers, message line and session-engine callbacks.
    QLWidgetBinder* Target(int widget_id, int panel_id, const std::string& entity_id) override;
    bool Initialize(const QLAppInitParam& param) override;
    void Finalize(bool detach_observers) override;
    void Attach(const std::shared_ptr<void>& owner, QLAppObserverFunc callback) override;
    void Detach(const std::shared_ptr<void>& owner) override;
    void Prepare(bool mute) override;
    void Wakeup(bool start_driver) override;
    bool SetCoreContext(const std::shared_ptr<VELTRANO::QLAppDependency>& dependency,
                        const std::shared_ptr<VELTRANO::ILogContext>& log_context,
                        const std::shared_ptr<VELTRANO::VTRoomDataSource>& room_data_source,
                        const std::shared_ptr<VELTRANO::VTRoomDelegate>& room_delegate) override;
    void setRestoringSettings(bool restoring) override;
    VELTRANO::Studio& getStudio() override;
    std::optional<VELTRANO::RoomProperty> getStudioRoomProperty() override;

    /**
     * Announces one widget change: the widget is given `entity_id` for the time of the announcement, every
     * attached observer whose owner lives is called (in owner order, outside the observer lock), then the
     * widget bridge is told (`VELTRANO::IWidgetBridge::bridgeWidgetNotification`), if one was given. An
     * entity id set here is cleared again. Also announces addresses that resolve to the undefined widget.
     */
    void notify_to_ui(int widget_id, int panel_id, const std::string& entity_id) override;
    void SetWidgetBridge(VELTRANO::IWidgetBridge* bridge) override;
    /** `notify_to_ui` with the widget's own address and entity id; a null widget is ignored. */
    void notify_to_ui(const QLWidget* widget);

    /** `update_message`, then the announcement of main widget 38. */
    void display_message(int message_id) override;
    bool isApplicationEngine() const override { return true; }

    /** The id the message line shows (0: none). */
    int messageId() const;

    /** The audio driver selection changed: the engine continues the switch. */
    void change_driver();
    /** The audio driver changed its monitor type (0, 1 or 2). */
    void change_monitor_type(int monitor_type);
    /**
     * The chosen buffer size of a driver that runs changed: while initialised, not suspended and
     * outside the settings panel, the driver stops and starts again at it. False when it then does not
     * run.
     */
    bool change_buffer_size();

    /** The own client id from the account, or "". */
    std::string getClientId() const;
    /** The core's address source, or empty. */
    std::shared_ptr<VELTRANO::UriDataSource> uriDataSource() const;
    bool send_activity_info(int action_type, const std::string& text) const;

    /** The core's services while the dependency lives; empty otherwise. */
    std::shared_ptr<VELTRANO::QLAppDependency> dependency() const;
    std::shared_ptr<VELTRANO::ILogContext> logContext() const { return m_log_context.lock(); }
    std::shared_ptr<VELTRANO::VTRoomDelegate> roomDelegate() const { return m_room_delegate.lock(); }

    QLMainWidgets& mainWidgets() { return m_main_widgets; }
    QLRoomStaySendState& roomStayState() { return m_room_stay; }
    RTP_SES_CTX* sessionContext() { return &m_ses_ctx; }
    IQLAppAudioDriver* audioDriver() const { return m_audio_driver; }
    qlwebapi::IQLWebApi* webApi() const { return m_webapi; }
    IQLAppEventHook* eventHook() const { return m_event_hook; }
    bool isInitialized() const { return m_initialized; }
    bool isInstanceReady() const { return m_instance_ready; }
    bool isRestoringSettings() const { return m_restoring_settings.load() != 0; }

    // Join and leave, sound quality, the cycle timers and levels.
    bool join(int join_mode, const std::string& room_id, const std::string& password);
    void leave();
    bool update_join_buttons_view_state();
    void initialize_join_buttons_toggle_check();
    QLWgtButton* checked_join_button();
    void initialize_view_state();

    void sq_params_from_sq_type(int type, int& rate_class, int& codec_class, int& channels);
    int sq_codec_from_sq_type(int type);
    int rtp_ses_codec_from_sq_codec(int codec_class);
    int freq_from_sq_rate(int rate_class);
    int selected_sample_rate();
    void select_rate_list(QLWgtList* list, int rate_class);
    void select_codec_list(QLWgtList* list, int codec_class);
    /** Selects the row of a session codec and gives the codec it looked for (4 for 1, which has no row). */
    RTP_SES_CODEC select_codec_list(QLWgtList* list, RTP_SES_CODEC codec);
    void select_chan_list(QLWgtList* list, int channels);
    void initialize_audio_format_list(QLWgtList* type_list, QLWgtList* rate_list, QLWgtList* codec_list,
                                      QLWgtList* channels_list);
    void change_member_audio_format_compressed(QLPanelMember& console);

    void OnShortCycleTimer() override;
    void OnLongCycleTimer() override;
    void OnSuspend() override;
    void OnResume() override;
    int set_volume(QLWgtVolume* fader, int value);
    void alert(int kind);
    void enable_alert();

    /** The core's preferences, its settings data source, and whether its settings panel is shown;
     *  empty / false while the dependency or the settings manager is missing. */
    std::shared_ptr<VELTRANO::Preferences> preferences() const;
    bool isPresentedSettingsPanel() const;

    /** Session state (0 idle, 1 joining, 2 in session) and the join id of the session engine. */
    std::int32_t sessionState() const { return m_session_state; }
    std::uint32_t joinId() const { return m_join_id; }

    // Settings, player, recording state and usage events.
    void applyPreferences() override;
    void presentSettingsPanel() override;
    void closeSettingsPanel() override;
    void preResetSettings() override;
    void resetSettings() override;
    void StartAudioDriver() override;
    void StopAudioDriver() override;
    void applyAudioDriveConfig(const QLAudioDriverConfig& config);

    void presentReceptionPanel() override;
    void closeReceptionPanel() override;
    bool set_metronome_tone(int tone);
    /** Fills a MIDI list from a port's endpoints; without endpoints it shows "--" on the inert cell. */
    void initialize_midi_list(QLWgtList* list, const QL_VIEW_STATE* cell, const QL_VIEW_STATE* inert_cell,
                              const std::vector<QLMIDIEndPoint>& endpoints, const std::string& selected_name);
    bool open_midi_port(IQLMIDIPort* port, QLWgtList* list);
    void update_vst_mode_view_state();
    /** Whether a slot below the member limit holds another member now (a member came or went). */
    bool login_member_changed(const std::array<rtp_ses::MemberID, 10>& snapshot,
                              const std::array<rtp_ses::MemberID, 10>& now) const;
    bool set_icon_uri(QLWgtIcon* icon, const std::string& address);

    /** The cell of widgets that show without acting (a MIDI list without endpoints). */
    static constexpr QL_VIEW_STATE kInertCell = QL_VIEW_STATE_NOOP;

    void send_log_play_control(const std::string& name, int value, const std::string& kind);

private:
    // The handlers reach their callers (the widgets' plain handlers, the session-engine callbacks and
    // tests) through `QLAppHandlers`, which names each of them once.
    friend struct QLAppHandlers;

    // Session-engine callbacks (engine thread: pack and post; `select_newuserindex` answers at once).
    static void fill_rtp_ses_notify_funcs(RTP_SES_NOTIFYFUNCS& table);
    static void put_event(QL_SES_EVENT::Handler handler, QLApp_* engine, QL_SES_EVENT::Id id,
                          std::int32_t code, QL_SES_EVENT::Payload payload,
                          const std::string* text = nullptr);

    // Handlers on the main queue.
    void add_member(const QL_SES_EVENT& event);
    void del_member(const QL_SES_EVENT& event);
    void notify_leave(const QL_SES_EVENT& event);
    void notify_joinresult(const QL_SES_EVENT& event);
    void notify_updaterecvbuf(const QL_SES_EVENT& event);
    void change_audfmt(const QL_SES_EVENT& event);
    void notify_recordingerror(const QL_SES_EVENT& event);
    void notify_updaterecstate(const QL_SES_EVENT& event);
    void on_metronome_click(const QL_SES_EVENT& event);
    void process_envchecker_event(const QL_SES_EVENT& event);
    void process_webapi_notification(const QL_SES_EVENT& event);
    void on_audio_device_connection_changed(const QL_SES_EVENT& event);

    // The main panel's and the member consoles' controls.
    /** `do_leave_with_log` with the leave button (27). */
    void do_leave_with_log(const std::string& reason);
    /** Leaves the session with `button` held on while `leave` runs, and sends the usage event with the
     * reason. */
    void do_leave_with_log(QLWgtButton* button, const std::string& reason);
    void do_mute(QLWgtButton* button);
    void do_enter(QLWgtButton* button);
    void do_leave(QLWgtButton* button);
    void do_toggle_check(QLWgtButton* button);
    void do_room_publish(QLWgtButton* button);
    void do_invoke_connect_room(QLWgtButton* button);
    void do_cr_cancel(QLWgtButton* button);
    void do_invoke_chat(QLWgtButton* button);
    void do_finish_chat(QLWgtPopup* popup, int answer);
    void do_edit_chat(QLWgtEdit* edit, const std::string& text);
    void do_clear_chat_log(QLWgtButton* button);
    void do_edit(QLWgtEdit* edit, const std::string& text);
    void do_edit_room_nick(QLWgtEdit* edit, const std::string& text);
    void do_edit_service_user_id(QLWgtEdit* edit, const std::string& text);
    void do_edit_audio_file(QLWgtEdit* edit, const std::string& path);
    void do_edit_recf(QLWgtEdit* edit, const std::string& text);
    void do_set_recf_open_mode(QLWgtVolume* fader, int value);
    void do_start_stop_file_recording(QLWgtButton* button);
    void do_play_audio_file(QLWgtButton* button);
    void do_play_audio_file_without_log(QLWgtButton* button);
    void do_stop_audio_file(QLWgtButton* button);
    void do_repeat_audio_file(QLWgtButton* button);
    void do_set_audio_file_pos(QLWgtVolume* fader, int value);
    void do_set_audio_file_volume(QLWgtVolume* fader, int value);
    void do_set_masterout_volume(QLWgtVolume* fader, int value);
    void do_set_mic_volume(QLWgtVolume* fader, int value);
    void do_set_mic_reverb(QLWgtVolume* fader, int value);
    void do_set_alert_volume(QLWgtVolume* fader, int value);
    void do_set_metronome_volume(QLWgtVolume* fader, int value);
    void do_set_metronome_tempo(QLWgtVolume* fader, int value);
    void do_start_stop_metronome(QLWgtButton* button);
    void do_start_stop_metronome_without_log(QLWgtButton* button);
    void do_select_metronome_tone(QLWgtList* list, int index);
    void do_select_quality(QLWgtList* list, int index);
    void do_select_audfmt(QLWgtList* list, int index);
    void do_select_mef(QLWgtVolume* fader, int value);
    void do_enable_alert(QLWgtButton* button);
    void do_enable_midicontrol(QLWgtButton* button);
    void do_switch_use_audintpol(QLWgtButton* button);
    void do_rec_test(QLWgtButton* button);
    void do_play_test(QLWgtButton* button);
    void do_invoke_envchecker(QLWgtButton* button);
    void do_finish_envchecker(QLWgtPopup* popup, int answer);

    void do_mbr_eject(QLWgtButton* button);
    void do_mbr_set_volume(QLWgtVolume* fader, int value);
    void do_mbr_set_panpot(QLWgtVolume* fader, int value);
    void do_mbr_set_buffer(QLWgtVolume* fader, int value);
    void do_mbr_set_quality(QLWgtList* list, int index);
    void do_mbr_set_audfmt(QLWgtList* list, int index);
    void do_mbr_mute(QLWgtButton* button);
    void do_mbr_offsetlog(QLWgtList* list, int index);
    void do_mbr_cr_end(QLWgtButton* button);

    // The steps and helpers of the operations above.
    /** The constructor's console step: twelve member consoles bound to this engine, panels 2 to 13. */
    void construct_consoles();
    /** `Initialize`'s checker step: the first engine sets up the process-wide checker. */
    void initialize_env_checker();
    /** Sets the message line (0 clears it) and sounds the alarm / sends the usage event its id is marked
     *  for; the caller announces widget 38. */
    void update_message(int message_id);
    qlenv::IQLEnvCheckerModel* envChecker() const { return m_env_checker; }
    void on_delete_member(const rtp_ses::MemberID& member);
    void on_join_failed(std::uint32_t result);
    /** The time a join result leaves the room open, in ms (0: no limit, also without the record). */
    static std::uint32_t remaining_msec_of(const std::optional<RTP_SES_JOINRESULT>& record);
    int sq_rate_from_freq(int hz);
    int sq_type_from_sq_params(int rate_class, int codec_class, int channels);
    int sq_type_from_sq_params_strictly(int rate_class, int codec_class, int channels);
    void select_type_list(QLWgtList* list, int type);
    int update_member_audio_format_list(QLPanelMember& console);
    void update_peak_meter(QLWgtIndicator* left, QLWgtIndicator* right, int volume_type,
                           const rtp_ses::MemberID* member);
    void show_peaks(QLWgtIndicator* left, QLWgtIndicator* right, const QLAppPeaks& peaks);
    /** Sends one level to the session engine through the levels part (0 to 216, 127 unity). */
    std::uint32_t send_level(RTP_SES_VOL_TYPE type, int value,
                             const rtp_ses::MemberID& member = rtp_ses::MemberID());
    int delay_state_from_delay_msec(int msec);
    int loss_state_from_loss_rate(int figure);
    int loss_state_from_loss_rate(int figure_a, int figure_b);
    /** One short cycle's reads and indicators of one bound member console. */
    void update_member_indicators(QLPanelMember& console, std::uint32_t now);
    std::shared_ptr<VELTRANO::SettingsManagerDataSource> settingsDataSource() const;
    /** Signals an activity (1 recording, 2 metronome, 3 backing track) to the core's activity controller. */
    void signal_activity(std::int32_t type) const;
    /** Sets the audio driver panel's view state and announces the whole panel. */
    void set_audio_driver_view_state(QL_VIEW_STATE state);
    /** An audio test starts: the driver runs and its panel is inert. */
    void hold_audio_driver_for_test();
    /** The last audio test ended: the driver stops, detects its devices again and its panel is active. */
    void release_audio_driver_after_test();
    /** Announces join buttons 24 and 25 and the message line. */
    void announce_join_buttons();
    bool start_audio_driver();
    QLAudioDriverConfig currentAudioDriverConfig();
    bool need_re_join_on_finish_config();
    void initialize_config_view_state();
    void apply_audio_effect_preferences();
    void applyAudioEffectEnabled(int effect, bool enabled);
    void subscribe_preference_notifications();
    void unsubscribe_preference_notifications();
    bool isPresentedReception();
    void initialize_metronome_tone_list();
    void initialize_metronome();
    int set_metronome_tempo(int tempo);
    void initialize_audio_test_mode();
    std::uint32_t open_play_test_audio_file();
    void reset_audf_ui();
    void send_recording_event_to_myroom(bool recording);
    void send_recording_event_to_roomcon(bool recording);
    /** The own room (main widget 75) and the linked room (76) as the main panel shows them. */
    QLAppRecordingRooms recording_rooms();
    void on_recv_recstate_start(QLPanelMember& console);
    void on_recv_recstate_stop(QLPanelMember& console);
    bool apply_user_profile();
    QLPanelMember* find_member(const rtp_ses::MemberID& member);
    void dump_member_login_status(std::array<rtp_ses::MemberID, 10>& members);
    void initialize_member_view_state(QLPanelMember& console);
    void reset_member_view_state(QLPanelMember& console);
    void send_log_log_in();
    void send_log_new_or_join_room(int value);
    void send_log_join_or_preview_room(int value, bool preview);
    void send_log_change_members(int value, const rtp_ses::MemberID& member);
    void send_log_mute(int value, const rtp_ses::MemberID& member);
    void send_log_network_status(QLPanelMember& console);
    void send_log_roomstay(const std::string& name);
    void send_log_leave_room(std::uint32_t value, const std::string& reason);
    void send_log_eject(const std::string& room_id, const std::string& room_name, int member_type);
    void send_log_device_setting();
    void send_log_error_message(int message_id);
    void send_log_select_icon();
    bool get_member_info(const rtp_ses::MemberID& member, RTP_SES_MEMBERINFO& info);
    /** The member's address with its lower part cleared, as text; "" when the session engine does not
     *  know the member. */
    std::string get_member_masked_ip_address(const rtp_ses::MemberID& member);

    // Helpers of the settings, player and usage operations.
    std::shared_ptr<VELTRANO::SettingsManagerDelegate> settingsDelegate() const;
    std::shared_ptr<VELTRANO::AudioSettings> audioSettings() const;
    void apply_alert_and_midi_preferences(const VELTRANO::Preferences& prefs);
    void select_quality_lists(int type, int rate_class, int codec_class, int channels);
    void reopen_midi_ports();
    /** After a panel closed: the metronome again, or the backing track reopened (not started). */
    void restore_player();
    void send_recording_event_to(QLAppRecordingRoom room, bool recording);
    void send_usage(evtlog::EVENT_LOG& record);
    const std::string& usage_account_system();
    const VELTRANO::ProfileDataSource* usage_profile(std::shared_ptr<VELTRANO::ProfileDataSource>& keep);

    // The engine's tests read and set its session fields directly.
    friend class QLAppEngineTestAccess;

    using ObserverMap =
        std::map<std::weak_ptr<void>, QLAppObserverFunc, std::owner_less<std::weak_ptr<void>>>;

    // The engine's state, in the order of its data model.
    bool m_initialized = false;
    bool m_instance_ready = false;
    std::shared_ptr<std::uint8_t> m_subscription_owner;
    std::int32_t m_member_limit = 0;
    std::int32_t m_driver_auto_start = 0;
    std::string m_ellipsis;
    std::vector<AUDFILE_CODEC> m_codecs;
    std::int32_t m_session_state = 0;          // 0 idle, 1 joining, 2 in session
    std::int32_t m_room_connection_state = 0;  // 0 none, 1 requested, 2 connected
    std::uint32_t m_session_start_time = 0;    // SystemTimeMsec
    bool m_time_limited = false;
    std::uint32_t m_time_limit_end = 0;  // SystemTimeMsec
    std::uint32_t m_join_id = 0;
    bool m_suspended = false;
    bool m_driver_ran_before_suspend = false;
    RTP_SES_CTX m_ses_ctx{};
    // The backing track, metronome and play-test file on the session engine's one player.
    QLAppPlayer m_player{&m_ses_ctx};
    // The user's recording to a file and what the rooms are told of recordings.
    QLAppRecorder m_recorder{&m_ses_ctx, [this] { return roomDelegate(); }};
    // What the faders send to the session engine and what the meters and member consoles read from it.
    QLAppLevels m_levels{&m_ses_ctx};
    bool m_nickname_locked = false;
    bool m_avatar_locked = false;
    QLMainWidgets m_main_widgets;
    VELTRANO::Studio m_studio;
    // Also read on the session engine's thread (a new member's console index), hence its lock.
    mutable std::mutex m_dependency_mutex;
    std::weak_ptr<VELTRANO::QLAppDependency> m_dependency;
    VELTRANO::IWidgetBridge* m_widget_bridge = nullptr;  // not owned; main thread
    std::weak_ptr<VELTRANO::ILogContext> m_log_context;
    std::atomic<std::uint8_t> m_restoring_settings{0};
    // The members when the settings panel opened, and what closing it does.
    QLAppSettingsPanel m_settings_panel;
    mutable std::mutex m_observer_mutex;
    ObserverMap m_observers;
    IQLAppAudioDriver* m_audio_driver;
    IQLMIDIPort* m_midi_in = nullptr;
    IQLMIDIPort* m_midi_out = nullptr;
    std::weak_ptr<VELTRANO::VTRoomDelegate> m_room_delegate;
    qlwebapi::IQLWebApi* m_webapi = nullptr;
    IQLAppEventHook* m_event_hook;
    QLRoomStaySendState m_room_stay;
    qlenv::IQLEnvCheckerModel* m_env_checker = nullptr;

    // Beside the data model: what tests and stand-ins put beside the engine.
    const QLAppEngineSeam m_seam;
};

/** Runs one packed event on its engine and frees it (main queue). */
void QLApp_ProcessEvent(QL_SES_EVENT* event);
