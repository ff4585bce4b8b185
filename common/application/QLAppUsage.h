#pragma once

#include <EventLog.h>
#include <ILogContext.h>
#include <ProfileDataSource.h>
#include <QLAudioDriverConfig.h>
#include <RoomProperty.h>
#include <netc.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

/**
 * The engine's usage-event records: how each record is built from what the engine knows, and the one
 * gate every record passes on its way to the core's log context. The engine collects the inputs (room,
 * profile, member address, driver configuration); these functions only shape the record. Any thread.
 */
namespace QLAppUsage {

inline constexpr const char* kUserOperation = "user_operation";
inline constexpr const char* kDebug = "debug";

/** Name ids of the two device drivers whose device names a device-setting record carries. */
inline constexpr std::int32_t kJackDriverNameId = 20;
inline constexpr std::int32_t kAlsaDriverNameId = 22;

/** A record with its category, name, account system (main widget 57's text) and value; no fields. */
evtlog::EVENT_LOG newRecord(const std::string& account_system, const char* category, std::string event_name,
                            std::int32_t value);

/** "room_id" and, when the room has one, "room_name"; nothing without a room. */
void addRoomFields(evtlog::EVENT_LOG& record, const std::optional<VELTRANO::RoomProperty>& room);

/** "selected_icon", "preset_part" and "custom_part", each under its condition; nothing without a source. */
void addProfileFields(evtlog::EVENT_LOG& record, const VELTRANO::ProfileDataSource* profile);

/**
 * Clears the address's lower part: of an IPv4 address the last two of its four bytes (a.b.c.d becomes
 * a.b.0.0), of an IPv6 address the last eight bytes (the /64 prefix stays), of anything else all bytes.
 */
netc_addr maskLowerBits(const netc_addr& address);

/** The address as text; empty when it cannot be printed. */
std::string addressText(const netc_addr& address);

/** The "remote_ip_upper" text of a member address; empty when the session engine did not know it. */
std::string maskedAddressText(const std::optional<netc_addr>& address);

/** The sound-quality type as text: 0 "mid", 1 "high", 2 "low", 3 "custom", anything else empty. */
std::string soundQualityName(std::int32_t type);

/** The monitor type as the usage log counts it: 0 -> 0, 1 -> 2, 2 -> 1, anything else -1. */
std::int32_t monitorMode(std::int32_t monitor_type);

/** "leave_room": milliseconds in the room, the reason, the room fields and its lock flag; none
 *  without a room. */
std::optional<evtlog::EVENT_LOG> leaveRoom(const std::string& account_system, std::int32_t msec_in_room,
                                           const std::string& reason,
                                           const std::optional<VELTRANO::RoomProperty>& room);

/** "device_setting" of the driver with `driver_name_id` running `config`; device names only for the two
 *  device drivers. */
evtlog::EVENT_LOG deviceSetting(const std::string& account_system, std::int32_t driver_name_id,
                                const QLAudioDriverConfig& config, std::int32_t sound_quality_type);

/** "join_room" or, for a temporary entry, "preview_room", with room and profile fields. */
evtlog::EVENT_LOG joinOrPreviewRoom(const std::string& account_system, std::int32_t value, bool preview,
                                    const std::optional<VELTRANO::RoomProperty>& room,
                                    const VELTRANO::ProfileDataSource* profile, std::int64_t timestamp_msec);

/** "change_members": 0 added, 1 removed. */
evtlog::EVENT_LOG changeMembers(const std::string& account_system, std::int32_t value,
                                const std::string& remote_ip_upper, std::int64_t timestamp_msec);

/** "mute": the mute button's value after the press. */
evtlog::EVENT_LOG mute(const std::string& account_system, std::int32_t value, std::int64_t timestamp_msec);

/** The figures of one member console that a "network_status" record carries. */
struct NetworkStatus {
    std::int32_t loss_up = 0;    // console widget 14
    std::int32_t loss_down = 0;  // console widget 15
    std::int32_t uplink_delay = 0;
    std::int32_t downlink_delay = 0;
    std::string remote_ip_upper;
};

/** "network_status" (debug) of one member; none without a room. */
std::optional<evtlog::EVENT_LOG> networkStatus(const std::string& account_system, const NetworkStatus& status,
                                               const std::optional<VELTRANO::RoomProperty>& room);

/** "roomstay_30min" and its kin, with room and profile fields and the member count. */
evtlog::EVENT_LOG roomStay(const std::string& account_system, const std::string& name,
                           const std::optional<VELTRANO::RoomProperty>& room,
                           const VELTRANO::ProfileDataSource* profile, std::int32_t member_count);

/** "song_control" or "metronome_control" with its kind ("play", "pause", "stop", ...). */
evtlog::EVENT_LOG playControl(const std::string& account_system, const std::string& name, std::int32_t value,
                              const std::string& kind);

/** "eject_member"; member type 0 for a member console, 1 for the linked room's console. */
evtlog::EVENT_LOG eject(const std::string& account_system, const std::string& room_id,
                        const std::string& room_name, std::int32_t member_type);

/** "log_in" and "error_message". */
evtlog::EVENT_LOG logIn(const std::string& account_system);
evtlog::EVENT_LOG errorMessage(const std::string& account_system, std::int32_t message_id);

/**
 * Hands a record to the log context unless settings are being restored or the context is gone (the
 * record is then dropped). True when it was handed over; the context may still drop it when usage
 * logging is off.
 */
bool handOver(evtlog::EVENT_LOG& record, bool restoring_settings,
              const std::weak_ptr<VELTRANO::ILogContext>& log_context);

}  // namespace QLAppUsage
