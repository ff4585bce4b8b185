#pragma once

#include "Promotion.h"
#include "PromotionEnums.h"

#include <InformationClock.h>
#include <Translation.h>

#include <cereal/archives/json.hpp>

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace VELTRANO {

/** One task of a mission. */
struct MissionTask {
    struct Key {
        static constexpr const char* cloudId = "taskId";
    };

    std::string id;
    Translation title;
    std::optional<Translation> remarks;

    /** "taskId" and "title" (a failure ends the reading), then "remarks" on its own. */
    void load(cereal::JSONInputArchive& archive);
    /** id, title, remarks (only when present). */
    void save(cereal::JSONOutputArchive& archive) const;
};

/** One mission of a promotion. */
struct MissionItem {
    struct Key {
        static constexpr const char* cloudId = "missionId";
    };

    std::string id;
    Translation title;
    Translation description;
    std::vector<MissionTask> tasks;

    /** "missionId", "title", "description", "tasks"; the first failure ends the reading. */
    void load(cereal::JSONInputArchive& archive);
    /** id, tasks, title, description. */
    void save(cereal::JSONOutputArchive& archive) const;
};

/** Everything about one campaign. */
struct PromotionDetails {
    struct Key {
        static constexpr const char* cloudMissionItems = "missions";
        static constexpr const char* missionItems = "missionItems";
    };

    std::string id;
    bool isLoading = false;
    Translation title;
    Translation introduction;
    Translation description;
    Translation terms;
    PromotionReward reward = PromotionReward::none;
    std::vector<MissionItem> missionItems;
    TimeRange registrationPeriod;
    TimeRange displayPeriod;
    InformationTime fetchedAt{};  // 0 unless the required members were read

    /** id, title, introduction, description and terms are required (a failure ends the reading with
     *  `fetchedAt` 0); then the periods, reward (unknown or missing: none) and missions each on their
     *  own, and `fetchedAt` is set to now. */
    void load(cereal::JSONInputArchive& archive);
    /** id, isLoading, title, introduction, description, terms, reward, missionItems, registrationPeriod,
     *  displayPeriod. */
    void save(cereal::JSONOutputArchive& archive) const;
};

/** The web envelope of one details record: {"promotion": details}. */
struct PromotionDetailsContainer {
    PromotionDetails details;

    /** "promotion" when it is an object; otherwise the details stay a default record. */
    void load(cereal::JSONInputArchive& archive);

    /** The details inside a web body; none when the text is not a JSON object or array (or is refused
     *  by `JsonSerializer::deserialize`). */
    static std::unique_ptr<PromotionDetails> read(const std::string& text);
};

}  // namespace VELTRANO
