#pragma once

#include <QLWgtButton.h>
#include <QLWgtEdit.h>
#include <QLWgtIndicator.h>
#include <QLWgtList.h>
#include <QLWgtPopup.h>
#include <QLWgtText.h>
#include <QLWgtVolume.h>
#include <QLWidget.h>

#include <array>

/**
 * Panel 0, the engine's own panel: the 76 widgets of every session control not tied to one member, and
 * the view-state cells of their groups. Held by value by the engine, which sets the widgets' app pointer.
 * Main thread only, like every widget.
 */
class QLMainWidgets final {
public:
    static constexpr int kWidgetCount = 76;

    QLMainWidgets();
    ~QLMainWidgets() = default;
    // Widgets point at this object's cells.
    QLMainWidgets(const QLMainWidgets&) = delete;
    QLMainWidgets& operator=(const QLMainWidgets&) = delete;
    QLMainWidgets(QLMainWidgets&&) = delete;
    QLMainWidgets& operator=(QLMainWidgets&&) = delete;

    /** The widget for ids 1 to 76, else the undefined widget. Never null. */
    QLWidgetBinder* Target(int widget_id);
    /** The widget for ids 1 to 76, else null. */
    QLWidget* widget(int widget_id);

    /** Sets the app pointer of every widget. */
    void setApp(QLApp* app);

    // View-state cells of the groups.
    QL_VIEW_STATE vst_mode_cell = QL_VIEW_STATE_HIDE;
    QL_VIEW_STATE nickname_cell = QL_VIEW_STATE_SHOW;
    QL_VIEW_STATE file_cell = QL_VIEW_STATE_SHOW;
    QL_VIEW_STATE transport_cell = QL_VIEW_STATE_NOOP;
    QL_VIEW_STATE room_entry_cell = QL_VIEW_STATE_SHOW;
    QL_VIEW_STATE join_cell = QL_VIEW_STATE_NOOP;
    QL_VIEW_STATE in_session_cell = QL_VIEW_STATE_HIDE;
    QL_VIEW_STATE indicator29_cell = QL_VIEW_STATE_HIDE;
    QL_VIEW_STATE time_limited_cell = QL_VIEW_STATE_HIDE;
    QL_VIEW_STATE widget31_cell = QL_VIEW_STATE_HIDE;
    QL_VIEW_STATE connect_cell = QL_VIEW_STATE_HIDE;
    QL_VIEW_STATE cancel_cell = QL_VIEW_STATE_HIDE;
    QL_VIEW_STATE connection_status_cell = QL_VIEW_STATE_HIDE;
    QL_VIEW_STATE message_cell = QL_VIEW_STATE_HIDE;
    QL_VIEW_STATE remaining_time_cell = QL_VIEW_STATE_HIDE;
    QL_VIEW_STATE chat_cell = QL_VIEW_STATE_HIDE;
    QL_VIEW_STATE checker_cell = QL_VIEW_STATE_HIDE;
    QL_VIEW_STATE midi_device_cell = QL_VIEW_STATE_NOOP;
    QL_VIEW_STATE alert_cell = QL_VIEW_STATE_SHOW;
    QL_VIEW_STATE recording_cell = QL_VIEW_STATE_NOOP;
    QL_VIEW_STATE recording_time_cell = QL_VIEW_STATE_HIDE;
    QL_VIEW_STATE metronome_cell = QL_VIEW_STATE_NOOP;
    QL_VIEW_STATE click_cell = QL_VIEW_STATE_HIDE;
    QL_VIEW_STATE source_cell = QL_VIEW_STATE_SHOW;

    QLWidget vst_mode;                  // 1: its view state tells whether the VST-mode driver is selected
    QLWgtEdit room_nick;                // 2: nickname in the room
    QLWgtButton mute;                   // 3: mute of the own input
    QLWgtIndicator input_meter_left;    // 4
    QLWgtIndicator input_meter_right;   // 5
    QLWgtVolume mic_volume;             // 6: input volume
    QLWgtIndicator player_meter_left;   // 7
    QLWgtIndicator player_meter_right;  // 8
    QLWgtVolume audio_file_volume;      // 9: backing-track volume
    QLWgtEdit audio_file;               // 10: backing-track path
    QLWgtButton audio_file_stop;        // 11
    QLWgtButton audio_file_play;        // 12: play/pause
    QLWgtButton audio_file_repeat;      // 13
    QLWgtVolume audio_file_position;    // 14: playing position (seek)
    QLWgtIndicator audio_file_shown_position;  // 15
    QLWgtIndicator audio_file_length;          // 16
    QLWgtVolume audio_file_play_on_rec;        // 17: 1 lets the backing track play while a recording runs
    QLWgtIndicator output_meter_left;          // 18
    QLWgtIndicator output_meter_right;         // 19
    QLWgtVolume masterout_volume;              // 20: main output volume
    QLWgtEdit room_group_name;                 // 21
    QLWgtEdit room_password;                   // 22
    QLWgtButton room_publish;                  // 23
    QLWgtButton join_owner;                    // 24: join mode 0
    QLWgtButton join_member;                   // 25: join mode 1
    QLWgtButton join_time_limited;             // 26: join mode 2
    QLWgtButton leave;                         // 27
    QLWgtEdit session_text;                    // 28
    QLWgtIndicator indicator29;                // 29
    QLWidget time_limited;                     // 30: shown while the entry is time limited
    QLWidget widget31;                         // 31
    QLWgtVolume room_tag;                      // 32
    QLWgtEdit session_text2;                   // 33
    QLWgtButton invoke_chat;                   // 34
    QLWgtButton connect_room;                  // 35
    QLWgtButton cancel_room_connection;        // 36
    QLWgtIndicator connection_status;          // 37: 29 requested, 34 refused, 0 none
    QLWgtIndicator message;                    // 38: id of the numbered message shown
    QLWgtIndicator remaining_time;             // 39: seconds left of a time-limited entry
    QLWgtButton check;                         // 40
    QLWgtPopup chat;                           // 41
    QLWgtList chat_log;                        // 42
    QLWgtEdit chat_input;                      // 43
    QLWgtEdit linked_room_password;            // 44
    QLWgtButton rec_test;                      // 45: hear the own input
    QLWgtButton play_test;                     // 46: play the test file
    QLWgtButton midi_control;                  // 47
    QLWgtList midi_input_devices;              // 48
    QLWgtList midi_output_devices;             // 49
    QLWgtList quality_types;                   // 50
    QLWgtList sample_rates;                    // 51
    QLWgtList codecs;                          // 52
    QLWgtList channel_counts;                  // 53
    QLWgtButton alert;                         // 54: alarm sounds on/off
    QLWgtVolume alert_volume;                  // 55
    QLWgtIndicator login_state;                // 56: 0 logged out, 1 logged in, 2 in session
    QLWgtEdit account_system;                  // 57
    QLWgtEdit service_user_id;                 // 58
    QLWgtButton file_recording;                // 59: recording to a file on/off
    QLWgtEdit recording_file_name;             // 60
    QLWgtVolume recording_open_mode;           // 61
    QLWgtIndicator recording_time;             // 62: ms since the recording started
    QLWgtVolume metronome_tempo;               // 63
    QLWgtButton metronome;                     // 64: start/stop
    QLWgtVolume metronome_volume;              // 65
    QLWgtIndicator click_count;                // 66
    QLWgtVolume mic_reverb;                    // 67
    QLWgtButton clear_chat_log;                // 68
    QLWgtVolume player_source;                 // 69: 0 backing track, 1 metronome
    QLWgtButton audio_interpolation;           // 70
    QLWgtText message_detail;                  // 71
    QLWgtButton invoke_envchecker;             // 72
    QLWgtPopup envchecker;                     // 73
    QLWgtList metronome_tones;                 // 74
    QLWgtEdit room_id;                         // 75
    QLWgtEdit linked_room_id;                  // 76

private:
    std::array<QLWidget*, kWidgetCount> widgets();
};

// Range and default functions of the main panel's own faders; the level scales that the member consoles
// share are the widget model's (get_meter_range, get_volume_range, default_volume_range_value).
void get_audio_file_range(const QLWgtVolume* fader, int& min, int& max);
void get_audf_play_on_rec_range(const QLWgtVolume* fader, int& min, int& max);
int default_audf_play_on_rec_value(const QLWgtVolume* fader);
void get_room_tag_range(const QLWgtVolume* fader, int& min, int& max);
void get_file_open_mode_range(const QLWgtVolume* fader, int& min, int& max);
int default_file_open_mode(const QLWgtVolume* fader);
void get_tempo_range(const QLWgtVolume* fader, int& min, int& max);
int default_tempo_range_value(const QLWgtVolume* fader);
void get_reverb_range(const QLWgtVolume* fader, int& min, int& max);
int default_reverb_range_value(const QLWgtVolume* fader);
void get_mef_range(const QLWgtVolume* fader, int& min, int& max);
int default_mef_selection(const QLWgtVolume* fader);

// Handlers of the main panel; each forwards to the engine member of the same name.
void do_edit_room_nick(QLWgtEdit* edit, const std::string& text);
void do_mute(QLWgtButton* button);
void do_set_mic_volume(QLWgtVolume* fader, int value);
void do_set_audio_file_volume(QLWgtVolume* fader, int value);
void do_edit_audio_file(QLWgtEdit* edit, const std::string& path);
void do_stop_audio_file(QLWgtButton* button);
void do_play_audio_file(QLWgtButton* button);
void do_repeat_audio_file(QLWgtButton* button);
void do_set_audio_file_pos(QLWgtVolume* fader, int value);
void do_set_masterout_volume(QLWgtVolume* fader, int value);
void do_edit(QLWgtEdit* edit, const std::string& text);
void do_room_publish(QLWgtButton* button);
void do_enter(QLWgtButton* button);
void do_leave(QLWgtButton* button);
void do_invoke_chat(QLWgtButton* button);
void do_invoke_connect_room(QLWgtButton* button);
void do_cr_cancel(QLWgtButton* button);
void do_toggle_check(QLWgtButton* button);
void do_finish_chat(QLWgtPopup* popup, int answer);
void do_edit_chat(QLWgtEdit* edit, const std::string& text);
void do_rec_test(QLWgtButton* button);
void do_play_test(QLWgtButton* button);
void do_enable_midicontrol(QLWgtButton* button);
void do_select_quality(QLWgtList* list, int index);
void do_select_audfmt(QLWgtList* list, int index);
void do_enable_alert(QLWgtButton* button);
void do_set_alert_volume(QLWgtVolume* fader, int value);
void do_edit_service_user_id(QLWgtEdit* edit, const std::string& text);
void do_start_stop_file_recording(QLWgtButton* button);
void do_edit_recf(QLWgtEdit* edit, const std::string& text);
void do_set_recf_open_mode(QLWgtVolume* fader, int value);
void do_set_metronome_tempo(QLWgtVolume* fader, int value);
void do_start_stop_metronome(QLWgtButton* button);
void do_set_metronome_volume(QLWgtVolume* fader, int value);
void do_set_mic_reverb(QLWgtVolume* fader, int value);
void do_clear_chat_log(QLWgtButton* button);
void do_select_mef(QLWgtVolume* fader, int value);
void do_switch_use_audintpol(QLWgtButton* button);
void do_invoke_envchecker(QLWgtButton* button);
void do_finish_envchecker(QLWgtPopup* popup, int answer);
void do_select_metronome_tone(QLWgtList* list, int index);
