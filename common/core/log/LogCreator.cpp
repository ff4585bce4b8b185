/*
 * Turns user operations into events and passes them to the log context. The public methods start
 * from event or roomEvent, which fill the name, category and value, then add their own fields and
 * end in the private send. That last step sets the account system and calls sendLog, where the
 * preference decides whether the event is kept. Nothing is stored between calls except the weak
 * dependency, and without a log context the event is dropped silently.
 */
#include "LogCreator.h"

#include <chrono>

namespace VELTRANO {

namespace {

constexpr const char* kUserOperation = "user_operation";
constexpr const char* kUserAttribute = "user_attribute";

// Category falls back to user_operation and value to 0, so a caller names them only when its event
// differs.
evtlog::EVENT_LOG event(const char* name, const char* category = kUserOperation, std::int32_t value = 0) {
    evtlog::EVENT_LOG out;
    out.event_name = name;
    out.category = category;
    out.value = value;
    return out;
}

evtlog::EVENT_LOG roomEvent(const char* name, const std::string& room_id, const std::string& room_name) {
    evtlog::EVENT_LOG out = event(name);
    out.text_params["room_id"] = room_id;
    out.text_params["room_name"] = room_name;
    return out;
}

// Wall-clock milliseconds since the Unix epoch; the value can jump when the system clock is set.
std::int64_t unixTimeMsec() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

// An unset text and a set but empty one both count as absent, so a room with an empty password is
// reported as having none.
bool setAndNotEmpty(const std::optional<std::string>& text) {
    return text.has_value() && !text->empty();
}

}  // namespace

LogCreator::LogCreator(const std::shared_ptr<LogCreatorDependency>& dependency) : m_dependency(dependency) {}

// Takes the event by value because it sets account_system and sendLog then adds the common fields
// to the same record; an event the caller keeps stays unchanged.
void LogCreator::send(evtlog::EVENT_LOG out) const {
    const auto dependency = m_dependency.lock();
    const auto context = dependency ? dependency->logContextDelegate() : nullptr;
    if (!context) {
        return;
    }
    // dependency is not null here, since the context was obtained through it; a missing account
    // only leaves the label empty.
    const auto account = dependency->accountDataSource();
    out.account_system = account ? account->getLoginSystemName() : std::string();
    context->sendLog(out);
}

void LogCreator::sendSignUp() {
    send(event("sign_up"));
}

void LogCreator::sendFavoringUser(bool on) {
    evtlog::EVENT_LOG out = event("favor_user");
    out.int_params["favorite"] = on ? 1 : 0;
    send(std::move(out));
}

void LogCreator::sendBlockingUser(bool on) {
    evtlog::EVENT_LOG out = event("block_user");
    out.int_params["blocked"] = on ? 1 : 0;
    send(std::move(out));
}

void LogCreator::sendCreatingRoom(const std::string& room_id, const RoomParameter& parameter,
                                  const RoomAccessSettings& access, bool confirmed) {
    // The event's value carries the confirmation, 1 or 0, so both cases share one event name.
    evtlog::EVENT_LOG out = event("new_room", kUserOperation, confirmed ? 1 : 0);
    out.text_params["room_id"] = room_id;
    out.text_params["room_name"] = parameter.name.value_or(std::string());
    // Only publicRoom gives public; an unset visibility is reported as private.
    out.text_params["room_type"] =
        access.visibility == RoomVisibility::publicRoom ? std::string("public") : std::string("private");
    out.int_params["timestamp"] = unixTimeMsec();
    out.int_params["has_roompassword"] = setAndNotEmpty(access.password) ? 1 : 0;
    out.int_params["has_roomdesc"] = setAndNotEmpty(parameter.description) ? 1 : 0;
    out.int_params["local_rtpsesid"] = 0;
    send(std::move(out));
}

void LogCreator::sendNominatingRoom(std::int32_t flow) {
    evtlog::EVENT_LOG out = event("nominate_room");
    out.int_params["nomination_type"] = flow;
    send(std::move(out));
}

void LogCreator::sendSelectedRoomTags(const std::string& room_id, const std::string& room_name,
                                      const std::vector<std::string>& preset_tags,
                                      const std::vector<std::string>& custom_tags) {
    evtlog::EVENT_LOG out = roomEvent("select_roomtag", room_id, room_name);
    // roomEvent has already set user_operation, so the category is replaced afterwards.
    out.category = kUserAttribute;
    std::string joined;
    // Preset tags come before custom ones, joined by commas: presets rock and jazz with custom
    // mine give rock,jazz,mine. The comma depends on the text so far, so an empty first tag leaves
    // no leading comma, and no tags at all give an empty text.
    for (const auto* tags : {&preset_tags, &custom_tags}) {
        for (const std::string& tag : *tags) {
            joined += (joined.empty() ? "" : ",") + tag;
        }
    }
    out.text_params["room_tags"] = joined;
    send(std::move(out));
}

void LogCreator::sendInvitingRoomConnection(const std::string& room_id, const std::string& room_name) {
    send(roomEvent("invite_room_connection", room_id, room_name));
}

void LogCreator::sendReactingRoomConnection(const std::string& room_id, const std::string& room_name,
                                            bool accepted) {
    evtlog::EVENT_LOG out = roomEvent("react_room_connection", room_id, room_name);
    out.int_params["invitation_response_type"] = accepted ? 1 : 0;
    send(std::move(out));
}

void LogCreator::sendStartingRecording(std::int32_t take, const std::string& room_id,
                                       const std::string& room_name) {
    evtlog::EVENT_LOG out = roomEvent("recording", room_id, room_name);
    out.int_params["record_take"] = take;
    send(std::move(out));
}

void LogCreator::sendStoppingRecording(std::int32_t take, const std::string& room_id,
                                       const std::string& room_name) {
    evtlog::EVENT_LOG out = roomEvent("recording_stop", room_id, room_name);
    out.int_params["record_take"] = take;
    send(std::move(out));
}

void LogCreator::sendSelectingSong(const std::string& song_name) {
    evtlog::EVENT_LOG out = event("play_musiclist", kUserAttribute);
    out.text_params["song_name"] = song_name;
    out.text_params["song_album"] = "";
    out.text_params["song_artist"] = "";
    send(std::move(out));
}

void LogCreator::sendDeletingProfile() {
    send(event("delete_profile"));
}

void LogCreator::sendCopyingRoomLink(const std::string& room_id, const std::string& target) {
    evtlog::EVENT_LOG out = event("share");
    out.text_params["room_id"] = room_id;
    out.text_params["share_target"] = target;
    send(std::move(out));
}

void LogCreator::sendChatPost() {
    evtlog::EVENT_LOG out = event("chat", kUserOperation, 1);
    out.int_params["timestamp"] = unixTimeMsec();
    out.int_params["local_rtpsesid"] = 0;
    send(std::move(out));
}

void LogCreator::sendQuittingApp() {
    send(event("quit"));
}

void LogCreator::sendCheckpoint(Checkpoint checkpoint, const CheckpointOption& option) {
    const std::string action = CheckpointUtility::actionKey(checkpoint);
    if (action.empty()) {
        return;
    }
    evtlog::EVENT_LOG out = event(action.c_str());
    // Empty options are left out as keys instead of being sent as empty texts, unlike the album
    // and artist of sendSelectingSong.
    if (!option.target.empty()) {
        out.text_params["checkpoint_target"] = option.target;
    }
    if (!option.source.empty()) {
        out.text_params["checkpoint_source"] = option.source;
    }
    send(std::move(out));
}

}  // namespace VELTRANO
