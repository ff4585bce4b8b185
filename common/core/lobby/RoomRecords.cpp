#include "RoomCatalog.h"
#include "RoomParameter.h"
#include "RoomProperty.h"

#include <RecordJson.h>
#include <utf8_util.h>

namespace VELTRANO {

using record_json::readOptional;
using record_json::readOptionalTexts;
using record_json::writeIf;
using record_json::writeKeyIf;

std::optional<std::string> RoomParameter::firstCustomTag() const {
    if (!customTags || customTags->empty()) {
        return std::nullopt;
    }
    return customTags->front();
}

namespace {

template <typename Value>
void applyIf(std::optional<Value>& to, const std::optional<Value>& from) {
    if (from) {
        to = from;
    }
}

void cutIf(std::optional<std::string>& text, std::size_t limit) {
    if (text) {
        utf8_truncate(*text, limit);
    }
}

}  // namespace

void RoomParameter::applyExistentParameter(const RoomParameter& other) {
    applyIf(name, other.name);
    applyIf(description, other.description);
    applyIf(password, other.password);
    applyIf(presetTags, other.presetTags);
    applyIf(customTags, other.customTags);
    applyIf(capacity, other.capacity);
    applyIf(onlineDuration, other.onlineDuration);
    applyIf(visibility, other.visibility);
    applyIf(status, other.status);
}

void RoomParameter::sanitize() {
    cutIf(name, kNameBytes);
    cutIf(password, kPasswordBytes);
    cutIf(description, kDescriptionBytes);
    if (customTags) {
        for (std::string& tag : *customTags) {
            utf8_truncate(tag, kCustomTagBytes);
        }
    }
}

void RoomParameter::save(cereal::JSONOutputArchive& archive) const {
    writeIf(archive, "name", name);
    writeIf(archive, "description", description);
    writeIf(archive, "password", password);
    writeIf(archive, "presetTags", presetTags);
    writeIf(archive, "originalTag", firstCustomTag());
    writeIf(archive, "capacity", capacity);
    writeIf(archive, "onlineDuration", onlineDuration);
    writeKeyIf<RoomVisibilityUtility>(archive, "visibility", visibility);
    writeKeyIf<RoomStatusUtility>(archive, "status", status);
}

void RoomParameter::load(cereal::JSONInputArchive& archive) {
    readOptional(archive, "name", name);
    readOptional(archive, "description", description);
    readOptional(archive, "password", password);
    readOptionalTexts(archive, "tags", presetTags);
    readOptionalTexts(archive, "customTags", customTags);
    readOptional(archive, "maxMemberCount", capacity);
    readOptional(archive, "onlineDuration", onlineDuration);
    if (std::vector<std::string> tags; record_json::readTexts(archive, "presetTags", tags)) {
        presetTags = std::move(tags);
    }
    if (std::string tag; lenient::read(archive, "originalTag", tag)) {
        customTags = std::vector<std::string>{std::move(tag)};
    }
    if (std::int64_t count = 0; lenient::read(archive, "capacity", count)) {
        capacity = count;
    }
    std::string key;
    visibility = lenient::read(archive, "visibility", key) ? RoomVisibilityUtility::value(key) : std::nullopt;
    key.clear();
    status = lenient::read(archive, "status", key) ? RoomStatusUtility::value(key) : std::nullopt;
}

RoomProperty RoomProperty::maskedClone() const {
    RoomProperty copy = *this;
    copy.parameter.password.reset();
    return copy;
}

bool RoomProperty::existsFavoriteUser() const {
    if (!monitor) {
        return false;
    }
    for (const User& member : monitor->members) {
        if (member.property.isFavoredByMe.value_or(false)) {
            return true;
        }
    }
    return false;
}

std::chrono::system_clock::time_point RoomProperty::getLastAccessDate() const {
    return std::chrono::system_clock::time_point(std::chrono::seconds(lastAccessDate));
}

void RoomProperty::setLastAccessDate(std::chrono::system_clock::time_point date) {
    lastAccessDate = std::chrono::duration_cast<std::chrono::seconds>(date.time_since_epoch()).count();
}

void RoomProperty::save(cereal::JSONOutputArchive& archive) const {
    archive(cereal::make_nvp("id", id));
    record_json::writeObject(archive, "parameter", parameter);
    archive(cereal::make_nvp("lastAccessDateUnixTime", lastAccessDate),
            cereal::make_nvp("creationDateUnixTime", creationDate),
            cereal::make_nvp("lastOnlinedDateUnixTime", lastOnlinedDate),
            cereal::make_nvp("isTestRoom", isTestRoom));
    // A password the system knows decides the lock the pages show.
    const bool locked = parameter.password ? !parameter.password->empty() : isLocked;
    archive(cereal::make_nvp("isLocked", locked));
    writeKeyIf<RoomLifecycleUtility>(archive, "roomLifecycle", lifecycle);
    if (monitor) {
        archive.setNextName("monitor");
        archive.startNode();
        record_json::writeObject(archive, "creator", monitor->creator);
        record_json::writeObjects(archive, "members", monitor->members);
        archive.finishNode();
    }
}

void RoomCatalog::save(cereal::JSONOutputArchive& archive) const {
    record_json::writeObjects(archive, "properties", properties);
}

}  // namespace VELTRANO
