// The main panel's handlers: levels and mute, the backing-track player and the metronome that share one
// player, room entry and leaving, the room connection, recording to a file, the audio tests, the sound
// quality lists, MIDI control, chat, the environment checker and audio interpolation. Main thread.

#include "QLAppEngine.h"
#include "QLAppHandlers_internal.h"
#include "QLAppMessages.h"
#include "QLMainWidgets.h"
#include "QLSoundQuality.h"

#include <ActivityControllerDelegate.h>
#include <IQLAppAudioDriver.h>
#include <IQLEnvCheckerModel.h>
#include <Preferences.h>
#include <QLAppDependency.h>
#include <QLMachDep.h>
#include <SettingsManagerDataSource.h>
#include <Studio.h>
#include <rtp_aud.h>

#include <algorithm>
#include <cctype>
#include <cstddef>
#include <cstdint>
#include <map>

namespace {

// Panel ids for notify_to_ui(). With kWholePanel as the widget id, the notice concerns the panel
// and not one widget.
constexpr int kMainPanel = 0;
constexpr int kAudioDriverPanel = 1;
constexpr int kEnvCheckerPanel = 14;
constexpr int kWholePanel = -1;

// The value between these two, 1, is set by join() while the entry is under way.
constexpr std::int32_t kSessionIdle = 0;
constexpr std::int32_t kSessionInSession = 2;

// Message ids of the main panel's failures.
constexpr int kMessageNone = 0;
constexpr int kMessageFileNotOpened = 16;
constexpr int kMessagePlaybackNotStarted = 17;
constexpr int kMessageFileOpenFailed = 18;
// Written to the connection status widget by do_invoke_connect_room(), not passed to
// display_message().
constexpr int kMessageRoomConnectFailed = 34;
constexpr int kMessagePausedForRecording = 35;
constexpr int kMessagePlaybackRefusedWhileRecording = 37;
constexpr int kMessageRecFileNameRefused = 38;
constexpr int kMessageRecFileNotOpened = 39;
constexpr int kMessageRecordingNotStarted = 40;
constexpr int kConnectionRequested = 29;

// The one result of opening a backing track that gets message 18; other failures get message 16.
constexpr std::uint32_t kAudioFileOpenError = 0xFADC000Bu;

// Activity signals of the core's activity controller.
constexpr std::int32_t kActivityRecording = 1;
constexpr std::int32_t kActivityMetronome = 2;
constexpr std::int32_t kActivityBackingTrack = 3;

// The alarm previewed while an audio test runs: the 48 kHz or the 44.1 kHz sound.
constexpr std::uint32_t kPreviewAlarm48k = 3;
constexpr std::uint32_t kPreviewAlarm44k = 0;

// Sent for the player and the own console during the audio tests, so the tests do not depend on
// where those faders stand.
constexpr std::uint8_t kUnityLevel = 127;

/** True when the text has a character that the C locale does not class as white space. */
bool hasNonBlank(const std::string& text) {
    // isspace() is undefined for negative values other than EOF, hence the cast: where char is
    // signed, a byte 0xE3 is -29 and becomes 227. An empty text yields false.
    return std::any_of(text.begin(), text.end(),
                       [](char c) { return std::isspace(static_cast<unsigned char>(c)) == 0; });
}

void toggle(QLWgtButton& button) {
    button.on_state = !button.on_state;
}

}  // namespace

// ---- plain handlers: each forwards to the engine member of the same name ----

void do_edit_room_nick(QLWgtEdit* edit, const std::string& text) {
    QLAppForward<QLAppHandlers::do_edit_room_nick>(edit, text);
}

void do_mute(QLWgtButton* button) {
    QLAppForward<QLAppHandlers::do_mute>(button);
}

void do_set_mic_volume(QLWgtVolume* fader, int value) {
    QLAppForward<QLAppHandlers::do_set_mic_volume>(fader, value);
}

void do_set_audio_file_volume(QLWgtVolume* fader, int value) {
    QLAppForward<QLAppHandlers::do_set_audio_file_volume>(fader, value);
}

void do_edit_audio_file(QLWgtEdit* edit, const std::string& text) {
    QLAppForward<QLAppHandlers::do_edit_audio_file>(edit, text);
}

void do_stop_audio_file(QLWgtButton* button) {
    QLAppForward<QLAppHandlers::do_stop_audio_file>(button);
}

void do_play_audio_file(QLWgtButton* button) {
    QLAppForward<QLAppHandlers::do_play_audio_file>(button);
}

void do_repeat_audio_file(QLWgtButton* button) {
    QLAppForward<QLAppHandlers::do_repeat_audio_file>(button);
}

void do_set_audio_file_pos(QLWgtVolume* fader, int value) {
    QLAppForward<QLAppHandlers::do_set_audio_file_pos>(fader, value);
}

void do_set_masterout_volume(QLWgtVolume* fader, int value) {
    QLAppForward<QLAppHandlers::do_set_masterout_volume>(fader, value);
}

void do_edit(QLWgtEdit* edit, const std::string& text) {
    QLAppForward<QLAppHandlers::do_edit>(edit, text);
}

void do_room_publish(QLWgtButton* button) {
    QLAppForward<QLAppHandlers::do_room_publish>(button);
}

void do_enter(QLWgtButton* button) {
    QLAppForward<QLAppHandlers::do_enter>(button);
}

void do_leave(QLWgtButton* button) {
    QLAppForward<QLAppHandlers::do_leave>(button);
}

void do_invoke_chat(QLWgtButton* button) {
    QLAppForward<QLAppHandlers::do_invoke_chat>(button);
}

void do_invoke_connect_room(QLWgtButton* button) {
    QLAppForward<QLAppHandlers::do_invoke_connect_room>(button);
}

void do_cr_cancel(QLWgtButton* button) {
    QLAppForward<QLAppHandlers::do_cr_cancel>(button);
}

void do_toggle_check(QLWgtButton* button) {
    QLAppForward<QLAppHandlers::do_toggle_check>(button);
}

void do_edit_chat(QLWgtEdit* edit, const std::string& text) {
    QLAppForward<QLAppHandlers::do_edit_chat>(edit, text);
}

void do_rec_test(QLWgtButton* button) {
    QLAppForward<QLAppHandlers::do_rec_test>(button);
}

void do_play_test(QLWgtButton* button) {
    QLAppForward<QLAppHandlers::do_play_test>(button);
}

void do_enable_midicontrol(QLWgtButton* button) {
    QLAppForward<QLAppHandlers::do_enable_midicontrol>(button);
}

void do_select_quality(QLWgtList* list, int index) {
    QLAppForward<QLAppHandlers::do_select_quality>(list, index);
}

void do_select_audfmt(QLWgtList* list, int index) {
    QLAppForward<QLAppHandlers::do_select_audfmt>(list, index);
}

void do_enable_alert(QLWgtButton* button) {
    QLAppForward<QLAppHandlers::do_enable_alert>(button);
}

void do_set_alert_volume(QLWgtVolume* fader, int value) {
    QLAppForward<QLAppHandlers::do_set_alert_volume>(fader, value);
}

void do_edit_service_user_id(QLWgtEdit* edit, const std::string& text) {
    QLAppForward<QLAppHandlers::do_edit_service_user_id>(edit, text);
}

void do_start_stop_file_recording(QLWgtButton* button) {
    QLAppForward<QLAppHandlers::do_start_stop_file_recording>(button);
}

void do_edit_recf(QLWgtEdit* edit, const std::string& text) {
    QLAppForward<QLAppHandlers::do_edit_recf>(edit, text);
}

void do_set_recf_open_mode(QLWgtVolume* fader, int value) {
    QLAppForward<QLAppHandlers::do_set_recf_open_mode>(fader, value);
}

void do_start_stop_metronome(QLWgtButton* button) {
    QLAppForward<QLAppHandlers::do_start_stop_metronome>(button);
}

void do_set_metronome_volume(QLWgtVolume* fader, int value) {
    QLAppForward<QLAppHandlers::do_set_metronome_volume>(fader, value);
}

void do_set_mic_reverb(QLWgtVolume* fader, int value) {
    QLAppForward<QLAppHandlers::do_set_mic_reverb>(fader, value);
}

void do_clear_chat_log(QLWgtButton* button) {
    QLAppForward<QLAppHandlers::do_clear_chat_log>(button);
}

void do_select_mef(QLWgtVolume* fader, int value) {
    QLAppForward<QLAppHandlers::do_select_mef>(fader, value);
}

void do_switch_use_audintpol(QLWgtButton* button) {
    QLAppForward<QLAppHandlers::do_switch_use_audintpol>(button);
}

void do_invoke_envchecker(QLWgtButton* button) {
    QLAppForward<QLAppHandlers::do_invoke_envchecker>(button);
}

void do_select_metronome_tone(QLWgtList* list, int index) {
    QLAppForward<QLAppHandlers::do_select_metronome_tone>(list, index);
}

void do_set_metronome_tempo(QLWgtVolume* fader, int value) {
    // The tempo is logged here and not in the engine member, so a direct call of the member logs
    // nothing. The log reads the widget after the member has run and so reports the tempo taken:
    // for an input of 500 that is 300 if the player accepts the clamped value.
    if (QLApp_* engine = QLAppEngineOf(fader)) {
        (engine->*QLAppHandlers::do_set_metronome_tempo)(fader, value);
        engine->send_log_play_control("metronome_control", engine->mainWidgets().metronome_tempo.value,
                                      "tempo");
    }
}

void do_finish_chat(QLWgtPopup* popup, int answer) {
    QLAppForward<QLAppHandlers::do_finish_chat>(popup, answer);
}

void do_finish_envchecker(QLWgtPopup* popup, int answer) {
    QLAppForward<QLAppHandlers::do_finish_envchecker>(popup, answer);
}

// Both limits start at 0, so a missing engine, a failed query or no open file gives the empty
// range 0 to 0.
void get_audio_file_range(const QLWgtVolume* fader, int& min, int& max) {
    min = 0;
    max = 0;
    QLApp_* engine = QLAppEngineOf(fader);
    if (engine == nullptr) {
        return;
    }
    RTP_SES_AUDFILEINFO info{};
    if (rtp_ses_GetAudioFileInfo(engine->sessionContext(), &info) == RTP_SES_OK && info.open != 0) {
        max = static_cast<int>(info.length);
    }
}

// ---- helpers of the engine ----

void QLApp_::signal_activity(std::int32_t type) const {
    // The dependency is held weakly and may be gone, and it may have no delegate; in both cases
    // the signal is dropped.
    const auto dependency = m_dependency.lock();
    if (const auto activity = dependency ? dependency->activityControllerDelegate() : nullptr) {
        activity->signal(type, false);
    }
}

void QLApp_::set_audio_driver_view_state(QL_VIEW_STATE state) {
    m_audio_driver->SetViewState(state);
    notify_to_ui(kWholePanel, kAudioDriverPanel, std::string());
}

// Starts the driver for an audio test and sets its panel to NOOP meanwhile. The handlers call it
// only for the first test to start, and release_audio_driver_after_test() is its counterpart once
// neither test is on.
void QLApp_::hold_audio_driver_for_test() {
    display_message(kMessageNone);
    start_audio_driver();
    set_audio_driver_view_state(QL_VIEW_STATE_NOOP);
}

// Undoes hold_audio_driver_for_test(). The caller must first make sure that the other test is off,
// because the driver is stopped unconditionally.
void QLApp_::release_audio_driver_after_test() {
    display_message(kMessageNone);
    m_audio_driver->Stop();
    m_audio_driver->Detect();
    set_audio_driver_view_state(QL_VIEW_STATE_SHOW);
}

// ---- levels and mute ----

void QLApp_::do_set_mic_volume(QLWgtVolume* fader, int value) {
    // The fader is stored and shown before the tests below, so its position is kept even when
    // nothing is sent.
    const int stored = set_volume(fader, value);
    const QLMainWidgets& main = mainWidgets();
    const bool settings_presented = isPresentedSettingsPanel();
    const bool nominated = !settings_presented && isPresentedReception();
    // While only the playback test runs the input stays silent.
    if ((settings_presented || nominated) && !main.rec_test.on_state && main.play_test.on_state) {
        return;
    }
    // Mute counts only while neither the settings panel nor the reception is presented. With the
    // fader at 90 and mute on, 0 is sent and the fader keeps 90; with the settings panel
    // presented, 90 is sent despite the mute.
    const int sent = main.mute.on_state && !settings_presented && !nominated ? 0 : stored;
    send_level(RTP_SES_DEV_VOL_CAPTURE, sent);
}

// Sends no level itself: it toggles the button and then runs the microphone fader with its own
// value, so do_set_mic_volume() decides between 0 and the stored level. The toggle must come
// first.
void QLApp_::do_mute(QLWgtButton* button) {
    toggle(*button);
    notify_to_ui(button);
    QLWgtVolume& fader = mainWidgets().mic_volume;
    fader.DoIt(fader.value);
}

// The backing track and the metronome share one player level. The file fader is therefore ignored
// while the metronome is the selected source, unless the settings panel is presented; otherwise it
// would change the metronome's loudness.
void QLApp_::do_set_audio_file_volume(QLWgtVolume* fader, int value) {
    if (mainWidgets().file_cell != QL_VIEW_STATE_SHOW && !isPresentedSettingsPanel()) {
        return;
    }
    const int stored = set_volume(fader, value);
    send_level(RTP_SES_DEV_VOL_PLAYER, stored);
}

void QLApp_::do_set_masterout_volume(QLWgtVolume* fader, int value) {
    const int stored = set_volume(fader, value);
    send_level(RTP_SES_DEV_VOL_MASTER, stored);
}

// Drives the same player level as the backing track's fader, which is why do_select_mef() sends
// the file's level again on the way back.
void QLApp_::do_set_metronome_volume(QLWgtVolume* fader, int value) {
    const int stored = set_volume(fader, value);
    send_level(RTP_SES_DEV_VOL_PLAYER, stored);
}

// Values outside 0 to 127 are pulled to the nearer end, so 200 is stored, shown and sent as 127.
void QLApp_::do_set_mic_reverb(QLWgtVolume* fader, int value) {
    fader->value = std::clamp(value, 0, 127);
    notify_to_ui(fader);
    send_level(RTP_SES_DEV_VOL_REVERB, fader->value);
}

void QLApp_::do_set_alert_volume(QLWgtVolume* fader, int value) {
    if (!isPresentedSettingsPanel()) {
        return;
    }
    const int stored = set_volume(fader, value);
    rtp_ses_SetAlarmSoundVolume(sessionContext(), RTP_SES_ALARM_ALL, static_cast<std::uint8_t>(stored));
    const QLMainWidgets& main = mainWidgets();
    // The alarm is previewed only while an audio test is on, as the tests are what starts the
    // driver from this panel.
    if (main.rec_test.on_state || main.play_test.on_state) {
        rtp_ses_PlayAlarmSound(sessionContext(),
                               selected_sample_rate() == 48000 ? kPreviewAlarm48k : kPreviewAlarm44k);
    }
}

void QLApp_::do_enable_alert(QLWgtButton* button) {
    toggle(*button);
    enable_alert();
    notify_to_ui(button);
    notify_to_ui(&mainWidgets().alert_volume);
}

// ---- backing-track player ----

void QLApp_::do_edit_audio_file(QLWgtEdit* edit, const std::string& path) {
    QLMainWidgets& main = mainWidgets();
    // The previous file is closed whatever comes next, so an empty path simply means no file, and
    // a failed open leaves none open either.
    rtp_ses_CloseAudioFile(sessionContext());
    int message_id = kMessageNone;
    if (path.empty()) {
        edit->text = path;
    } else {
        const std::uint32_t result =
            rtp_ses_OpenAudioFile(sessionContext(), path.c_str(), main.audio_file_repeat.on_state ? 1 : 0);
        if (result == RTP_SES_OK) {
            edit->text = path;
        } else {
            edit->text.clear();
            message_id = result == kAudioFileOpenError ? kMessageFileOpenFailed : kMessageFileNotOpened;
        }
    }
    notify_to_ui(edit);
    // The text is empty after a failed open, so from here on a non-empty text stands for an open
    // file.
    main.transport_cell = edit->text.empty() ? QL_VIEW_STATE_NOOP : QL_VIEW_STATE_SHOW;
    notify_to_ui(&main.audio_file_play);
    // Runs the stop handler to reset the position, the play button and the source choice for the
    // new file. It also clears the message, which is why this method shows its own message at the
    // very end.
    main.audio_file_stop.DoIt();
    // Set to 0 first, so the old file's length does not remain when there is no file or the query
    // fails.
    main.audio_file_length.value = 0;
    RTP_SES_AUDFILEINFO info{};
    if (main.transport_cell == QL_VIEW_STATE_SHOW &&
        rtp_ses_GetAudioFileInfo(sessionContext(), &info) == RTP_SES_OK && info.open != 0) {
        main.audio_file_length.value = static_cast<std::int32_t>(info.length);
    }
    notify_to_ui(&main.audio_file_length);
    display_message(message_id);
}

void QLApp_::do_play_audio_file(QLWgtButton* button) {
    // Logged before the toggle, so on_state is still the old state: a button that is on is about
    // to pause, one that is off is about to play.
    send_log_play_control("song_control", mainWidgets().audio_file_position.value,
                          button->on_state ? "pause" : "play");
    do_play_audio_file_without_log(button);
    // Read after the call, when a refused start has already switched the button off again, so only
    // real playback is signalled.
    if (button->on_state) {
        signal_activity(kActivityBackingTrack);
    }
}

// Starts or pauses the track without a log entry, which do_leave_with_log() relies on for its
// automatic stop. The toggle is announced at once, so a refusal further down has to switch the
// button back and announce it again.
void QLApp_::do_play_audio_file_without_log(QLWgtButton* button) {
    QLMainWidgets& main = mainWidgets();
    toggle(*button);
    notify_to_ui(button);
    if (!button->on_state) {
        // Pausing passes false where do_stop_audio_file() passes true, and the shown position is
        // left alone.
        m_player.stopBackingTrack(false);
        main.source_cell = QL_VIEW_STATE_SHOW;
        notify_to_ui(&main.player_source);
        display_message(kMessageNone);
        return;
    }
    // Counts this engine's own file recording as well as a recording by anyone in the rack.
    const bool anyone_recording = main.file_recording.on_state || getStudio().getRack()->isAnyoneRecording();
    int refusal = kMessageNone;
    // A setting of 1 allows playback during a recording. The player is asked to start only if this
    // test does not refuse, so a refused start never reaches it.
    if (main.audio_file_play_on_rec.value != 1 && anyone_recording) {
        refusal = kMessagePlaybackRefusedWhileRecording;
    } else if (!m_player.startBackingTrack()) {
        refusal = kMessagePlaybackNotStarted;
    }
    if (refusal != kMessageNone) {
        m_player.forgetBackingTrack();
        button->on_state = false;
        notify_to_ui(button);
        display_message(refusal);
        return;
    }
    // The choice between file and metronome is unavailable while the track plays; pausing or
    // stopping shows it again.
    main.source_cell = QL_VIEW_STATE_NOOP;
    notify_to_ui(&main.player_source);
    display_message(kMessageNone);
}

void QLApp_::do_stop_audio_file(QLWgtButton* button) {
    QLMainWidgets& main = mainWidgets();
    m_player.stopBackingTrack(true);
    display_message(kMessageNone);
    notify_to_ui(button);
    main.audio_file_position.value = 0;
    notify_to_ui(&main.audio_file_position);
    main.audio_file_shown_position.value = 0;
    notify_to_ui(&main.audio_file_shown_position);
    // Set to false instead of toggled, so the handler can also run when nothing is playing, as it
    // does whenever a file is chosen.
    main.audio_file_play.on_state = false;
    notify_to_ui(&main.audio_file_play);
    main.source_cell = QL_VIEW_STATE_SHOW;
    notify_to_ui(&main.player_source);
    send_log_play_control("song_control", main.audio_file_position.value, "stop");
}

// The button's state is read again by do_edit_audio_file(), so a choice made while no file is open
// takes effect at the next open.
void QLApp_::do_repeat_audio_file(QLWgtButton* button) {
    toggle(*button);
    notify_to_ui(button);
    rtp_ses_RepeatAudioFile(sessionContext(), button->on_state ? 1 : 0);
    send_log_play_control("song_control", mainWidgets().audio_file_position.value,
                          button->on_state ? "repeat_on" : "repeat_off");
}

void QLApp_::do_set_audio_file_pos(QLWgtVolume* fader, int value) {
    QLMainWidgets& main = mainWidgets();
    rtp_ses_SeekAudioFile(sessionContext(), value);
    RTP_SES_AUDFILEINFO info{};
    // The widgets take the position the player reports after the seek, which may differ from the
    // one asked for. If the query fails, the fader keeps its old value and the log below carries
    // that.
    if (rtp_ses_GetAudioFileInfo(sessionContext(), &info) == RTP_SES_OK && info.open != 0) {
        fader->value = static_cast<std::int32_t>(info.position);
        main.audio_file_shown_position.value = static_cast<std::int32_t>(info.position);
        notify_to_ui(fader);
        notify_to_ui(&main.audio_file_shown_position);
    }
    send_log_play_control("song_control", fader->value, "seek");
}

// Switches the shared player between the backing track (0) and the metronome (1); other values
// change nothing. The fader's value is stored last, after the chosen source has been prepared.
void QLApp_::do_select_mef(QLWgtVolume* fader, int value) {
    if (value == fader->value) {
        return;
    }
    QLMainWidgets& main = mainWidgets();
    // One player serves both sources, so the switch is refused while either runs. The notice puts
    // the fader back to its stored value.
    if (m_player.isBackingTrackPlaying() || m_player.isMetronomeRunning()) {
        notify_to_ui(fader);
        return;
    }
    if (value == 1) {
        main.file_cell = QL_VIEW_STATE_NOOP;
        main.transport_cell = QL_VIEW_STATE_NOOP;
        main.metronome_cell = QL_VIEW_STATE_SHOW;
        initialize_metronome();
    } else if (value == 0) {
        main.file_cell = QL_VIEW_STATE_SHOW;
        // Without a file name the transport stays at NOOP. The file edit's handler, run just
        // below, sets this cell again according to whether the open succeeds.
        main.transport_cell = main.audio_file.text.empty() ? QL_VIEW_STATE_NOOP : QL_VIEW_STATE_SHOW;
        main.metronome_cell = QL_VIEW_STATE_NOOP;
        // Opens the file again for the player.
        main.audio_file.DoIt(std::string(main.audio_file.text));
        // The player may still have the metronome's level, so the file fader's value is sent
        // again.
        send_level(RTP_SES_DEV_VOL_PLAYER, main.audio_file_volume.value);
    } else {
        return;
    }
    fader->value = value;
    notify_to_ui(kWholePanel, kMainPanel, std::string());
}

// ---- metronome ----

void QLApp_::do_start_stop_metronome(QLWgtButton* button) {
    // The toggle happens before the log entry here, so on_state below is the new state, the
    // reverse of do_play_audio_file().
    do_start_stop_metronome_without_log(button);
    send_log_play_control("metronome_control", mainWidgets().metronome_tempo.value,
                          button->on_state ? "play" : "stop");
    if (button->on_state) {
        signal_activity(kActivityMetronome);
    }
}

// Also called by do_leave_with_log(), which needs the stop without a log entry. The click counter
// is set to 0 before it is shown, so a new run does not open with the last count.
void QLApp_::do_start_stop_metronome_without_log(QLWgtButton* button) {
    QLMainWidgets& main = mainWidgets();
    toggle(*button);
    notify_to_ui(button);
    if (button->on_state) {
        m_player.startMetronome(main.metronome_tones.selected_index);
        main.click_count.value = 0;
        main.click_cell = QL_VIEW_STATE_SHOW;
        // Keeps the user from changing the source while the metronome holds the shared player.
        main.source_cell = QL_VIEW_STATE_NOOP;
    } else {
        m_player.stopMetronome();
        main.click_cell = QL_VIEW_STATE_HIDE;
        main.source_cell = QL_VIEW_STATE_SHOW;
    }
    notify_to_ui(&main.click_count);
    notify_to_ui(&main.player_source);
}

void QLApp_::do_set_metronome_tempo(QLWgtVolume* fader, int value) {
    // Requests are limited to 30 to 300 first, so 20 becomes 30. A result of 0 means that no tempo
    // was taken, and the fader then keeps its value.
    const int taken = set_metronome_tempo(std::clamp(value, 30, 300));
    if (taken != 0) {
        fader->value = taken;
        notify_to_ui(fader);
    }
}

void QLApp_::do_select_metronome_tone(QLWgtList* list, int index) {
    if (index == list->selected_index) {
        return;
    }
    list->selected_index = index;
    notify_to_ui(list);
    // A running metronome gets the new tone at once. A stopped one needs nothing here, because the
    // start passes the selected index to the player.
    if (m_player.isMetronomeRunning()) {
        set_metronome_tone(index);
    }
}

// ---- room entry and session ----

void QLApp_::do_edit(QLWgtEdit* edit, const std::string& text) {
    edit->text = text;
}

// The message is announced together with the buttons because update_join_buttons_view_state() also
// resets the message when their state changes.
void QLApp_::announce_join_buttons() {
    QLMainWidgets& main = mainWidgets();
    notify_to_ui(&main.join_owner);
    notify_to_ui(&main.join_member);
    notify_to_ui(&main.message);
}

void QLApp_::do_edit_room_nick(QLWgtEdit* edit, const std::string& text) {
    edit->text = text;
    notify_to_ui(edit);
    // True only when the join cell changed, so further typing in a nickname that is already
    // non-empty causes no new announcement of the buttons.
    if (update_join_buttons_view_state()) {
        announce_join_buttons();
    }
}

void QLApp_::do_edit_service_user_id(QLWgtEdit* edit, const std::string& text) {
    QLMainWidgets& main = mainWidgets();
    edit->text = text;
    // 2 in session whatever the text, otherwise 1 with a user id and 0 without; leave() applies
    // the same 1 or 0.
    main.login_state.value = m_session_state == kSessionInSession ? 2 : (!text.empty() ? 1 : 0);
    notify_to_ui(&main.login_state);
    // join() hides the join cell, and working it out again during an entry or a session could
    // bring it back, so this is done only when idle.
    if (m_session_state == kSessionIdle) {
        update_join_buttons_view_state();
        announce_join_buttons();
    }
    if (!text.empty()) {
        send_log_log_in();
    }
}

// Turns the pressed join button into a join mode by its widget id and tries to enter. Afterwards
// the button is on only if join() returned true.
void QLApp_::do_enter(QLWgtButton* button) {
    if (!uriDataSource()) {
        return;
    }
    // Join button widget ids and their join modes: 24 gives mode 0, 25 gives 1 and 26 gives 2, the
    // time-limited one. A button with another id is ignored.
    static const std::map<int, int> join_modes = {{24, 0}, {25, 1}, {26, 2}};
    const auto mode = join_modes.find(button->widget_id);
    if (mode == join_modes.end()) {
        return;
    }
    QLMainWidgets& main = mainWidgets();
    // Runs the nickname edit's own handler before the join begins.
    main.room_nick.DoIt();
    // Counts as on during the join, so checked_join_button() can find it; the result then replaces
    // this value.
    button->on_state = true;
    button->on_state = join(mode->second, main.room_id.text, main.room_password.text);
}

void QLApp_::do_leave(QLWgtButton* button) {
    do_leave_with_log(button, "by user");
}

// For callers that have a reason but no button: the main panel's leave button stands in for it.
void QLApp_::do_leave_with_log(const std::string& reason) {
    do_leave_with_log(&mainWidgets().leave, reason);
}

// Leaves the session, then stops what still runs, and only then resets the engine. leave() clears
// the session state and the view cells, so the recording and the player have to be dealt with
// before it.
void QLApp_::do_leave_with_log(QLWgtButton* button, const std::string& reason) {
    QLMainWidgets& main = mainWidgets();
    rtp_ses_Leave(sessionContext());
    if (main.file_recording.on_state) {
        do_start_stop_file_recording(&main.file_recording);
    }
    // The variants without a log entry are used, since these stops follow from leaving and are not
    // presses of the player's buttons. Both handlers toggle, so they are called only for something
    // that is running.
    if (m_player.isMetronomeRunning()) {
        do_start_stop_metronome_without_log(&main.metronome);
    } else if (m_player.isBackingTrackPlaying()) {
        do_play_audio_file_without_log(&main.audio_file_play);
    }
    // The driver is restarted only when the settings panel is not presented and the engine is not
    // suspended.
    if (!isPresentedSettingsPanel() && !m_suspended) {
        m_audio_driver->Stop();
        start_audio_driver();
    }
    button->on_state = true;
    leave();
    button->on_state = false;
    // The entry carries the time since the session's start, in milliseconds.
    send_log_leave_room(QLMachDep::SystemTimeMsec() - m_session_start_time, reason);
}

void QLApp_::do_room_publish(QLWgtButton* button) {
    toggle(*button);
    notify_to_ui(button);
}

void QLApp_::do_toggle_check(QLWgtButton* button) {
    toggle(*button);
    notify_to_ui(button);
}

// ---- room connection ----

void QLApp_::do_invoke_connect_room(QLWgtButton* /*button*/) {
    // Only one connection at a time: a request is accepted in state 0 alone, so a second press
    // during a request or a connection does nothing.
    if (m_room_connection_state != 0) {
        return;
    }
    QLMainWidgets& main = mainWidgets();
    RTP_SES_ROOMINVITEPRM invite;
    invite.room_id = main.linked_room_id.text;
    invite.password = main.linked_room_password.text;
    // On failure the state stays 0 and the connect button stays in place, so the user can try
    // again. The failure appears in the connection status.
    if (rtp_ses_StartRoomConnect(sessionContext(), &invite) != RTP_SES_OK) {
        main.connection_status.value = kMessageRoomConnectFailed;
        notify_to_ui(&main.connection_status);
        if (QLAppMessages::sendsErrorEvent(kMessageRoomConnectFailed)) {
            send_log_error_message(kMessageRoomConnectFailed);
        }
        return;
    }
    main.connect_cell = QL_VIEW_STATE_HIDE;
    main.cancel_cell = QL_VIEW_STATE_SHOW;
    main.connection_status.value = kConnectionRequested;
    notify_to_ui(&main.connect_room);
    notify_to_ui(&main.cancel_room_connection);
    notify_to_ui(&main.connection_status);
    // State 1 means requested. do_cr_cancel() accepts it, while do_mbr_cr_end() waits for state 2.
    m_room_connection_state = 1;
}

// Withdraws a request (state 1) or ends a connection (state 2). Clearing the state before the
// session call makes a repeated press harmless, as the first test then returns.
void QLApp_::do_cr_cancel(QLWgtButton* /*button*/) {
    if (m_room_connection_state != 1 && m_room_connection_state != 2) {
        return;
    }
    QLMainWidgets& main = mainWidgets();
    m_room_connection_state = 0;
    RTP_SES_ROOMINFO room;
    room.room_id = main.linked_room_id.text;
    rtp_ses_EndRoomConnect(sessionContext(), &room);
    main.connect_cell = QL_VIEW_STATE_SHOW;
    main.cancel_cell = QL_VIEW_STATE_HIDE;
    main.connection_status.value = 0;
    notify_to_ui(&main.connect_room);
    notify_to_ui(&main.cancel_room_connection);
    notify_to_ui(&main.connection_status);
}

// ---- recording to a file ----

void QLApp_::do_edit_recf(QLWgtEdit* edit, const std::string& text) {
    // A text of blanks alone counts as no name, so two spaces become an empty string; a name with
    // other characters keeps its blanks.
    const std::string name = hasNonBlank(text) ? text : std::string();
    // An unchanged name returns here, before the code that would stop a running recording.
    if (name == edit->text) {
        return;
    }
    QLMainWidgets& main = mainWidgets();
    const QL_VIEW_STATE previous_cell = main.recording_cell;
    // A running recording is stopped before the new name is stored, because the stop handler reads
    // the name field and reports that name to the event hook.
    if (main.file_recording.on_state) {
        do_start_stop_file_recording(&main.file_recording);
    }
    main.recording_open_mode.value = 0;
    edit->text = name;
    notify_to_ui(edit);
    if (m_session_state == kSessionInSession && !name.empty()) {
        // A time-limited entry (join mode 2) cannot record.
        main.recording_cell =
            main.time_limited_cell == QL_VIEW_STATE_SHOW ? QL_VIEW_STATE_NOOP : QL_VIEW_STATE_SHOW;
    } else {
        main.recording_cell = QL_VIEW_STATE_NOOP;
    }
    notify_to_ui(&main.file_recording);
    // The open mode shares the recording cell's availability, so it is announced only when the
    // cell changed.
    if (main.recording_cell != previous_cell) {
        notify_to_ui(&main.recording_open_mode);
    }
}

void QLApp_::do_set_recf_open_mode(QLWgtVolume* fader, int value) {
    // Takes 0 or 1 only, and nothing while a file is being recorded.
    if ((value == 0 || value == 1) && value != fader->value && !mainWidgets().file_recording.on_state) {
        fader->value = value;
    }
}

// Starts or stops recording to the named file. On a start that fails, the button stays off, is
// announced again and a message tells the reason; the recorder's start is announced only after it
// has succeeded.
void QLApp_::do_start_stop_file_recording(QLWgtButton* button) {
    QLMainWidgets& main = mainWidgets();
    const std::string name = main.recording_file_name.text;
    const RTP_SES_OPEN_MODE mode = static_cast<RTP_SES_OPEN_MODE>(main.recording_open_mode.value);
    // The open mode serves for one press: it is read above and set back to 0 here, even if the
    // start is then refused.
    main.recording_open_mode.value = 0;
    // Blocks only the start for a time-limited entry; a recording that is already on can still be
    // stopped.
    if (!button->on_state && main.time_limited_cell == QL_VIEW_STATE_SHOW) {
        return;
    }
    const std::shared_ptr<VELTRANO::Rack> rack = getStudio().getRack();
    if (button->on_state) {
        m_recorder.stopFile();
        button->on_state = false;
        notify_to_ui(button);
        main.recording_time_cell = QL_VIEW_STATE_HIDE;
        notify_to_ui(&main.recording_time);
        // Sent after the file has stopped, together with whether a member or the room connection
        // is still recording.
        m_recorder.announceFileStop(recording_rooms(), rack->isMemberRecording(),
                                    rack->isRoomConnectionRecording());
        display_message(kMessageNone);
        eventHook()->OnAudioRecordingStopped(name);
        return;
    }
    switch (m_recorder.startFile(name, mode, QLMachDep::SystemTimeMsec())) {
        case QLAppFileRecordingStart::started:
            break;
        case QLAppFileRecordingStart::name_refused:
            notify_to_ui(button);
            display_message(kMessageRecFileNameRefused);
            return;
        case QLAppFileRecordingStart::not_started:
            notify_to_ui(button);
            display_message(kMessageRecordingNotStarted);
            return;
        case QLAppFileRecordingStart::not_opened:
        case QLAppFileRecordingStart::none:
            notify_to_ui(button);
            display_message(kMessageRecFileNotOpened);
            return;
    }
    button->on_state = true;
    notify_to_ui(button);
    main.recording_time_cell = QL_VIEW_STATE_SHOW;
    main.recording_time.value = 0;
    notify_to_ui(&main.recording_time);
    // Unless the setting is 1, a playing track gives way to the recording. DoIt() presses the play
    // button, whose handler clears the message on pausing, so message 35 has to be shown after it.
    if (main.audio_file_play_on_rec.value != 1 && m_player.isBackingTrackPlaying()) {
        main.audio_file_play.DoIt();
        display_message(kMessagePausedForRecording);
    } else {
        display_message(kMessageNone);
    }
    m_recorder.announceFileStart(recording_rooms());
    signal_activity(kActivityRecording);
}

// ---- audio tests ----

void QLApp_::do_rec_test(QLWgtButton* button) {
    const QLMainWidgets& main = mainWidgets();
    toggle(*button);
    notify_to_ui(button);
    if (!button->on_state) {
        send_level(RTP_SES_DEV_VOL_CAPTURE, 0);
        // The two tests share the audio driver. The input is silenced in any case, but the driver
        // is released only when the playback test is off too.
        if (main.play_test.on_state) {
            return;
        }
        release_audio_driver_after_test();
        return;
    }
    if (!main.play_test.on_state) {
        hold_audio_driver_for_test();
    }
    send_level(RTP_SES_DEV_VOL_CAPTURE, main.mic_volume.value);
    // The own console gets full level under a default member id, as the test needs no session
    // member.
    m_levels.sendConsole(true, kUnityLevel, kUnityLevel, rtp_ses::MemberID());
}

void QLApp_::do_play_test(QLWgtButton* button) {
    const QLMainWidgets& main = mainWidgets();
    toggle(*button);
    notify_to_ui(button);
    if (!button->on_state) {
        // The test file stops in any case; the driver stays up if the recording test still needs
        // it.
        rtp_ses_StopAudioFile(sessionContext());
        if (main.rec_test.on_state) {
            return;
        }
        release_audio_driver_after_test();
        return;
    }
    // Without the recording test the input is silenced before the driver starts, so the microphone
    // is not heard during playback. With it, the driver is already held and the input level is
    // left alone.
    if (!main.rec_test.on_state) {
        send_level(RTP_SES_DEV_VOL_CAPTURE, 0);
        hold_audio_driver_for_test();
    }
    // The test uses the same player as the backing track, so that file is closed first. The levels
    // are sent before the start below, so the sound begins at the intended loudness.
    rtp_ses_CloseAudioFile(sessionContext());
    open_play_test_audio_file();
    send_level(RTP_SES_DEV_VOL_PLAYER, kUnityLevel);
    m_levels.sendConsole(true, kUnityLevel, kUnityLevel, rtp_ses::MemberID());
    rtp_ses_StartAudioFile(sessionContext());
}

// ---- sound quality ----

void QLApp_::do_select_quality(QLWgtList* list, int index) {
    if (index == list->selected_index) {
        return;
    }
    QLMainWidgets& main = mainWidgets();
    // The choice is only stored in the lists here and no session call is made, so unlike
    // do_mbr_set_quality() it cannot be refused.
    list->selected_index = index;
    notify_to_ui(list);
    int rate_class = 0;
    int codec_class = 0;
    int channels = 0;
    // A quality type stands for a rate, a codec and a channel count, so the three single lists
    // follow the chosen type.
    sq_params_from_sq_type(index, rate_class, codec_class, channels);
    select_rate_list(&main.sample_rates, rate_class);
    select_codec_list(&main.codecs, codec_class);
    select_chan_list(&main.channel_counts, channels);
    notify_to_ui(&main.sample_rates);
    notify_to_ui(&main.codecs);
    notify_to_ui(&main.channel_counts);
}

// The reverse of do_select_quality(): the quality type follows from the three single lists. The
// new selection is stored first because the rows are looked up from the lists themselves.
void QLApp_::do_select_audfmt(QLWgtList* list, int index) {
    if (index == list->selected_index) {
        return;
    }
    QLMainWidgets& main = mainWidgets();
    list->selected_index = index;
    notify_to_ui(list);
    const auto* rate = QLAppRowAt(QLSoundQuality::rateRows(), main.sample_rates.selected_index);
    const auto* codec = QLAppRowAt(QLSoundQuality::codecRows(), main.codecs.selected_index);
    const auto* channels = QLAppRowAt(QLSoundQuality::channelRows(), main.channel_counts.selected_index);
    // If a selection has no row, the quality list keeps its choice and is only announced again.
    if (rate != nullptr && codec != nullptr && channels != nullptr) {
        select_type_list(&main.quality_types,
                         sq_type_from_sq_params_strictly(rate->value, codec->codec_class, channels->value));
    }
    notify_to_ui(&main.quality_types);
}

// ---- MIDI, chat, environment checker, interpolation ----

void QLApp_::do_enable_midicontrol(QLWgtButton* button) {
    QLMainWidgets& main = mainWidgets();
    toggle(*button);
    notify_to_ui(button);
    // The device lists stay visible to the user interface as a cell state of their own: SHOW with
    // MIDI control on, NOOP with it off.
    main.midi_device_cell = button->on_state ? QL_VIEW_STATE_SHOW : QL_VIEW_STATE_NOOP;
    notify_to_ui(&main.midi_input_devices);
    notify_to_ui(&main.midi_output_devices);
}

void QLApp_::do_invoke_chat(QLWgtButton* /*button*/) {
    mainWidgets().chat_cell = QL_VIEW_STATE_SHOW;
}

void QLApp_::do_finish_chat(QLWgtPopup* /*popup*/, int /*answer*/) {
    mainWidgets().chat_cell = QL_VIEW_STATE_HIDE;
}

void QLApp_::do_edit_chat(QLWgtEdit* /*edit*/, const std::string& /*text*/) {}

void QLApp_::do_clear_chat_log(QLWgtButton* /*button*/) {
    QLWgtList& log = mainWidgets().chat_log;
    if (log.entries.empty()) {
        return;
    }
    // Entries and their values belong together and are cleared together; -1 marks that no entry is
    // selected. An empty log returned above without a notice.
    log.entries.clear();
    log.entry_values.clear();
    log.selected_index = -1;
    notify_to_ui(&log);
}

// Ends the audio tests and frees the audio driver before the checker starts. The order matters:
// input silenced, file stopped, driver stopped, and Start() last.
void QLApp_::do_invoke_envchecker(QLWgtButton* /*button*/) {
    QLMainWidgets& main = mainWidgets();
    send_level(RTP_SES_DEV_VOL_CAPTURE, 0);
    rtp_ses_StopAudioFile(sessionContext());
    m_audio_driver->Stop();
    m_audio_driver->SetViewState(QL_VIEW_STATE_SHOW);
    // Switched off directly, without the test handlers, since the driver has been stopped and its
    // panel shown again just above.
    main.rec_test.on_state = false;
    main.play_test.on_state = false;
    update_message(kMessageNone);
    main.checker_cell = QL_VIEW_STATE_SHOW;
    notify_to_ui(&main.message);
    notify_to_ui(kWholePanel, kMainPanel, std::string());
    notify_to_ui(kWholePanel, kEnvCheckerPanel, std::string());
    if (envChecker() != nullptr) {
        envChecker()->Start();
    }
}

void QLApp_::do_finish_envchecker(QLWgtPopup* /*popup*/, int /*answer*/) {
    QLMainWidgets& main = mainWidgets();
    // There may be no checker; the popup is closed and the main panel announced all the same.
    if (envChecker() != nullptr) {
        envChecker()->Stop();
    }
    main.checker_cell = QL_VIEW_STATE_HIDE;
    notify_to_ui(&main.message);
    notify_to_ui(kWholePanel, kMainPanel, std::string());
}

void QLApp_::do_switch_use_audintpol(QLWgtButton* button) {
    // Without preferences the button does not change, so it does not show a choice that could not
    // be stored.
    const std::shared_ptr<VELTRANO::Preferences> settings = preferences();
    if (!settings) {
        return;
    }
    toggle(*button);
    notify_to_ui(button);
    settings->setEnabledAudioInterpolation(button->on_state);
    // The choice is kept in two places, the preferences and this global, and both must be written
    // together.
    global_use_audintpol = button->on_state ? 1 : 0;
}
