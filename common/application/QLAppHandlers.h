#pragma once

// The engine's handlers, each named once for the callers that reach them from outside the engine: the
// plain widget handlers of its panels, the session-engine, driver and checker callbacks that post
// events, and tests that play an event. The handlers themselves are private to the engine.

#include "QLAppEngine.h"

#include <cstdint>
#include <string>
#include <utility>

/** Pointers to the engine's private handlers; call them as `(engine.*QLAppHandlers::do_mute)(button)`. */
struct QLAppHandlers {
    /** Fills the session engine's callback table with the engine's callbacks. */
    static void fillSessionCallbacks(RTP_SES_NOTIFYFUNCS& table) { QLApp_::fill_rtp_ses_notify_funcs(table); }
    /** Packs one callback for the main queue, where `handler` runs on `engine` (any thread). */
    static void post(QL_SES_EVENT::Handler handler, QLApp_* engine, QL_SES_EVENT::Id id, std::int32_t code,
                     QL_SES_EVENT::Payload payload, const std::string* text = nullptr) {
        QLApp_::put_event(handler, engine, std::move(id), code, std::move(payload), text);
    }

    /** Runs `event` on `engine` with the handler it names, at once (main thread); nothing without one. */
    static void play(QLApp_& engine, const QL_SES_EVENT& event) {
        if (event.handler != nullptr) {
            (engine.*event.handler)(event);
        }
    }

    // Handlers of events posted to the main queue.
    static constexpr QL_SES_EVENT::Handler add_member = &QLApp_::add_member;
    static constexpr QL_SES_EVENT::Handler del_member = &QLApp_::del_member;
    static constexpr QL_SES_EVENT::Handler notify_leave = &QLApp_::notify_leave;
    static constexpr QL_SES_EVENT::Handler notify_joinresult = &QLApp_::notify_joinresult;
    static constexpr QL_SES_EVENT::Handler notify_updaterecvbuf = &QLApp_::notify_updaterecvbuf;
    static constexpr QL_SES_EVENT::Handler change_audfmt = &QLApp_::change_audfmt;
    static constexpr QL_SES_EVENT::Handler notify_recordingerror = &QLApp_::notify_recordingerror;
    static constexpr QL_SES_EVENT::Handler notify_updaterecstate = &QLApp_::notify_updaterecstate;
    static constexpr QL_SES_EVENT::Handler on_metronome_click = &QLApp_::on_metronome_click;
    static constexpr QL_SES_EVENT::Handler process_envchecker_event = &QLApp_::process_envchecker_event;
    static constexpr QL_SES_EVENT::Handler process_webapi_notification = &QLApp_::process_webapi_notification;
    static constexpr QL_SES_EVENT::Handler on_audio_device_connection_changed =
        &QLApp_::on_audio_device_connection_changed;

    // Handlers of the main panel's and the member consoles' widgets.
    static constexpr auto do_clear_chat_log = &QLApp_::do_clear_chat_log;
    static constexpr auto do_cr_cancel = &QLApp_::do_cr_cancel;
    static constexpr auto do_edit = &QLApp_::do_edit;
    static constexpr auto do_edit_audio_file = &QLApp_::do_edit_audio_file;
    static constexpr auto do_edit_chat = &QLApp_::do_edit_chat;
    static constexpr auto do_edit_recf = &QLApp_::do_edit_recf;
    static constexpr auto do_edit_room_nick = &QLApp_::do_edit_room_nick;
    static constexpr auto do_edit_service_user_id = &QLApp_::do_edit_service_user_id;
    static constexpr auto do_enable_alert = &QLApp_::do_enable_alert;
    static constexpr auto do_enable_midicontrol = &QLApp_::do_enable_midicontrol;
    static constexpr auto do_enter = &QLApp_::do_enter;
    static constexpr auto do_finish_chat = &QLApp_::do_finish_chat;
    static constexpr auto do_finish_envchecker = &QLApp_::do_finish_envchecker;
    static constexpr auto do_invoke_chat = &QLApp_::do_invoke_chat;
    static constexpr auto do_invoke_connect_room = &QLApp_::do_invoke_connect_room;
    static constexpr auto do_invoke_envchecker = &QLApp_::do_invoke_envchecker;
    static constexpr auto do_leave = &QLApp_::do_leave;
    static constexpr auto do_mbr_eject = &QLApp_::do_mbr_eject;
    static constexpr auto do_mbr_mute = &QLApp_::do_mbr_mute;
    static constexpr auto do_mbr_offsetlog = &QLApp_::do_mbr_offsetlog;
    static constexpr auto do_mbr_set_audfmt = &QLApp_::do_mbr_set_audfmt;
    static constexpr auto do_mbr_set_buffer = &QLApp_::do_mbr_set_buffer;
    static constexpr auto do_mbr_set_panpot = &QLApp_::do_mbr_set_panpot;
    static constexpr auto do_mbr_set_quality = &QLApp_::do_mbr_set_quality;
    static constexpr auto do_mbr_set_volume = &QLApp_::do_mbr_set_volume;
    static constexpr auto do_mute = &QLApp_::do_mute;
    static constexpr auto do_play_audio_file = &QLApp_::do_play_audio_file;
    static constexpr auto do_play_test = &QLApp_::do_play_test;
    static constexpr auto do_rec_test = &QLApp_::do_rec_test;
    static constexpr auto do_repeat_audio_file = &QLApp_::do_repeat_audio_file;
    static constexpr auto do_room_publish = &QLApp_::do_room_publish;
    static constexpr auto do_select_audfmt = &QLApp_::do_select_audfmt;
    static constexpr auto do_select_mef = &QLApp_::do_select_mef;
    static constexpr auto do_select_metronome_tone = &QLApp_::do_select_metronome_tone;
    static constexpr auto do_select_quality = &QLApp_::do_select_quality;
    static constexpr auto do_set_alert_volume = &QLApp_::do_set_alert_volume;
    static constexpr auto do_set_audio_file_pos = &QLApp_::do_set_audio_file_pos;
    static constexpr auto do_set_audio_file_volume = &QLApp_::do_set_audio_file_volume;
    static constexpr auto do_set_masterout_volume = &QLApp_::do_set_masterout_volume;
    static constexpr auto do_set_metronome_tempo = &QLApp_::do_set_metronome_tempo;
    static constexpr auto do_set_metronome_volume = &QLApp_::do_set_metronome_volume;
    static constexpr auto do_set_mic_reverb = &QLApp_::do_set_mic_reverb;
    static constexpr auto do_set_mic_volume = &QLApp_::do_set_mic_volume;
    static constexpr auto do_set_recf_open_mode = &QLApp_::do_set_recf_open_mode;
    static constexpr auto do_start_stop_file_recording = &QLApp_::do_start_stop_file_recording;
    static constexpr auto do_start_stop_metronome = &QLApp_::do_start_stop_metronome;
    static constexpr auto do_stop_audio_file = &QLApp_::do_stop_audio_file;
    static constexpr auto do_switch_use_audintpol = &QLApp_::do_switch_use_audintpol;
    static constexpr auto do_toggle_check = &QLApp_::do_toggle_check;
};
