// The session engine's callbacks and the drivers', checker's and web client's reports: each is packed
// into one event on its own thread and handled on the main queue.
#include "QLAppEngine.h"
#include "QLAppHandlers.h"

#include "QLAppEntry.h"
#include "QLAppLiveEngines.h"
#include "QLMemberIndexJournal.h"

#include <AccountDataSource.h>
#include <IQLAppAudioDriver.h>
#include <QLAppDependency.h>
#include <IQLEnvCheckerModel.h>
#include <IQLWebApi.h>
#include <QLMachDep.h>
#include <QLPanelMember.h>
#include <QlAudFileCodecs.h>
#include <Rack.h>
#include <StudioDataSource.h>
#include <StudioDelegate.h>

#include <cstring>

namespace {

constexpr std::uint32_t kFirstJoinFailure = 0xFADC0005U;
constexpr std::uint32_t kLastJoinFailure = 0xFADC000AU;
constexpr std::uint32_t kAudioFormatFailure = 0xFADC0014U;
constexpr std::int32_t kClickCountWrap = 0x7FFFFFFF;
// Longest remaining time in seconds whose milliseconds still fit a signed 32-bit count.
constexpr std::int64_t kLongestRemainingSeconds = 2147484;
constexpr std::uint32_t kNoDeadline = 0xFFFFFFFFU;

QLApp_* engineOf(void* user) {
    return static_cast<QLApp_*>(user);
}

std::string fourBytes(std::uint32_t word) {
    std::string text(sizeof(word), '\0');
    std::memcpy(text.data(), &word, sizeof(word));
    return text;
}

std::uint32_t wordOf(const QL_SES_EVENT& event) {
    std::uint32_t word = 0;
    if (const auto* text = std::get_if<std::string>(&event.payload); text && text->size() >= sizeof(word)) {
        std::memcpy(&word, text->data(), sizeof(word));
    }
    return word;
}

bool endsWith(const std::string& text, const std::string& tail) {
    return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

// Engine-thread side: pack and post, nothing else.

void on_add_member(void* user, const rtp_ses::MemberID& member, const RTP_SES_ADD_MEMBER_INFO& info,
                   std::int32_t join_id) {
    QLAppHandlers::post(QLAppHandlers::add_member, engineOf(user), member, join_id, info);
}

void on_del_member(void* user, const rtp_ses::MemberID& member, std::int32_t /*join_id*/) {
    QLAppHandlers::post(QLAppHandlers::del_member, engineOf(user), member, 0, std::monostate{});
}

void on_notify_leave(void* user, std::int32_t /*join_id*/) {
    QLAppHandlers::post(QLAppHandlers::notify_leave, engineOf(user), std::int32_t{0}, 0, std::monostate{});
}

void on_notify_joinresult(void* user, std::int32_t result, const RTP_SES_JOINRESULT* info,
                          std::int32_t join_id) {
    std::optional<RTP_SES_JOINRESULT> record;
    if (info != nullptr) {
        record = *info;
    }
    QLAppHandlers::post(QLAppHandlers::notify_joinresult, engineOf(user),
                        static_cast<std::uint64_t>(static_cast<std::uint32_t>(join_id)), result, record);
}

void on_notify_updatenetworkinfo(void* /*user*/, const rtp_ses::MemberID& /*member*/,
                                 std::int32_t /*join_id*/) {}

void on_notify_updaterecvbuf(void* user, const rtp_ses::MemberID& member,
                             const RTP_SES_RECVBUFSETTING* setting, std::uint8_t /*adaptive*/,
                             std::int32_t /*join_id*/) {
    if (setting == nullptr) {
        return;
    }
    QLAppHandlers::post(QLAppHandlers::notify_updaterecvbuf, engineOf(user), member,
                        static_cast<std::int32_t>(setting->current), std::monostate{});
}

void on_change_audfmt(void* user, const rtp_ses::MemberID& member, std::int32_t result,
                      std::int32_t /*join_id*/) {
    QLAppHandlers::post(QLAppHandlers::change_audfmt, engineOf(user), member, result, std::monostate{});
}

void on_notify_recordingerror(void* user, std::int32_t error) {
    if (error != 0) {
        QLAppHandlers::post(QLAppHandlers::notify_recordingerror, engineOf(user), std::int32_t{0}, error,
                            std::monostate{});
    }
}

void on_notify_updaterecstate(void* user, RTP_SES_REC_STATE& state, std::int32_t /*join_id*/) {
    QLAppHandlers::post(QLAppHandlers::notify_updaterecstate, engineOf(user), state.member, state.recording,
                        std::monostate{});
}

std::int32_t on_select_newuserindex(void* user, std::vector<std::int32_t> free_slots,
                                    rtp_ses::MemberID member) {
    if (user == nullptr) {
        return -1;
    }
    const std::optional<VELTRANO::RoomProperty> room = engineOf(user)->getStudioRoomProperty();
    const std::optional<std::int32_t> capacity = room ? room->parameter.capacity : std::nullopt;
    return QLMemberIndexJournal::getSingletonInstance()->choose(capacity, member, free_slots);
}

}  // namespace

void QLApp_::fill_rtp_ses_notify_funcs(RTP_SES_NOTIFYFUNCS& table) {
    table.add_member = on_add_member;
    table.del_member = on_del_member;
    table.notify_leave = on_notify_leave;
    table.notify_joinresult = on_notify_joinresult;
    table.notify_updatenetworkinfo = on_notify_updatenetworkinfo;
    table.notify_updaterecvbuf = on_notify_updaterecvbuf;
    table.change_audfmt = on_change_audfmt;
    table.recv_roomconnect = nullptr;
    table.calc_initbufsize = nullptr;
    table.notify_recordingerror = on_notify_recordingerror;
    table.notify_updaterecstate = on_notify_updaterecstate;
    table.select_newuserindex = on_select_newuserindex;
}

void QLApp_::put_event(QL_SES_EVENT::Handler handler, QLApp_* engine, QL_SES_EVENT::Id id, std::int32_t code,
                       QL_SES_EVENT::Payload payload, const std::string* text) {
    if (engine == nullptr) {
        return;
    }
    auto event = std::make_unique<QL_SES_EVENT>();
    event->handler = handler;
    event->engine = engine;
    event->id = std::move(id);
    event->code = code;
    event->payload = std::move(payload);
    if (text != nullptr) {
        event->text = *text;
    }
    (void)QLUI_SendEvent(event.release());
}

void QLApp_ProcessEvent(QL_SES_EVENT* event) {
    const std::unique_ptr<QL_SES_EVENT> owned(event);
    if (owned && owned->engine != nullptr && owned->handler != nullptr) {
        (owned->engine->*(owned->handler))(*owned);
    }
}

// Entries of the drivers, the metronome, the checker and the web client.

void QLAppOnMetronomeClick(void* app, const AUDFILE_METRONOME_CBPARAMS* params) {
    const std::string word = fourBytes(params != nullptr ? params->kind : 0U);
    QLAppHandlers::post(QLAppHandlers::on_metronome_click, engineOf(app), std::int32_t{0}, 0, word);
}

void QLAppProcessWebApiNotification(void* app, const qlwebapi::NotifyEvent& event) {
    const std::string kind = fourBytes(static_cast<std::uint32_t>(event.kind));
    QLAppHandlers::post(QLAppHandlers::process_webapi_notification, engineOf(app), std::int32_t{0}, 0, kind,
                        &event.message);
}

void QLAppOnAudioDeviceConnectionChanged(QLApp* app, const char* device_name) {
    if (app == nullptr || device_name == nullptr) {
        return;
    }
    if (QLApp_* engine = dynamic_cast<QLApp_*>(app)) {
        QLAppHandlers::post(QLAppHandlers::on_audio_device_connection_changed, engine, std::int32_t{0}, 0,
                            std::string(device_name));
    }
}

// Handlers on the main queue.

void QLApp_::add_member(const QL_SES_EVENT& event) {
    const auto* member = std::get_if<rtp_ses::MemberID>(&event.id);
    const auto* info = std::get_if<RTP_SES_ADD_MEMBER_INFO>(&event.payload);
    if (member == nullptr || info == nullptr || m_session_state != 2 ||
        static_cast<std::uint32_t>(event.code) != m_join_id) {
        return;
    }
    const std::string& client_id = member->clientId();
    const auto core = dependency();
    const auto studio_delegate = core ? core->studioDelegate() : nullptr;
    if (info->result != 0) {
        if (studio_delegate) {
            studio_delegate->setMemberState(client_id, VELTRANO::MemberState::gone);
        }
        return;
    }
    const bool trial = member->roomKind() == rtp_ses::MemberID::kRoomKindTemporary;
    if (member->roomKind() == rtp_ses::MemberID::kRoomKindMember) {
        QLMemberIndexJournal::getSingletonInstance()->updateIndex(*member, info->slot);
    }
    if (studio_delegate) {
        studio_delegate->setMemberIndex(client_id, std::int64_t{info->slot} + 1, trial);
        studio_delegate->setMemberState(client_id, VELTRANO::MemberState::added);
    }
    QLPanelMember* console = m_studio.getPanelMember(client_id);
    if (console == nullptr) {
        return;
    }
    const std::uint32_t now = QLMachDep::SystemTimeMsec();
    console->member_id = *member;
    console->lossRateState().start(now);
    console->name.text = client_id;
    console->loss_warning.value = 0;
    console->mute.on_state = false;
    console->recording.value = 0;
    console->offset_log.entries.clear();
    console->offset_log.entry_values.clear();
    console->buffer_size.value = static_cast<std::int32_t>(info->recvbuf.current);
    console->buffer.value = static_cast<std::int32_t>(info->recvbuf.current);
    console->buffer_max = info->recvbuf.maximum;
    console->buffer_min = info->recvbuf.minimum;
    (void)update_member_audio_format_list(*console);

    m_levels.sendConsole(false, console->volume.value, console->panpot.value, *member);

    console->cell_a = QL_VIEW_STATE_SHOW;
    console->cell_b = trial ? QL_VIEW_STATE_NOOP : QL_VIEW_STATE_SHOW;
    console->trial.value = trial ? 1 : 0;
    console->ipv6.value = member->addressFamily() == NETC_AF_INET6 ? 1 : 0;
    const auto studio_source = core ? core->studioDataSource() : nullptr;
    console->cell_c = studio_source && studio_source->isOwner() ? QL_VIEW_STATE_SHOW : QL_VIEW_STATE_NOOP;
    notify_to_ui(-1, console->panelId(), client_id);

    if (member->roomKind() == rtp_ses::MemberID::kRoomKindLinkedPeer) {
        m_room_connection_state = 2;
        const auto rack = m_studio.getRack();
        send_recording_event_to_roomcon(m_main_widgets.file_recording.on_state ||
                                        (rack && rack->isMemberRecording()));
    }
    console->networkStatusSendState().activate(now);
    if (!trial) {
        alert(1);
    }
    send_log_change_members(0, *member);
}

void QLApp_::del_member(const QL_SES_EVENT& event) {
    if (const auto* member = std::get_if<rtp_ses::MemberID>(&event.id)) {
        on_delete_member(*member);
    }
}

void QLApp_::on_delete_member(const rtp_ses::MemberID& member) {
    const bool linked_room = member.roomKind() == rtp_ses::MemberID::kRoomKindLinkedPeer;
    if (linked_room) {
        m_main_widgets.connect_cell = QL_VIEW_STATE_SHOW;
        m_main_widgets.connection_status_cell = QL_VIEW_STATE_SHOW;
        m_room_connection_state = 0;
    }
    QLPanelMember* console = m_studio.getPanelMember(member.clientId());
    if (console == nullptr) {
        return;
    }
    const bool had_member = !console->member_id.empty();
    const bool was_recording = console->recording.value != 0;
    reset_member_view_state(*console);
    console->offset_log.entries.clear();
    console->offset_log.entry_values.clear();
    notify_to_ui(-1, console->panelId(), member.clientId());
    console->networkStatusSendState().deactivate();
    send_log_change_members(1, member);

    if (had_member && was_recording && !m_main_widgets.file_recording.on_state) {
        if (linked_room) {
            send_recording_event_to_myroom(false);
        } else {
            const auto rack = m_studio.getRack();
            if (!rack || !rack->isMemberRecording()) {
                send_recording_event_to_roomcon(false);
            }
        }
    }
    if (const auto core = dependency()) {
        if (const auto studio_delegate = core->studioDelegate()) {
            studio_delegate->setMemberState(member.clientId(), VELTRANO::MemberState::gone);
        }
    }
}

void QLApp_::notify_leave(const QL_SES_EVENT& /*event*/) {
    if (m_session_state != 2) {
        return;
    }
    const bool time_limited = m_main_widgets.time_limited_cell == QL_VIEW_STATE_SHOW;
    do_leave_with_log("from server");
    RTP_SES_LAST_ABORTED_MEMBER_INFO aborted;
    if (rtp_ses_GetLastAbortedMemberInfo(&m_ses_ctx, &aborted) != RTP_SES_OK || time_limited) {
        m_main_widgets.message_detail.text.clear();
    } else {
        m_main_widgets.message_detail.text = aborted.nickname;
    }
    notify_to_ui(&m_main_widgets.message_detail);
    display_message(14);
}

std::uint32_t QLApp_::remaining_msec_of(const std::optional<RTP_SES_JOINRESULT>& record) {
    // A join result without its record sets no time limit.
    if (!record) {
        return 0;
    }
    const std::int64_t seconds = static_cast<std::int32_t>(record->remaining_s);
    if (seconds <= 0) {
        return 0;
    }
    if (seconds < kLongestRemainingSeconds) {
        return static_cast<std::uint32_t>(seconds * 1000);
    }
    return 0x7FFFFFFFU;
}

void QLApp_::notify_joinresult(const QL_SES_EVENT& event) {
    const auto core = dependency();
    const auto account = core ? core->accountDataSource() : nullptr;
    const auto* join_id = std::get_if<std::uint64_t>(&event.id);
    if (!account || m_session_state != 1 || join_id == nullptr || *join_id != m_join_id) {
        return;
    }
    if (event.code != 0) {
        on_join_failed(static_cast<std::uint32_t>(event.code));
        return;
    }
    const auto* record = std::get_if<std::optional<RTP_SES_JOINRESULT>>(&event.payload);
    const std::uint32_t remaining = remaining_msec_of(record != nullptr ? *record : std::nullopt);
    const auto studio_source = core->studioDataSource();
    const bool owner = studio_source && studio_source->isOwner();

    const std::uint32_t now = QLMachDep::SystemTimeMsec();
    m_session_state = 2;
    m_main_widgets.login_state.value = 2;
    m_session_start_time = now;
    m_room_stay.activate(now);
    m_time_limited = remaining != 0;
    m_time_limit_end = remaining != 0 ? now + remaining : 0;
    m_main_widgets.remaining_time.value =
        static_cast<std::int32_t>(remaining != 0 ? (remaining - 1) / 1000 : kNoDeadline);
    m_main_widgets.remaining_time_cell = QL_VIEW_STATE_SHOW;
    // A time-limited entry (join mode 2) records nothing; the room's own remaining time does not matter.
    const bool has_file_name = !m_main_widgets.recording_file_name.text.empty();
    const bool time_limited_entry = m_main_widgets.time_limited_cell == QL_VIEW_STATE_SHOW;
    m_main_widgets.recording_cell =
        has_file_name && !time_limited_entry ? QL_VIEW_STATE_SHOW : QL_VIEW_STATE_NOOP;

    // The own console; without one only its own steps are left out, the panel is still told.
    if (QLPanelMember* own = m_studio.getPanelMember(account->getClientId())) {
        own->name.text = m_main_widgets.room_nick.text;
        if (const auto studio_delegate = core->studioDelegate()) {
            studio_delegate->applySelfProfile();
        }
        m_levels.sendConsole(true, own->volume.value, own->panpot.value, own->member_id);
        own->cell_a = QL_VIEW_STATE_SHOW;
        own->cell_b = QL_VIEW_STATE_SHOW;
    }
    if (owner) {
        for (int index = 1; index < static_cast<int>(VELTRANO::Studio::kPanelCount); ++index) {
            if (QLPanelMember* console = m_studio.getPanelMember(index)) {
                console->cell_c = QL_VIEW_STATE_SHOW;
            }
        }
        m_main_widgets.connect_cell = QL_VIEW_STATE_SHOW;
        m_main_widgets.connection_status_cell = QL_VIEW_STATE_SHOW;
        m_main_widgets.connection_status.value = 0;
    }
    display_message(6);
    notify_to_ui(&m_main_widgets.login_state);
    notify_to_ui(-1, 0, std::string());
    send_log_new_or_join_room(1);
}

void QLApp_::on_join_failed(std::uint32_t result) {
    m_session_state = 0;
    initialize_view_state();
    const int message = result >= kFirstJoinFailure && result <= kLastJoinFailure
                            ? 8 + static_cast<int>(result - kFirstJoinFailure)
                            : 7;
    display_message(message);
    notify_to_ui(-1, 0, std::string());
    send_log_new_or_join_room(0);
    initialize_join_buttons_toggle_check();
    m_join_id = 0;
    (void)apply_user_profile();
}

void QLApp_::notify_updaterecvbuf(const QL_SES_EVENT& event) {
    const auto* member = std::get_if<rtp_ses::MemberID>(&event.id);
    QLPanelMember* console = member != nullptr ? m_studio.getPanelMember(member->clientId()) : nullptr;
    if (console == nullptr) {
        return;
    }
    console->buffer_size.value = event.code;
    console->buffer.value = event.code;
    notify_to_ui(&console->buffer_size);
    notify_to_ui(&console->buffer);
}

void QLApp_::change_audfmt(const QL_SES_EVENT& event) {
    const auto* member = std::get_if<rtp_ses::MemberID>(&event.id);
    QLPanelMember* console = member != nullptr ? m_studio.getPanelMember(member->clientId()) : nullptr;
    if (console == nullptr) {
        return;
    }
    if (static_cast<std::uint32_t>(event.code) != kAudioFormatFailure) {
        (void)update_member_audio_format_list(*console);
        for (const QLWidget* list : {static_cast<const QLWidget*>(&console->quality_list),
                                     static_cast<const QLWidget*>(&console->rate_list),
                                     static_cast<const QLWidget*>(&console->codec_list),
                                     static_cast<const QLWidget*>(&console->channel_list)}) {
            notify_to_ui(list);
        }
        return;
    }
    const std::string client_id = member->clientId();
    reset_member_view_state(*console);
    notify_to_ui(-1, console->panelId(), client_id);
    do_leave_with_log("setting failure");
    display_message(15);
}

void QLApp_::notify_recordingerror(const QL_SES_EVENT& event) {
    if (const int message = m_recorder.messageOfError(event.code)) {
        display_message(message);
    }
}

void QLApp_::notify_updaterecstate(const QL_SES_EVENT& event) {
    const auto* member = std::get_if<rtp_ses::MemberID>(&event.id);
    QLPanelMember* console = member != nullptr ? m_studio.getPanelMember(member->clientId()) : nullptr;
    if (console == nullptr) {
        return;
    }
    if (event.code == 0) {
        on_recv_recstate_stop(*console);
    } else {
        on_recv_recstate_start(*console);
    }
}

void QLApp_::on_metronome_click(const QL_SES_EVENT& /*event*/) {
    if (!m_player.isMetronomeRunning()) {
        return;
    }
    std::int32_t& clicks = m_main_widgets.click_count.value;
    clicks = clicks == kClickCountWrap ? 0 : clicks + 1;
    notify_to_ui(&m_main_widgets.click_count);
}

void QLApp_::process_envchecker_event(const QL_SES_EVENT& event) {
    const auto* address = std::get_if<std::uint64_t>(&event.id);
    if (m_env_checker != nullptr && address != nullptr &&
        *address == static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(m_env_checker))) {
        m_env_checker->DoProcess();
    }
}

void QLApp_::process_webapi_notification(const QL_SES_EVENT& event) {
    if (!m_initialized || m_suspended) {
        return;
    }
    switch (wordOf(event)) {
        case 0:
            (void)apply_user_profile();
            break;
        case 1:
            display_message(44);
            break;
        case 2:
            if (event.text == "too many favorite users.") {
                display_message(46);
            } else if (endsWith(event.text, "doesn't exist.")) {
                display_message(47);
            } else {
                display_message(45);
            }
            break;
        default:
            break;
    }
}

void QLApp_::on_audio_device_connection_changed(const QL_SES_EVENT& event) {
    if (!m_initialized || m_suspended || isPresentedSettingsPanel() || m_audio_driver->IsRunning()) {
        return;
    }
    const auto* name = std::get_if<std::string>(&event.payload);
    if (name != nullptr && *name == m_audio_driver->DriverName()) {
        m_audio_driver->Detect();
    }
}
