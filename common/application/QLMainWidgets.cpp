/*
 * Sets up the main panel's widgets and finds them by id. The list in widgets() is the single
 * source of the numbering: the constructor gives out ids by position in it, and widget() looks
 * them up by the same position. The constructor works in layers, first a common state for all
 * widgets, then the special view-state cells, the handlers and the starting values. setApp
 * connects the finished widgets to the application object in a separate step. The functions at the
 * end supply ranges and defaults for some of the faders.
 */
#include "QLMainWidgets.h"

#include <QLWgtUndef.h>

#include <cstddef>

namespace {

// Filled by position in the calls below, so the member order matters: change handler, range,
// default, starting value. A null function leaves that part unset.
struct FaderSetup {
    QLWgtVolume::ChangeHandler change_handler;
    QLWgtVolume::RangeFunction range_function;
    QLWgtVolume::DefaultValueFunction default_function;
    int initial_value;
};

// Writes the starting value straight into the field before the change handler is attached, so that
// setting up a fader does not count as a change by the user.
void setUpFader(QLWgtVolume& fader, const FaderSetup& setup) {
    fader.value = setup.initial_value;
    fader.change_handler = setup.change_handler;
    fader.range_function = setup.range_function;
    fader.default_value_function = setup.default_function;
}

}  // namespace

QLMainWidgets::QLMainWidgets() {
    // Ids and cells.
    const auto all = widgets();
    // Ids start at 1 and the array at 0, hence the id - 1: vst_mode at index 0 becomes widget 1.
    for (int id = 1; id <= kWidgetCount; ++id) {
        QLWidget* w = all[static_cast<std::size_t>(id - 1)];
        w->widget_id = id;
        w->panel_id = 0;
        // Puts every widget on the shared visible cell. The assignments below replace it for some,
        // so they have to follow this loop; a widget they do not name, such as mute, keeps this
        // cell.
        w->view_state = &vs_show;
    }
    vst_mode.view_state = &vst_mode_cell;
    room_nick.view_state = &nickname_cell;
    // The casts give the different widget types one pointer type, which the braced list needs.
    // Widgets pointing to the same cell change their view state together.
    for (QLWidget* w :
         {static_cast<QLWidget*>(&audio_file), static_cast<QLWidget*>(&audio_file_stop),
          static_cast<QLWidget*>(&audio_file_repeat), static_cast<QLWidget*>(&audio_file_play_on_rec)}) {
        w->view_state = &file_cell;
    }
    // The transport widgets have a cell apart from the file widgets, so the play button and the
    // positions can be in another state than the file name and the stop button.
    for (QLWidget* w :
         {static_cast<QLWidget*>(&audio_file_play), static_cast<QLWidget*>(&audio_file_position),
          static_cast<QLWidget*>(&audio_file_shown_position), static_cast<QLWidget*>(&audio_file_length)}) {
        w->view_state = &transport_cell;
    }
    for (QLWidget* w : {static_cast<QLWidget*>(&room_group_name), static_cast<QLWidget*>(&room_password),
                        static_cast<QLWidget*>(&room_publish), static_cast<QLWidget*>(&invoke_envchecker),
                        static_cast<QLWidget*>(&room_id)}) {
        w->view_state = &room_entry_cell;
    }
    // The three ways to enter share one cell and the in-session buttons another, so each group can
    // be switched by a single change.
    join_owner.view_state = &join_cell;
    join_member.view_state = &join_cell;
    join_time_limited.view_state = &join_cell;
    leave.view_state = &in_session_cell;
    invoke_chat.view_state = &in_session_cell;
    check.view_state = &in_session_cell;
    indicator29.view_state = &indicator29_cell;
    time_limited.view_state = &time_limited_cell;
    widget31.view_state = &widget31_cell;
    connect_room.view_state = &connect_cell;
    linked_room_id.view_state = &connect_cell;
    // Separate from the cell of connect_room and linked_room_id, so that cancelling can be offered
    // while connecting is not.
    cancel_room_connection.view_state = &cancel_cell;
    connection_status.view_state = &connection_status_cell;
    message.view_state = &message_cell;
    message_detail.view_state = &message_cell;
    remaining_time.view_state = &remaining_time_cell;
    chat.view_state = &chat_cell;
    envchecker.view_state = &checker_cell;
    midi_input_devices.view_state = &midi_device_cell;
    midi_output_devices.view_state = &midi_device_cell;
    alert_volume.view_state = &alert_cell;
    // Starts hidden, the opposite of what the loop above gave it.
    login_state.view_state = &vs_hide;
    file_recording.view_state = &recording_cell;
    recording_open_mode.view_state = &recording_cell;
    // The elapsed time has its own cell and can change without the recording button and the open
    // mode.
    recording_time.view_state = &recording_time_cell;
    for (QLWidget* w :
         {static_cast<QLWidget*>(&metronome_tempo), static_cast<QLWidget*>(&metronome),
          static_cast<QLWidget*>(&metronome_volume), static_cast<QLWidget*>(&metronome_tones)}) {
        w->view_state = &metronome_cell;
    }
    click_count.view_state = &click_cell;
    player_source.view_state = &source_cell;

    // Press handlers.
    mute.press_handler = do_mute;
    audio_file_stop.press_handler = do_stop_audio_file;
    audio_file_play.press_handler = do_play_audio_file;
    audio_file_repeat.press_handler = do_repeat_audio_file;
    room_publish.press_handler = do_room_publish;
    // Owner, member and time-limited entry all go through do_enter, so a change there touches all
    // three.
    join_owner.press_handler = do_enter;
    join_member.press_handler = do_enter;
    join_time_limited.press_handler = do_enter;
    leave.press_handler = do_leave;
    invoke_chat.press_handler = do_invoke_chat;
    connect_room.press_handler = do_invoke_connect_room;
    cancel_room_connection.press_handler = do_cr_cancel;
    check.press_handler = do_toggle_check;
    rec_test.press_handler = do_rec_test;
    play_test.press_handler = do_play_test;
    midi_control.press_handler = do_enable_midicontrol;
    alert.press_handler = do_enable_alert;
    file_recording.press_handler = do_start_stop_file_recording;
    metronome.press_handler = do_start_stop_metronome;
    clear_chat_log.press_handler = do_clear_chat_log;
    audio_interpolation.press_handler = do_switch_use_audintpol;
    invoke_envchecker.press_handler = do_invoke_envchecker;

    // Edit handlers.
    room_nick.edit_handler = do_edit_room_nick;
    audio_file.edit_handler = do_edit_audio_file;
    room_group_name.edit_handler = do_edit;
    room_password.edit_handler = do_edit;
    session_text.edit_handler = do_edit;
    session_text2.edit_handler = do_edit;
    chat_input.edit_handler = do_edit_chat;
    linked_room_password.edit_handler = do_edit;
    account_system.edit_handler = do_edit;
    service_user_id.edit_handler = do_edit_service_user_id;
    recording_file_name.edit_handler = do_edit_recf;
    // Both room id fields use the nickname's edit handler instead of do_edit, so a change to that
    // handler reaches three widgets.
    room_id.edit_handler = do_edit_room_nick;
    linked_room_id.edit_handler = do_edit_room_nick;

    // Select handlers.
    quality_types.select_handler = do_select_quality;
    // Rate, codec and channel count share one handler, while the quality type above has its own.
    sample_rates.select_handler = do_select_audfmt;
    codecs.select_handler = do_select_audfmt;
    channel_counts.select_handler = do_select_audfmt;
    metronome_tones.select_handler = do_select_metronome_tone;

    // Range functions of the indicators.
    for (QLWgtIndicator* meter : {&input_meter_left, &input_meter_right, &player_meter_left,
                                  &player_meter_right, &output_meter_left, &output_meter_right}) {
        // One range function for all six meters keeps input, player and output on the same scale.
        meter->range_function = get_meter_range;
    }

    // Faders: initial value, change handler, range and default.
    setUpFader(mic_volume, {do_set_mic_volume, get_volume_range, default_volume_range_value, 127});
    setUpFader(audio_file_volume,
               {do_set_audio_file_volume, get_volume_range, default_volume_range_value, 127});
    // The position has a range but no default function, unlike the volume faders.
    setUpFader(audio_file_position, {do_set_audio_file_pos, get_audio_file_range, nullptr, 0});
    // No change handler is attached, so code that depends on this setting has to read the value
    // itself.
    setUpFader(audio_file_play_on_rec,
               {nullptr, get_audf_play_on_rec_range, default_audf_play_on_rec_value, 0});
    setUpFader(masterout_volume,
               {do_set_masterout_volume, get_volume_range, default_volume_range_value, 127});
    setUpFader(room_tag, {nullptr, get_room_tag_range, nullptr, 0});
    setUpFader(alert_volume, {do_set_alert_volume, get_volume_range, default_volume_range_value, 127});
    setUpFader(recording_open_mode,
               {do_set_recf_open_mode, get_file_open_mode_range, default_file_open_mode, 0});
    // The 120 here repeats what default_tempo_range_value returns; change both together, or the
    // starting tempo and the default will differ.
    setUpFader(metronome_tempo, {do_set_metronome_tempo, get_tempo_range, default_tempo_range_value, 120});
    setUpFader(metronome_volume,
               {do_set_metronome_volume, get_volume_range, default_volume_range_value, 127});
    setUpFader(mic_reverb, {do_set_mic_reverb, get_reverb_range, default_reverb_range_value, 0});
    setUpFader(player_source, {do_select_mef, get_mef_range, default_mef_selection, 0});

    // Finish handlers of the two pop-ups.
    chat.finish_handler = do_finish_chat;
    envchecker.finish_handler = do_finish_envchecker;

    // These widgets do not pass through setUpFader, so their values are zeroed by hand.
    audio_file_shown_position.value = 0;
    audio_file_length.value = 0;
    login_state.value = 0;
    recording_time.value = 0;
}

// The order is the numbering: message sits at index 37 and is therefore widget 38. Inserting an
// entry in the middle renumbers all that follow and breaks code using fixed ids, so new widgets
// belong at the end, with kWidgetCount raised to match. With fewer entries than the count, the
// array would end in null pointers, which the constructor and setApp dereference.
std::array<QLWidget*, QLMainWidgets::kWidgetCount> QLMainWidgets::widgets() {
    return {&vst_mode,
            &room_nick,
            &mute,
            &input_meter_left,
            &input_meter_right,
            &mic_volume,
            &player_meter_left,
            &player_meter_right,
            &audio_file_volume,
            &audio_file,
            &audio_file_stop,
            &audio_file_play,
            &audio_file_repeat,
            &audio_file_position,
            &audio_file_shown_position,
            &audio_file_length,
            &audio_file_play_on_rec,
            &output_meter_left,
            &output_meter_right,
            &masterout_volume,
            &room_group_name,
            &room_password,
            &room_publish,
            &join_owner,
            &join_member,
            &join_time_limited,
            &leave,
            &session_text,
            &indicator29,
            &time_limited,
            &widget31,
            &room_tag,
            &session_text2,
            &invoke_chat,
            &connect_room,
            &cancel_room_connection,
            &connection_status,
            &message,
            &remaining_time,
            &check,
            &chat,
            &chat_log,
            &chat_input,
            &linked_room_password,
            &rec_test,
            &play_test,
            &midi_control,
            &midi_input_devices,
            &midi_output_devices,
            &quality_types,
            &sample_rates,
            &codecs,
            &channel_counts,
            &alert,
            &alert_volume,
            &login_state,
            &account_system,
            &service_user_id,
            &file_recording,
            &recording_file_name,
            &recording_open_mode,
            &recording_time,
            &metronome_tempo,
            &metronome,
            &metronome_volume,
            &click_count,
            &mic_reverb,
            &clear_chat_log,
            &player_source,
            &audio_interpolation,
            &message_detail,
            &invoke_envchecker,
            &envchecker,
            &metronome_tones,
            &room_id,
            &linked_room_id};
}

QLWidget* QLMainWidgets::widget(int widget_id) {
    // Both ends are checked before the subtraction, because id 0 would otherwise turn into a huge
    // unsigned index.
    if (widget_id < 1 || widget_id > kWidgetCount) {
        return nullptr;
    }
    // The array is built anew on each call, but its pointers refer to the widgets themselves and
    // stay valid after it is gone.
    return widgets()[static_cast<std::size_t>(widget_id - 1)];
}

// Replaces null by the undefined widget. Code that must know whether an id exists should ask
// widget() instead.
QLWidgetBinder* QLMainWidgets::Target(int widget_id) {
    QLWidget* found = widget(widget_id);
    if (found == nullptr) {
        return QLAppWidgetUndefined();
    }
    return found;
}

// Stores a plain pointer without ownership, so the application object has to outlive any use the
// widgets make of it.
void QLMainWidgets::setApp(QLApp* app) {
    for (QLWidget* w : widgets()) {
        w->app = app;
    }
}

// A fader used as a switch: its range holds just the values 0 and 1.
void get_audf_play_on_rec_range(const QLWgtVolume* /*fader*/, int& min, int& max) {
    min = 0;
    max = 1;
}

int default_audf_play_on_rec_value(const QLWgtVolume* /*fader*/) {
    return 0;
}

void get_room_tag_range(const QLWgtVolume* /*fader*/, int& min, int& max) {
    min = 0;
    max = -1;
}

void get_file_open_mode_range(const QLWgtVolume* /*fader*/, int& min, int& max) {
    min = 0;
    max = 1;
}

int default_file_open_mode(const QLWgtVolume* /*fader*/) {
    return 0;
}

// The default of 120 must stay within these bounds if they are changed.
void get_tempo_range(const QLWgtVolume* /*fader*/, int& min, int& max) {
    min = 30;
    max = 300;
}

int default_tempo_range_value(const QLWgtVolume* /*fader*/) {
    return 120;
}

void get_reverb_range(const QLWgtVolume* /*fader*/, int& min, int& max) {
    min = 0;
    max = 127;
}

// The default is the lower end of the range and equals the starting value that the constructor
// gives mic_reverb.
int default_reverb_range_value(const QLWgtVolume* /*fader*/) {
    return 0;
}

// Makes player_source a choice between two entries, 0 and 1, rather than a level.
void get_mef_range(const QLWgtVolume* /*fader*/, int& min, int& max) {
    min = 0;
    max = 1;
}

int default_mef_selection(const QLWgtVolume* /*fader*/) {
    return 0;
}
