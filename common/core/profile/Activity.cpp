#include "Activity.h"

#include <ActivityTypeUtility.h>
#include <JsonSerializer.h>
#include <RecordJson.h>

#include <ctime>

namespace VELTRANO {

bool Activity::load(cereal::JSONInputArchive& archive) {
    std::string type_text;
    if (!lenient::read(archive, Key::cloudType, type_text)) {
        return false;
    }
    const std::optional<ActivityType> read_type = ActivityTypeUtility::value(type_text);
    if (!read_type) {
        return false;
    }
    type = *read_type;
    if (!lenient::read(archive, Key::cloudTimestamp, timestamp)) {
        return false;
    }
    record_json::readOptional(archive, Key::cloudRoomId, roomId);
    record_json::readOptional(archive, Key::cloudRoomName, roomName);
    if (std::string text; lenient::read(archive, Key::cloudRoomVisibility, text)) {
        roomVisibility = RoomVisibilityUtility::value(text);
    }
    record_json::readOptional(archive, Key::cloudConnectedUserId, connectedUserId);
    return true;
}

namespace {

/** The answer's list, and whether it was one. */
struct ActivityList {
    std::vector<Activity> activities;
    bool valid = false;

    void load(cereal::JSONInputArchive& archive) {
        std::size_t size = 0;
        if (!lenient::enter(archive, "activities", true, &size)) {
            return;
        }
        std::vector<Activity> read(size);
        for (Activity& activity : read) {
            if (!lenient::enterCurrent(archive)) {
                return;  // a scalar is no activity
            }
            if (archive.getNodeName() != nullptr) {
                activity.load(archive);
            } else if (isArray(archive)) {
                return;
            }
            archive.finishNode();
        }
        archive.finishNode();
        activities = std::move(read);
        valid = true;
    }

    /** Inside a value without a first member: whether it is an array rather than an empty object. */
    static bool isArray(cereal::JSONInputArchive& archive) {
        try {
            cereal::size_type length = 0;
            archive.loadSize(length);
        } catch (const std::exception&) {
            return false;
        }
        return true;
    }
};

}  // namespace

std::optional<std::vector<Activity>> readActivities(const std::string& body) {
    ActivityList list;
    if (!JsonSerializer::deserializeInto(body, list) || !list.valid) {
        return std::nullopt;
    }
    return std::move(list.activities);
}

std::shared_ptr<SessionHistory> groupSessions(const std::vector<Activity>& activities) {
    auto history = std::make_shared<SessionHistory>();
    std::int64_t start = 0;
    int year = 0;
    int day = 0;
    std::string room;
    std::set<std::string> users;
    const auto is_open = [&] { return start != 0 && !room.empty(); };
    for (const Activity& activity : activities) {
        const std::string name = activity.roomName.value_or(std::string());
        const std::string user = activity.connectedUserId.value_or(std::string());
        if (name.empty() || user.empty()) {
            continue;
        }
        const auto seconds = static_cast<std::time_t>(activity.timestamp);
        std::tm local{};
        if (static_cast<std::int64_t>(seconds) != activity.timestamp ||
            localtime_r(&seconds, &local) == nullptr) {
            continue;
        }
        if (is_open() && local.tm_year == year && local.tm_yday == day && name == room) {
            users.insert(user);
            continue;
        }
        if (is_open()) {
            history->addRecord(SessionRecord{start, room, users});
        }
        start = activity.timestamp;
        year = local.tm_year;
        day = local.tm_yday;
        room = name;
        users = {user};
    }
    if (is_open()) {
        history->addRecord(SessionRecord{start, room, users});
    }
    return history;
}

}  // namespace VELTRANO
