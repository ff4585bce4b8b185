#include "PromotionDetails.h"

#include <InformationJson.h>
#include <JsonSerializer.h>
#include <LenientJson.h>

namespace VELTRANO {

void MissionTask::load(cereal::JSONInputArchive& archive) {
    if (!lenient::read(archive, Key::cloudId, id) ||
        !TranslationContainer::loadMember(archive, "title", title)) {
        return;
    }
    Translation read;
    if (TranslationContainer::loadMember(archive, "remarks", read)) {
        remarks = std::move(read);
    }
}

void MissionTask::save(cereal::JSONOutputArchive& archive) const {
    archive(cereal::make_nvp("id", id));
    TranslationContainer::saveMember(archive, "title", title);
    if (remarks) {
        TranslationContainer::saveMember(archive, "remarks", *remarks);
    }
}

void MissionItem::load(cereal::JSONInputArchive& archive) {
    (void)(lenient::read(archive, Key::cloudId, id) &&
           TranslationContainer::loadMember(archive, "title", title) &&
           TranslationContainer::loadMember(archive, "description", description) &&
           information::loadItems(archive, "tasks", tasks, true));
}

void MissionItem::save(cereal::JSONOutputArchive& archive) const {
    archive(cereal::make_nvp("id", id));
    information::saveItems(archive, "tasks", tasks);
    TranslationContainer::saveMember(archive, "title", title);
    TranslationContainer::saveMember(archive, "description", description);
}

void PromotionDetails::load(cereal::JSONInputArchive& archive) {
    if (!lenient::read(archive, "id", id) || !TranslationContainer::loadMember(archive, "title", title) ||
        !TranslationContainer::loadMember(archive, "introduction", introduction) ||
        !TranslationContainer::loadMember(archive, "description", description) ||
        !TranslationContainer::loadMember(archive, "terms", terms)) {
        return;
    }
    TimeRange::loadMember(archive, "registrationPeriod", registrationPeriod);
    TimeRange::loadMember(archive, "displayPeriod", displayPeriod);
    std::string reward_key;
    lenient::read(archive, "reward", reward_key);
    reward = PromotionRewardUtility::value(reward_key).value_or(PromotionReward::none);
    information::loadItems(archive, Key::cloudMissionItems, missionItems, true);
    fetchedAt = InformationClock::system()->now();
}

void PromotionDetails::save(cereal::JSONOutputArchive& archive) const {
    archive(cereal::make_nvp("id", id), cereal::make_nvp("isLoading", isLoading));
    TranslationContainer::saveMember(archive, "title", title);
    TranslationContainer::saveMember(archive, "introduction", introduction);
    TranslationContainer::saveMember(archive, "description", description);
    TranslationContainer::saveMember(archive, "terms", terms);
    archive(cereal::make_nvp("reward", PromotionRewardUtility::key(reward)));
    information::saveItems(archive, Key::missionItems, missionItems);
    TimeRange::saveMember(archive, "registrationPeriod", registrationPeriod);
    TimeRange::saveMember(archive, "displayPeriod", displayPeriod);
}

void PromotionDetailsContainer::load(cereal::JSONInputArchive& archive) {
    if (lenient::enter(archive, "promotion", false)) {
        details.load(archive);
        archive.finishNode();
    }
}

std::unique_ptr<PromotionDetails> PromotionDetailsContainer::read(const std::string& text) {
    auto container = JsonSerializer::deserialize<PromotionDetailsContainer>(text);
    return container ? std::make_unique<PromotionDetails>(std::move(container->details)) : nullptr;
}

}  // namespace VELTRANO
