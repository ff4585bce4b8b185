/*
 * Turns engine state into usage-event records and passes finished ones to the log context. Each
 * builder starts from newRecord, which sets category, name, account system and value, and then
 * adds text and integer parameters under fixed keys. Room and profile fields come from two shared
 * helpers, so records about joining, staying and leaving use the same keys for the same facts.
 * Nothing is kept between calls: all input arrives as arguments. Building and sending are separate
 * steps, so a caller first gets a record, which some builders refuse without a room, and then
 * offers it to handOver.
 */
#include "QLAppUsage.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace QLAppUsage {

namespace {

constexpr std::size_t kIpv4Bytes = 4;
constexpr std::size_t kIpv6Bytes = 16;

// Decides whether deviceSetting reports device names; for other driver ids it sends empty texts
// instead.
bool isDeviceDriver(std::int32_t driver_name_id) {
    return driver_name_id == kJackDriverNameId || driver_name_id == kAlsaDriverNameId;
}

}  // namespace

// The event name is taken by value and moved into the record, so a name built by the caller is not
// copied again.
evtlog::EVENT_LOG newRecord(const std::string& account_system, const char* category, std::string event_name,
                            std::int32_t value) {
    evtlog::EVENT_LOG record;
    record.category = category;
    record.event_name = std::move(event_name);
    record.account_system = account_system;
    record.value = value;
    return record;
}

void addRoomFields(evtlog::EVENT_LOG& record, const std::optional<VELTRANO::RoomProperty>& room) {
    if (!room) {
        return;
    }
    record.text_params["room_id"] = room->id;
    // A room without a name leaves the key out altogether, while a name that is set but empty is
    // still written, so the two cases differ in the record.
    if (room->parameter.name) {
        record.text_params["room_name"] = *room->parameter.name;
    }
}

void addProfileFields(evtlog::EVENT_LOG& record, const VELTRANO::ProfileDataSource* profile) {
    if (profile == nullptr) {
        return;
    }
    // An avatar whose log key is empty adds no field, and the part fields below are still tried.
    if (const std::optional<VELTRANO::Avatar> avatar = profile->getAvatar()) {
        std::string key = avatar->logKey();
        if (!key.empty()) {
            record.text_params["selected_icon"] = std::move(key);
        }
    }
    const std::optional<VELTRANO::PartParameter> part = profile->getPartParameter();
    // Without a part name the custom text is dropped too, because it only has meaning next to a
    // part.
    if (!part || !part->part || part->part->empty()) {
        return;
    }
    record.text_params["preset_part"] = *part->part;
    // The free text goes out only while the part is "custom": a part "guitar" with a leftover
    // custom text "kazoo" logs preset_part "guitar" alone.
    if (*part->part == "custom" && part->customPart && !part->customPart->empty()) {
        record.text_params["custom_part"] = *part->customPart;
    }
}

// Works on a copy, so the caller's address stays whole and the result keeps its family, which
// addressText needs to print it.
netc_addr maskLowerBits(const netc_addr& address) {
    netc_addr masked = address;
    // netc keeps an IPv4 address in the first four bytes, so its lower half is bytes 2 and 3.
    std::size_t keep = 0;
    // These starting values serve an unknown family: with keep at 0 and length at 16 the fill
    // below wipes everything, so an address of unexpected kind is not passed on unmasked. IPv4
    // narrows the fill to bytes 2 and 3, IPv6 to bytes 8 to 15.
    std::size_t length = kIpv6Bytes;
    if (address.family == NETC_AF_INET4) {
        keep = 2;
        length = kIpv4Bytes;
    } else if (address.family == NETC_AF_INET6) {
        keep = 8;
    }
    std::fill(masked.addr + keep, masked.addr + length, std::uint8_t{0});
    return masked;
}

std::string addressText(const netc_addr& address) {
    char text[NETC_ADDR_TEXT_BYTES] = {};
    // A non-zero result counts as failure, and whatever the buffer holds by then is ignored.
    if (netc_ntop(&address, text, sizeof text) != 0) {
        return std::string();
    }
    // The length search stops at the buffer's size, so the text stays within bounds even if no
    // terminator was written.
    return std::string(text, strnlen(text, sizeof text));
}

// Masking comes before printing, so the full address is not turned into text on this path. An
// unknown address and an unprintable one both give an empty text and look alike in the record.
std::string maskedAddressText(const std::optional<netc_addr>& address) {
    return address ? addressText(maskLowerBits(*address)) : std::string();
}

// The numbers do not rise with quality, since 0 is the middle step and 2 the low one, so types
// must not be compared or sorted as if they did.
std::string soundQualityName(std::int32_t type) {
    switch (type) {
        case 0:
            return "mid";
        case 1:
            return "high";
        case 2:
            return "low";
        case 3:
            return "custom";
        default:
            return std::string();
    }
}

// The driver configuration and the log number two of the modes the other way round; logging the
// type as it is would swap 1 and 2.
std::int32_t monitorMode(std::int32_t monitor_type) {
    switch (monitor_type) {
        case 0:
            return 0;
        case 1:
            return 2;
        case 2:
            return 1;
        default:
            return -1;
    }
}

std::optional<evtlog::EVENT_LOG> leaveRoom(const std::string& account_system, std::int32_t msec_in_room,
                                           const std::string& reason,
                                           const std::optional<VELTRANO::RoomProperty>& room) {
    // Besides refusing the record, this check makes the direct read of room->isLocked below valid;
    // addRoomFields would accept a missing room, that read would not.
    if (!room) {
        return std::nullopt;
    }
    evtlog::EVENT_LOG record = newRecord(account_system, kUserOperation, "leave_room", msec_in_room);
    record.text_params["disconnect_reason"] = reason;
    addRoomFields(record, room);
    record.int_params["has_roompassword"] = room->isLocked ? 1 : 0;
    record.int_params["local_rtpsesid"] = 0;
    return record;
}

evtlog::EVENT_LOG deviceSetting(const std::string& account_system, std::int32_t driver_name_id,
                                const QLAudioDriverConfig& config, std::int32_t sound_quality_type) {
    evtlog::EVENT_LOG record = newRecord(account_system, kDebug, "device_setting", 0);
    // Both device keys are written for every driver, with empty texts where names do not apply, so
    // the set of fields is the same in each record.
    const bool names_devices = isDeviceDriver(driver_name_id);
    record.text_params["input_device"] = names_devices ? config.input_device_name : std::string();
    record.text_params["output_device"] = names_devices ? config.output_device_name : std::string();
    record.text_params["sound_quality"] = soundQualityName(sound_quality_type);
    record.int_params["monitor_mode"] = monitorMode(config.monitor_type);
    record.int_params["is_input_stereo"] = config.input_as_stereo ? 1 : 0;
    record.int_params["device_samplerate"] = config.sample_rate;
    return record;
}

evtlog::EVENT_LOG joinOrPreviewRoom(const std::string& account_system, std::int32_t value, bool preview,
                                    const std::optional<VELTRANO::RoomProperty>& room,
                                    const VELTRANO::ProfileDataSource* profile, std::int64_t timestamp_msec) {
    evtlog::EVENT_LOG record =
        newRecord(account_system, kUserOperation, preview ? "preview_room" : "join_room", value);
    // Both helpers accept a missing source, so an entry without room or profile still gives a
    // record, only with fewer fields. The preview flag changes nothing but the event name.
    addRoomFields(record, room);
    addProfileFields(record, profile);
    record.int_params["timestamp"] = timestamp_msec;
    record.int_params["local_rtpsesid"] = 0;
    return record;
}

// Copies the address text as given, so the caller has to pass one that is already masked, such as
// the result of maskedAddressText.
evtlog::EVENT_LOG changeMembers(const std::string& account_system, std::int32_t value,
                                const std::string& remote_ip_upper, std::int64_t timestamp_msec) {
    evtlog::EVENT_LOG record = newRecord(account_system, kUserOperation, "change_members", value);
    record.text_params["remote_ip_upper"] = remote_ip_upper;
    record.int_params["timestamp"] = timestamp_msec;
    record.int_params["remote_rtpsesid"] = 0;
    return record;
}

evtlog::EVENT_LOG mute(const std::string& account_system, std::int32_t value, std::int64_t timestamp_msec) {
    evtlog::EVENT_LOG record = newRecord(account_system, kUserOperation, "mute", value);
    record.int_params["timestamp"] = timestamp_msec;
    record.int_params["remote_rtpsesid"] = 0;
    return record;
}

std::optional<evtlog::EVENT_LOG> networkStatus(const std::string& account_system, const NetworkStatus& status,
                                               const std::optional<VELTRANO::RoomProperty>& room) {
    if (!room) {
        return std::nullopt;
    }
    // A record has a single value, so the worse direction is reported: 3 up and 8 down gives 8.
    // The two delays are kept apart below.
    evtlog::EVENT_LOG record =
        newRecord(account_system, kDebug, "network_status", std::max(status.loss_up, status.loss_down));
    record.text_params["remote_ip_upper"] = status.remote_ip_upper;
    // A description that is set but empty counts as none.
    const bool has_description = room->parameter.description && !room->parameter.description->empty();
    record.int_params["has_roomdesc"] = has_description ? 1 : 0;
    record.int_params["local_rtpsesid"] = 0;
    record.int_params["remote_rtpsesid"] = 0;
    record.int_params["uplink_delay"] = status.uplink_delay;
    record.int_params["downlink_delay"] = status.downlink_delay;
    return record;
}

// Unlike networkStatus, a missing room does not stop this record; it still carries the member
// count and the available profile fields.
evtlog::EVENT_LOG roomStay(const std::string& account_system, const std::string& name,
                           const std::optional<VELTRANO::RoomProperty>& room,
                           const VELTRANO::ProfileDataSource* profile, std::int32_t member_count) {
    evtlog::EVENT_LOG record = newRecord(account_system, kUserOperation, name, 0);
    addRoomFields(record, room);
    addProfileFields(record, profile);
    record.int_params["member_count"] = member_count;
    return record;
}

evtlog::EVENT_LOG playControl(const std::string& account_system, const std::string& name, std::int32_t value,
                              const std::string& kind) {
    evtlog::EVENT_LOG record = newRecord(account_system, kUserOperation, name, value);
    record.text_params["play_eventtype"] = kind;
    return record;
}

// Takes id and name as plain texts, so both room keys are present even when empty, which differs
// from addRoomFields.
evtlog::EVENT_LOG eject(const std::string& account_system, const std::string& room_id,
                        const std::string& room_name, std::int32_t member_type) {
    evtlog::EVENT_LOG record = newRecord(account_system, kUserOperation, "eject_member", 0);
    record.text_params["room_id"] = room_id;
    record.text_params["room_name"] = room_name;
    record.int_params["member_type"] = member_type;
    return record;
}

evtlog::EVENT_LOG logIn(const std::string& account_system) {
    return newRecord(account_system, kUserOperation, "log_in", 0);
}

evtlog::EVENT_LOG errorMessage(const std::string& account_system, std::int32_t message_id) {
    return newRecord(account_system, kDebug, "error_message", message_id);
}

bool handOver(evtlog::EVENT_LOG& record, bool restoring_settings,
              const std::weak_ptr<VELTRANO::ILogContext>& log_context) {
    if (restoring_settings) {
        return false;
    }
    // The shared pointer keeps the context alive until sendLog returns, even if its last other
    // owner lets go of it meanwhile.
    const std::shared_ptr<VELTRANO::ILogContext> context = log_context.lock();
    if (!context) {
        return false;
    }
    context->sendLog(record);
    return true;
}

}  // namespace QLAppUsage
