// The engine's smaller services around a room session: its player operations (forwarded to its player), the
// audio test mode and the reception panel, the MIDI lists, the members' recording state, the user's profile,
// the VST-mode indicator, the member login snapshot and a few console operations.

#include "QLAppEngine.h"

#include "QLAppRecordingRule.h"

#include <IQLAppAudioDriver.h>
#include <IQLMIDIPort.h>
#include <ProfileDataSource.h>
#include <QLAppDependency.h>
#include <QLPanelMember.h>
#include <QLWgtIcon.h>
#include <QlAudFileCodecs.h>
#include <Rack.h>
#include <ReceptionDataSource.h>
#include <SettingsManagerDelegate.h>
#include <VTRoomDelegate.h>

namespace {

// Compared with the driver list's integer values in update_vst_mode_view_state, not with a list
// index.
constexpr std::int32_t kVstModeNameId = 21;
constexpr int kMessageMemberRecording = 36;

}  // namespace

void QLApp_::initialize_metronome_tone_list() {
    QLAppPlayer::fillMetronomeToneList(mainWidgets().metronome_tones);
}

// Opens the metronome first, then hands the player the volume and tempo held in the widgets, so
// the sound matches what the panel shows.
void QLApp_::initialize_metronome() {
    m_player.openMetronome();
    send_level(RTP_SES_DEV_VOL_PLAYER, mainWidgets().metronome_volume.value);
    set_metronome_tempo(mainWidgets().metronome_tempo.value);
}

int QLApp_::set_metronome_tempo(int tempo) {
    return m_player.setMetronomeTempo(tempo);
}

bool QLApp_::set_metronome_tone(int tone) {
    return QLAppPlayer::setMetronomeTone(tone);
}

std::uint32_t QLApp_::open_play_test_audio_file() {
    return m_player.openPlayTestFile(selected_sample_rate());
}

// Player and driver are both stopped before the driver detects again, and the test file is opened
// only after that. The capture level goes to 0 as a sent level only: mic_volume.value is left
// alone, which lets closeReceptionPanel reapply it later.
void QLApp_::initialize_audio_test_mode() {
    QLMainWidgets& w = mainWidgets();
    m_player.stopAndClose();
    send_level(RTP_SES_DEV_VOL_CAPTURE, 0);
    m_audio_driver->Stop();
    m_audio_driver->Detect();
    open_play_test_audio_file();
    // Only for a non-zero player source: a running metronome is stopped through its own routine,
    // and the player level is taken from the audio file's volume.
    if (w.player_source.value != 0) {
        if (m_player.isMetronomeRunning()) {
            do_start_stop_metronome_without_log(&w.metronome);
        }
        send_level(RTP_SES_DEV_VOL_PLAYER, w.audio_file_volume.value);
    }
    // The states are written directly rather than through DoIt, so clearing a button here does not
    // run its action. The player and driver have already been stopped above.
    w.audio_file_play.on_state = false;
    w.audio_file_position.value = 0;
    w.audio_file_shown_position.value = 0;
    w.rec_test.on_state = false;
    w.play_test.on_state = false;
    w.metronome.on_state = false;
    m_audio_driver->SetViewState(QL_VIEW_STATE_SHOW);
    notify_to_ui(&w.rec_test);
    notify_to_ui(&w.play_test);
}

// Puts only the widgets back to their empty state; the player itself is not touched, so a caller
// that also wants the file closed has to do that separately.
void QLApp_::reset_audf_ui() {
    QLMainWidgets& w = mainWidgets();
    w.transport_cell = QL_VIEW_STATE_NOOP;
    w.audio_file.text.clear();
    notify_to_ui(&w.audio_file);
    w.audio_file_play.on_state = false;
    notify_to_ui(&w.audio_file_play);
    w.audio_file_position.value = 0;
    notify_to_ui(&w.audio_file_position);
    w.audio_file_shown_position.value = 0;
    notify_to_ui(&w.audio_file_shown_position);
    w.audio_file_length.value = 0;
    notify_to_ui(&w.audio_file_length);
}

// The source is switched to 0 through its own action before the test mode starts, because
// initialize_audio_test_mode reads the same value to decide about the metronome and the level.
void QLApp_::presentReceptionPanel() {
    QLMainWidgets& w = mainWidgets();
    m_player.forgetBackingTrack();
    if (w.player_source.value != 0) {
        w.player_source.DoIt(0);
    }
    initialize_audio_test_mode();
    notify_to_ui(-1, 1, "");
}

// Leaves the test mode: stop, save the settings, then bring the normal state back. Without a
// settings delegate it returns before changing anything, so the player and driver stay as they
// were.
void QLApp_::closeReceptionPanel() {
    const std::shared_ptr<VELTRANO::SettingsManagerDelegate> delegate = settingsDelegate();
    if (!delegate) {
        return;
    }
    QLMainWidgets& w = mainWidgets();
    m_player.stopAndClose();
    m_audio_driver->Stop();
    m_audio_driver->SetViewState(QL_VIEW_STATE_SHOW);
    delegate->save();
    update_vst_mode_view_state();
    send_log_device_setting();
    // The driver was stopped above, so with any value other than 1 this method leaves it stopped.
    if (m_driver_auto_start == 1) {
        start_audio_driver();
    }
    // Each volume is passed its own current value to run its action again, since the test mode
    // sent levels that differ from these settings.
    w.mic_volume.DoIt(w.mic_volume.value);
    w.audio_file_volume.DoIt(w.audio_file_volume.value);
    restore_player();
}

bool QLApp_::isPresentedReception() {
    const std::shared_ptr<VELTRANO::QLAppDependency> core = dependency();
    const std::shared_ptr<VELTRANO::ReceptionDataSource> reception =
        core ? core->receptionDataSource() : nullptr;
    return reception && reception->getNominee().has_value();
}

// Fills the list from the endpoints and selects the saved name. An unknown name leaves index 0;
// names A, B, B with B saved give index 2. With no endpoints the list holds a single "--" and
// takes inert_cell, so index 0 is valid in either case.
void QLApp_::initialize_midi_list(QLWgtList* list, const QL_VIEW_STATE* cell, const QL_VIEW_STATE* inert_cell,
                                  const std::vector<QLMIDIEndPoint>& endpoints,
                                  const std::string& selected_name) {
    list->entries.clear();
    list->selected_index = 0;
    if (endpoints.empty()) {
        list->entries = {"--"};
        list->view_state = inert_cell;
    } else {
        for (std::size_t i = 0; i < endpoints.size(); ++i) {
            list->entries.push_back(endpoints[i].name);
            if (endpoints[i].name == selected_name) {
                list->selected_index = static_cast<std::int32_t>(i);  // the last match wins
            }
        }
        list->view_state = cell;
    }
    // Runs after both branches so that entry_values has exactly one element per entry, the "--"
    // placeholder included.
    list->entry_values.assign(list->entries.size(), -1);
}

// True means "no failure", not "port open": a list that is not shown also returns true. False
// means no endpoint matched or the port's own Open failed.
bool QLApp_::open_midi_port(IQLMIDIPort* port, QLWgtList* list) {
    if (list->ViewState() != QL_VIEW_STATE_SHOW) {
        return true;  // MIDI control is off or there is nothing to open
    }
    const std::vector<QLMIDIEndPoint>& endpoints = port->EndPointList();
    if (endpoints.empty() || list->selected_index < 0 ||
        static_cast<std::size_t>(list->selected_index) >= list->entries.size()) {
        return false;
    }
    // The endpoint is looked up by name, not by index, because the port's present endpoints may
    // differ from those the list was filled with. The first match is opened.
    const std::string& wanted = list->entries[static_cast<std::size_t>(list->selected_index)];
    for (const QLMIDIEndPoint& endpoint : endpoints) {
        if (endpoint.name == wanted) {
            return port->Open(endpoint);
        }
    }
    return false;
}

QLAppRecordingRooms QLApp_::recording_rooms() {
    return {mainWidgets().room_id.text, mainWidgets().linked_room_id.text};
}

void QLApp_::send_recording_event_to_myroom(bool recording) {
    m_recorder.announce(mainWidgets().room_id.text, recording);
}

void QLApp_::send_recording_event_to_roomcon(bool recording) {
    m_recorder.announce(mainWidgets().linked_room_id.text, recording);
}

// Any room value other than own or linked sends nothing, which lets the recording rule answer that
// no announcement is due.
void QLApp_::send_recording_event_to(QLAppRecordingRoom room, bool recording) {
    if (room == QLAppRecordingRoom::own) {
        send_recording_event_to_myroom(recording);
    } else if (room == QLAppRecordingRoom::linked) {
        send_recording_event_to_roomcon(recording);
    }
}

// A repeated start for a console already marked as recording is ignored, so it neither touches
// playback nor announces again.
void QLApp_::on_recv_recstate_start(QLPanelMember& console) {
    if (console.recording.value != 0) {
        return;
    }
    const std::shared_ptr<VELTRANO::Rack> rack = getStudio().getRack();
    // Read before this console is marked, so its own new state cannot count as an earlier
    // recording. The stop handler reads the same query after clearing the mark, for the matching
    // reason.
    const bool earlier = rack && rack->isMemberRecording();
    console.recording.value = 1;
    notify_to_ui(&console.recording);
    QLMainWidgets& w = mainWidgets();
    // Playback is interrupted only if the user has not allowed it during recording (value 1) and a
    // backing track is really playing; DoIt would otherwise act on an idle player.
    if (w.audio_file_play_on_rec.value != 1 && m_player.isBackingTrackPlaying()) {
        w.audio_file_play.DoIt();
        display_message(kMessageMemberRecording);
        update_message(0);
    }
    send_recording_event_to(
        QLAppRecordingRule::onStart(console.member_id.roomKind(), earlier, w.file_recording.Value() != 0),
        true);
}

// Mirror of the start handler: a stop without a preceding start is ignored. Playback is not
// resumed here.
void QLApp_::on_recv_recstate_stop(QLPanelMember& console) {
    if (console.recording.value != 1) {
        return;
    }
    console.recording.value = 0;
    notify_to_ui(&console.recording);
    const std::shared_ptr<VELTRANO::Rack> rack = getStudio().getRack();
    const bool still = rack && rack->isMemberRecording();
    send_recording_event_to(QLAppRecordingRule::onStop(console.member_id.roomKind(), still,
                                                       mainWidgets().file_recording.Value() != 0),
                            false);
}

// Returns true once a profile source exists, even if no nickname was applied. The lock flags are
// refreshed on every such call, and a missing answer counts as not locked.
bool QLApp_::apply_user_profile() {
    const std::shared_ptr<VELTRANO::QLAppDependency> core = dependency();
    const std::shared_ptr<VELTRANO::ProfileDataSource> source = core ? core->profileDataSource() : nullptr;
    if (!source) {
        return false;
    }
    // A nickname or avatar taken from the linked account is changed there, not here.
    m_nickname_locked = source->isLinkedNickname().value_or(false);
    m_avatar_locked = source->isLinkedAvatar().value_or(false);
    const std::optional<std::string> nickname = source->getNickname();
    // The nickname field and its cell change only in session state 0; in other states the shown
    // name stays as it is.
    if (nickname && sessionState() == 0) {
        QLMainWidgets& w = mainWidgets();
        w.room_nick.text = *nickname;
        w.nickname_cell = m_nickname_locked ? QL_VIEW_STATE_NOOP : QL_VIEW_STATE_SHOW;
        notify_to_ui(&w.room_nick);
        if (update_join_buttons_view_state()) {
            notify_to_ui(&w.join_owner);
            notify_to_ui(&w.join_member);
            notify_to_ui(&w.message);
        }
    }
    return true;
}

void QLApp_::update_vst_mode_view_state() {
    QLMainWidgets& w = mainWidgets();
    QLWidgetBinder* drivers = m_audio_driver->Target(1);
    const std::vector<std::int32_t>& values = drivers->IntList();
    const int index = drivers->Value();
    // The selected index must lie inside the value list before it is used. With values {5, 21},
    // index 1 shows the indicator, while index 0, -1 or 2 hides it.
    const bool vst_mode = index >= 0 && static_cast<std::size_t>(index) < values.size() &&
                          values[static_cast<std::size_t>(index)] == kVstModeNameId;
    w.vst_mode_cell = vst_mode ? QL_VIEW_STATE_SHOW : QL_VIEW_STATE_HIDE;
    notify_to_ui(&w.vst_mode);
}

// Returns null for an empty client id without asking the studio, so callers must check the result.
QLPanelMember* QLApp_::find_member(const rtp_ses::MemberID& member) {
    if (member.clientId().empty()) {
        return nullptr;
    }
    return getStudio().getPanelMember(member.clientId());
}

// Without a rack the array keeps whatever the caller put in it.
void QLApp_::dump_member_login_status(std::array<rtp_ses::MemberID, 10>& members) {
    if (const std::shared_ptr<VELTRANO::Rack> rack = getStudio().getRack()) {
        rack->dumpMemberLoginStatus(members);
    }
}

bool QLApp_::login_member_changed(const std::array<rtp_ses::MemberID, 10>& snapshot,
                                  const std::array<rtp_ses::MemberID, 10>& now) const {
    return QLAppSettingsPanel::memberArrived(m_member_limit, snapshot, now);
}

// Clears the member and hides one cell; initialize_member_view_state builds on this and hides the
// other two as well. Neither notifies the UI.
void QLApp_::reset_member_view_state(QLPanelMember& console) {
    console.member_id = rtp_ses::MemberID();
    console.cell_a = QL_VIEW_STATE_HIDE;
}

void QLApp_::initialize_member_view_state(QLPanelMember& console) {
    reset_member_view_state(console);
    console.cell_b = QL_VIEW_STATE_HIDE;
    console.cell_c = QL_VIEW_STATE_HIDE;
}

bool QLApp_::set_icon_uri(QLWgtIcon* icon, const std::string& address) {
    const bool http = address.starts_with("http://") && address.size() >= 8;
    const bool https = address.starts_with("https://") && address.size() >= 9;
    if (!(http || https) || address == icon->text) {
        return false;
    }
    icon->value = -1;
    icon->text = address;
    return true;
}
