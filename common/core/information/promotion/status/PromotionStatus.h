#pragma once

#include <InformationClock.h>
#include <MissionProgression.h>

#include <cereal/archives/json.hpp>

#include <string>
#include <vector>

namespace VELTRANO {

/** The user's progress in one promotion's missions, as the web service reports it. */
struct PromotionStatus {
    struct Key {
        static constexpr const char* missionProgressionItems = "missionProgressionItems";
        static constexpr const char* cloudId = "promotionId";
        static constexpr const char* cloudItems = "missions";
    };

    std::string id;
    std::vector<MissionProgressionItem> missionProgressionItems;
    bool isLoading = false;
    InformationTime fetchedAt{};  // 0 unless the id and the missions were read whole

    /** "promotionId" (missing or not a text: the reading ends with an empty id), then "missions";
     *  `fetchedAt` is now only when both were read. */
    void load(cereal::JSONInputArchive& archive);
    /** id, missionProgressionItems, isLoading. */
    void save(cereal::JSONOutputArchive& archive) const;
};

}  // namespace VELTRANO
