#include "MissionProgression.h"

#include <InformationJson.h>
#include <LenientJson.h>

namespace VELTRANO {

namespace {

using Types = KeyedEnum<MissionTaskType, 2>;
constexpr Types::Texts kTypeKeys = {"total", "unknown"};

}  // namespace

std::optional<MissionTaskType> MissionTaskTypeUtility::value(const std::string& text) {
    return Types::value(kTypeKeys, text);
}
std::string MissionTaskTypeUtility::key(MissionTaskType member) {
    return Types::text(kTypeKeys, member);
}
const std::vector<MissionTaskType>& MissionTaskTypeUtility::allCases() {
    return Types::allCases();
}
bool MissionTaskTypeUtility::contains(const std::string& text) {
    return value(text).has_value();
}

void MissionTaskProgression::load(cereal::JSONInputArchive& archive) {
    std::string read_id;
    bool read_completed = false;
    if (!lenient::read(archive, Key::cloudId, read_id) ||
        !lenient::read(archive, "isCompleted", read_completed)) {
        return;
    }
    id = std::move(read_id);
    isCompleted = read_completed;
    std::string type_key;
    lenient::read(archive, Key::type, type_key);
    type = MissionTaskTypeUtility::value(type_key).value_or(MissionTaskType::unknown);
    if (lenient::enter(archive, Key::cloudProgressionData, false)) {
        (void)(lenient::read(archive, "goal", progressionData.goal) &&
               lenient::read(archive, "progress", progressionData.progress));
        archive.finishNode();
    }
}

void MissionTaskProgression::save(cereal::JSONOutputArchive& archive) const {
    archive(cereal::make_nvp("id", id), cereal::make_nvp("type", MissionTaskTypeUtility::key(type)),
            cereal::make_nvp("isCompleted", isCompleted));
    archive.setNextName("progressionData");
    archive.startNode();
    archive(cereal::make_nvp("goal", progressionData.goal),
            cereal::make_nvp("progress", progressionData.progress));
    archive.finishNode();
}

void MissionProgressionItem::load(cereal::JSONInputArchive& archive) {
    if (!lenient::read(archive, Key::cloudId, id)) {
        return;
    }
    (void)(lenient::read(archive, "isCompleted", isCompleted) &&
           information::loadItems(archive, "tasks", tasks));
}

void MissionProgressionItem::save(cereal::JSONOutputArchive& archive) const {
    archive(cereal::make_nvp("id", id), cereal::make_nvp("isCompleted", isCompleted));
    information::saveItems(archive, "tasks", tasks);
}

}  // namespace VELTRANO
