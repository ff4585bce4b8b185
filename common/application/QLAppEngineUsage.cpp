// The engine's usage events: each operation collects what its record needs from the engine and hands the
// record over through the one gate (nothing while settings are restored or without a log context).

#include "QLAppEngine.h"

#include "QLAppUsage.h"

#include <IQLAppAudioDriver.h>
#include <Preferences.h>
#include <QLAppDependency.h>
#include <QLMachDep.h>
#include <QLPanelMember.h>
#include <Rack.h>

void QLApp_::send_usage(evtlog::EVENT_LOG& record) {
    QLAppUsage::handOver(record, isRestoringSettings(), m_log_context);
}

const std::string& QLApp_::usage_account_system() {
    return mainWidgets().account_system.text;
}

const VELTRANO::ProfileDataSource* QLApp_::usage_profile(std::shared_ptr<VELTRANO::ProfileDataSource>& keep) {
    const std::shared_ptr<VELTRANO::QLAppDependency> core = dependency();
    keep = core ? core->profileDataSource() : nullptr;
    return keep.get();
}

bool QLApp_::get_member_info(const rtp_ses::MemberID& member, RTP_SES_MEMBERINFO& info) {
    return rtp_ses_GetMemberInfo(sessionContext(), member, &info) == RTP_SES_OK;
}

std::string QLApp_::get_member_masked_ip_address(const rtp_ses::MemberID& member) {
    RTP_SES_MEMBERINFO info;
    if (!get_member_info(member, info)) {
        return std::string();
    }
    return QLAppUsage::maskedAddressText(info.remote_addr);
}

void QLApp_::send_log_log_in() {
    evtlog::EVENT_LOG record = QLAppUsage::logIn(usage_account_system());
    send_usage(record);
}

void QLApp_::send_log_new_or_join_room(int value) {
    const QLMainWidgets& w = mainWidgets();
    if (w.join_owner.on_state || w.join_member.on_state) {
        send_log_join_or_preview_room(value, false);
    } else if (w.join_time_limited.on_state) {
        send_log_join_or_preview_room(value, true);
    }
}

void QLApp_::send_log_join_or_preview_room(int value, bool preview) {
    std::shared_ptr<VELTRANO::ProfileDataSource> keep;
    evtlog::EVENT_LOG record =
        QLAppUsage::joinOrPreviewRoom(usage_account_system(), value, preview, getStudioRoomProperty(),
                                      usage_profile(keep), QLMachDep::UnixTimeMsec());
    send_usage(record);
}

void QLApp_::send_log_change_members(int value, const rtp_ses::MemberID& member) {
    evtlog::EVENT_LOG record = QLAppUsage::changeMembers(
        usage_account_system(), value, get_member_masked_ip_address(member), QLMachDep::UnixTimeMsec());
    send_usage(record);
}

void QLApp_::send_log_mute(int value, const rtp_ses::MemberID& /*member*/) {
    evtlog::EVENT_LOG record = QLAppUsage::mute(usage_account_system(), value, QLMachDep::UnixTimeMsec());
    send_usage(record);
}

void QLApp_::send_log_network_status(QLPanelMember& console) {
    QLAppUsage::NetworkStatus status;
    status.loss_up = console.loss_rate_first.value;
    status.loss_down = console.loss_rate_second.value;
    status.uplink_delay = console.delay_first.value;
    status.downlink_delay = console.delay_second.value;
    status.remote_ip_upper = get_member_masked_ip_address(console.member_id);
    if (std::optional<evtlog::EVENT_LOG> record =
            QLAppUsage::networkStatus(usage_account_system(), status, getStudioRoomProperty())) {
        send_usage(*record);
    }
}

void QLApp_::send_log_roomstay(const std::string& name) {
    const std::shared_ptr<VELTRANO::Rack> rack = getStudio().getRack();
    const auto consoles = static_cast<std::int32_t>(rack ? rack->getMemberClientIds().size() : 0);
    std::shared_ptr<VELTRANO::ProfileDataSource> keep;
    evtlog::EVENT_LOG record = QLAppUsage::roomStay(usage_account_system(), name, getStudioRoomProperty(),
                                                    usage_profile(keep), consoles + 1);
    send_usage(record);
}

void QLApp_::send_log_leave_room(std::uint32_t value, const std::string& reason) {
    if (std::optional<evtlog::EVENT_LOG> record = QLAppUsage::leaveRoom(
            usage_account_system(), static_cast<std::int32_t>(value), reason, getStudioRoomProperty())) {
        send_usage(*record);
    }
}

void QLApp_::send_log_play_control(const std::string& name, int value, const std::string& kind) {
    evtlog::EVENT_LOG record = QLAppUsage::playControl(usage_account_system(), name, value, kind);
    send_usage(record);
}

void QLApp_::send_log_eject(const std::string& room_id, const std::string& room_name, int member_type) {
    evtlog::EVENT_LOG record = QLAppUsage::eject(usage_account_system(), room_id, room_name, member_type);
    send_usage(record);
}

void QLApp_::send_log_device_setting() {
    const std::shared_ptr<VELTRANO::Preferences> prefs = preferences();
    if (!prefs) {
        return;
    }
    const QLAudioDriverConfig config = currentAudioDriverConfig();
    evtlog::EVENT_LOG record = QLAppUsage::deviceSetting(
        usage_account_system(), m_audio_driver->DriverNameID(), config, prefs->getSoundQualityType());
    send_usage(record);
}

void QLApp_::send_log_error_message(int message_id) {
    evtlog::EVENT_LOG record = QLAppUsage::errorMessage(usage_account_system(), message_id);
    send_usage(record);
}

void QLApp_::send_log_select_icon() {}
