// The member-console panels' handlers: levels, buffer, formats, mute and eject of one member, and the
// end of a room connection from its console. Main thread.

#include "QLAppEngine.h"
#include "QLAppHandlers_internal.h"
#include "QLMainWidgets.h"
#include "QLSoundQuality.h"

#include <QLPanelMember.h>
#include <Studio.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>

namespace {

// Panel ids of the consoles. do_mbr_eject() tests the range with both ends included, so panels 2
// to 12 belong to members, and 13 takes the room connection's path instead.
constexpr int kOwnConsolePanel = 2;
constexpr int kLastMemberPanel = 12;
constexpr int kRoomConnectionPanel = 13;

// The member consoles' handlers; each forwards to the engine member of the same name.

void do_mbr_eject(QLWgtButton* button) {
    QLAppForward<QLAppHandlers::do_mbr_eject>(button);
}

void do_mbr_set_volume(QLWgtVolume* fader, int value) {
    QLAppForward<QLAppHandlers::do_mbr_set_volume>(fader, value);
}

void do_mbr_set_panpot(QLWgtVolume* fader, int value) {
    QLAppForward<QLAppHandlers::do_mbr_set_panpot>(fader, value);
}

void do_mbr_set_buffer(QLWgtVolume* fader, int value) {
    QLAppForward<QLAppHandlers::do_mbr_set_buffer>(fader, value);
}

// Unlike its neighbours this handler has no engine member behind it: it finds the console through
// the button's entity_id and calls the session engine itself. Without an engine or a matching
// console nothing is sent, and the buffer fader keeps its value.
void do_mbr_restart_adjust(QLWgtButton* button) {
    QLApp_* engine = QLAppEngineOf(button);
    if (engine == nullptr) {
        return;
    }
    if (const QLPanelMember* console = engine->getStudio().getPanelMember(button->entity_id)) {
        // Size 0 hands the buffer back to the session engine's automatic adjustment.
        rtp_ses_ChangeRecvBufSize(engine->sessionContext(), console->member_id, 0);
    }
}

void do_mbr_set_quality(QLWgtList* list, int index) {
    QLAppForward<QLAppHandlers::do_mbr_set_quality>(list, index);
}

void do_mbr_set_audfmt(QLWgtList* list, int index) {
    QLAppForward<QLAppHandlers::do_mbr_set_audfmt>(list, index);
}

void do_mbr_mute(QLWgtButton* button) {
    QLAppForward<QLAppHandlers::do_mbr_mute>(button);
}

void do_mbr_offsetlog(QLWgtList* list, int index) {
    QLAppForward<QLAppHandlers::do_mbr_offsetlog>(list, index);
}

// Writes the limits only when both the engine and the console are found. Otherwise min and max
// keep what the caller put there, so the caller has to initialise them.
void get_buffer_range(const QLWgtVolume* fader, int& min, int& max) {
    QLApp_* engine = QLAppEngineOf(fader);
    if (engine == nullptr) {
        return;
    }
    if (const QLPanelMember* console = engine->getStudio().getPanelMember(fader->entity_id)) {
        min = static_cast<int>(console->buffer_min);
        max = static_cast<int>(console->buffer_max);
    }
}

// The table construct_consoles() gives to the consoles it builds. Designated initialisers must
// stay in the order in which the struct declares its fields, so a new handler goes in at its
// field's place.
constexpr QLPanelMemberHandlers kMemberConsoleHandlers{
    .eject = do_mbr_eject,
    .restart_adjust = do_mbr_restart_adjust,
    .mute = do_mbr_mute,
    .quality = do_mbr_set_quality,
    .audio_format = do_mbr_set_audfmt,
    .offset_log = do_mbr_offsetlog,
    .volume = do_mbr_set_volume,
    .panpot = do_mbr_set_panpot,
    .buffer = do_mbr_set_buffer,
    .buffer_range = get_buffer_range,
};

}  // namespace

// Builds the consoles and hands them to the studio, with app and panel id set before the push so
// that none arrives half set up. The list filler captures this, so the engine must outlive any use
// of it by the rack.
void QLApp_::construct_consoles() {
    for (int index = 0; index < static_cast<int>(VELTRANO::Studio::kPanelCount); ++index) {
        QLPanelMember console(kMemberConsoleHandlers);
        console.setApp(this);
        // The loop index counts from 0 while console panels start at 2: index 0 becomes panel 2,
        // index 1 becomes panel 3.
        console.setPanelId(index + kOwnConsolePanel);
        m_studio.pushPanelMember(console);
    }
    m_studio.getRack()->setFormatListFiller([this](QLPanelMember& panel) {
        initialize_audio_format_list(&panel.quality_list, &panel.rate_list, &panel.codec_list,
                                     &panel.channel_list);
    });
}

// Chooses by panel id between removing one member and ending the room connection; any other panel
// id does nothing. Without a room property the log entry still goes out, with an empty room id and
// name.
void QLApp_::do_mbr_eject(QLWgtButton* button) {
    const std::optional<VELTRANO::RoomProperty> room = getStudioRoomProperty();
    const std::string room_id = room ? room->id : std::string();
    const std::string room_name = room ? room->parameter.name.value_or(std::string()) : std::string();
    if (button->panel_id >= kOwnConsolePanel && button->panel_id <= kLastMemberPanel) {
        QLPanelMember* console = getStudio().getPanelMember(button->entity_id);
        if (console == nullptr) {
            return;
        }
        // Copied out of the console first, so the eject and the removal below work with the same
        // id whatever happens to the console in between.
        const rtp_ses::MemberID member = console->member_id;
        send_log_eject(room_id, room_name, 0);
        rtp_ses_Eject(sessionContext(), member);
        on_delete_member(member);
    } else if (button->panel_id == kRoomConnectionPanel) {
        send_log_eject(room_id, room_name, 1);
        do_mbr_cr_end(button);
    }
}

// Acts only in connection state 2, whereas do_cr_cancel() also accepts state 1. The state returns
// to 0 before the session call, so a second press stops at the first test.
void QLApp_::do_mbr_cr_end(QLWgtButton* button) {
    if (m_room_connection_state != 2) {
        return;
    }
    m_room_connection_state = 0;
    QLMainWidgets& main = mainWidgets();
    RTP_SES_ROOMINFO room;
    room.room_id = main.linked_room_id.text;
    rtp_ses_EndRoomConnect(sessionContext(), &room);
    // The console may already be gone. Then only the removal is skipped; the connect button and
    // the status below are reset in either case.
    if (const QLPanelMember* console = getStudio().getPanelMember(button->entity_id)) {
        const rtp_ses::MemberID member = console->member_id;
        on_delete_member(member);
    }
    main.connect_cell = QL_VIEW_STATE_SHOW;
    main.connection_status_cell = QL_VIEW_STATE_SHOW;
    main.connection_status.value = 0;
    notify_to_ui(&main.connect_room);
    notify_to_ui(&main.connection_status);
}

// The fader is stored before the console lookup, so it moves even when there is no console to send
// for. The mute state travels beside the level instead of replacing it with 0, which lets
// do_mbr_mute() reuse this path with the same stored value.
void QLApp_::do_mbr_set_volume(QLWgtVolume* fader, int value) {
    const int stored = set_volume(fader, value);
    const QLPanelMember* console = getStudio().getPanelMember(fader->entity_id);
    if (console == nullptr) {
        return;
    }
    m_levels.sendConsoleLevel(fader->panel_id == kOwnConsolePanel, stored, console->mute.on_state,
                              console->member_id);
}

// The fader keeps the result of panOf(), not the raw input, and that same stored value is what
// gets sent, so display and session agree.
void QLApp_::do_mbr_set_panpot(QLWgtVolume* fader, int value) {
    fader->value = QLAppLevels::panOf(value);
    notify_to_ui(fader);
    const QLPanelMember* console = getStudio().getPanelMember(fader->entity_id);
    if (console == nullptr) {
        return;
    }
    m_levels.sendConsolePan(fader->panel_id == kOwnConsolePanel, fader->value, console->member_id);
}

// The lookup comes first here, unlike in the volume and pan handlers, because the console supplies
// the limits for the conversion. With no console the fader stays as it was.
void QLApp_::do_mbr_set_buffer(QLWgtVolume* fader, int value) {
    const QLPanelMember* console = getStudio().getPanelMember(fader->entity_id);
    if (console == nullptr) {
        return;
    }
    const std::uint32_t size = QLAppLevels::bufferSizeOf(value, console->buffer_min, console->buffer_max);
    fader->value = static_cast<std::int32_t>(size);
    notify_to_ui(fader);
    rtp_ses_ChangeRecvBufSize(sessionContext(), console->member_id, size);
}

// Changes a member's format by reading the current one, replacing rate, channel count and codec,
// and writing it back, so the other fields of the format survive. The lists change only after the
// session engine accepts.
void QLApp_::do_mbr_set_quality(QLWgtList* list, int index) {
    if (index == list->selected_index) {
        return;
    }
    QLPanelMember* console = getStudio().getPanelMember(list->entity_id);
    RTP_AUD_FMT format{};
    RTP_SES_CODEC codec = RTP_SES_CODEC_LINEAR16;
    if (console != nullptr &&
        rtp_ses_GetAudioFormat(sessionContext(), console->member_id, &format, &codec) == RTP_SES_OK) {
        int rate_class = 0;
        int codec_class = 0;
        int channels = 0;
        sq_params_from_sq_type(index, rate_class, codec_class, channels);
        // The format wants a frequency while the rate list is selected by class, so rate_class is
        // kept for select_rate_list() further down.
        format.rate = static_cast<std::uint32_t>(freq_from_sq_rate(rate_class));
        format.channels = static_cast<std::uint8_t>(channels);
        codec = static_cast<RTP_SES_CODEC>(rtp_ses_codec_from_sq_codec(codec_class));
        if (rtp_ses_SetAudioFormat(sessionContext(), console->member_id, &format, codec) == RTP_SES_OK) {
            list->selected_index = index;
            select_rate_list(&console->rate_list, rate_class);
            select_codec_list(&console->codec_list, codec_class);
            select_chan_list(&console->channel_list, channels);
            notify_to_ui(&console->rate_list);
            notify_to_ui(&console->codec_list);
            notify_to_ui(&console->channel_list);
        }
    }
    // Also after a refusal, so the list shows the old selection again.
    notify_to_ui(list);
}

// One handler serves the channel, codec and rate lists and tells them apart by widget_id. It
// replaces the one chosen property and sends the other two as the session engine reported them.
// The early exits after the lookup announce the list again so that it shows its stored selection.
void QLApp_::do_mbr_set_audfmt(QLWgtList* list, int index) {
    if (index == list->selected_index) {
        return;
    }
    QLPanelMember* console = getStudio().getPanelMember(list->entity_id);
    RTP_AUD_FMT format{};
    RTP_SES_CODEC codec = RTP_SES_CODEC_LINEAR16;
    if (console == nullptr ||
        rtp_ses_GetAudioFormat(sessionContext(), console->member_id, &format, &codec) != RTP_SES_OK) {
        notify_to_ui(list);
        return;
    }
    if (list->widget_id == QLPanelMember::kChannelList) {
        const auto* row = QLAppRowAt(QLSoundQuality::channelRows(), index);
        if (row == nullptr) {
            notify_to_ui(list);
            return;
        }
        format.channels = static_cast<std::uint8_t>(row->value);
    } else if (list->widget_id == QLPanelMember::kCodecList) {
        const auto* row = QLAppRowAt(QLSoundQuality::codecRows(), index);
        if (row == nullptr) {
            notify_to_ui(list);
            return;
        }
        codec = row->session_codec;
    } else if (list->widget_id == QLPanelMember::kRateList) {
        const auto* row = QLAppRowAt(QLSoundQuality::rateRows(), index);
        if (row == nullptr) {
            notify_to_ui(list);
            return;
        }
        format.rate = static_cast<std::uint32_t>(freq_from_sq_rate(row->value));
    } else {
        notify_to_ui(list);
        return;
    }
    if (rtp_ses_SetAudioFormat(sessionContext(), console->member_id, &format, codec) == RTP_SES_OK) {
        // Must come before the rows are looked up: when the list is one of this console's three,
        // the lookups below then see the new choice. With the rate list moved from row 0 to row 1,
        // the quality type is worked out from row 1.
        list->selected_index = index;
        const auto* rate = QLAppRowAt(QLSoundQuality::rateRows(), console->rate_list.selected_index);
        const auto* codec_row = QLAppRowAt(QLSoundQuality::codecRows(), console->codec_list.selected_index);
        const auto* channels =
            QLAppRowAt(QLSoundQuality::channelRows(), console->channel_list.selected_index);
        // If one of the three selections has no row, the quality list keeps its old selection and
        // is still announced.
        if (rate != nullptr && codec_row != nullptr && channels != nullptr) {
            select_type_list(&console->quality_list,
                             sq_type_from_sq_params(rate->value, codec_row->codec_class, channels->value));
        }
        notify_to_ui(&console->quality_list);
    }
    notify_to_ui(list);
}

void QLApp_::do_mbr_mute(QLWgtButton* button) {
    QLPanelMember* console = getStudio().getPanelMember(button->entity_id);
    button->on_state = !button->on_state;
    notify_to_ui(button);
    if (console == nullptr) {
        return;
    }
    // Runs the volume fader again with its unchanged value, so that do_mbr_set_volume() sends the
    // level together with the mute state. The button therefore has to be toggled before this call.
    console->volume.DoIt(console->volume.value);
    send_log_mute(button->on_state ? 1 : 0, console->member_id);
}

void QLApp_::do_mbr_offsetlog(QLWgtList* /*list*/, int /*index*/) {}
