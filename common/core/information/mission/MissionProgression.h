#pragma once

#include "MissionTaskType.h"

#include <cereal/archives/json.hpp>

#include <cstdint>
#include <string>
#include <vector>

namespace VELTRANO {

/** One task of a mission as the user has progressed in it. */
struct MissionTaskProgression {
    struct Key {
        static constexpr const char* cloudId = "taskId";
        static constexpr const char* type = "type";
        static constexpr const char* cloudProgressionData = "data";
    };
    struct ProgressionData {
        int64_t goal = 0;
        int64_t progress = 0;
    };

    std::string id;
    MissionTaskType type = MissionTaskType::unknown;
    bool isCompleted = false;
    ProgressionData progressionData;

    /** "taskId" with "isCompleted" (a failure of either leaves the rest default), then "type" (missing
     *  or unknown: unknown), then "data" with "goal" and "progress", keeping what was read. */
    void load(cereal::JSONInputArchive& archive);
    /** id, type, isCompleted, progressionData {goal, progress}. */
    void save(cereal::JSONOutputArchive& archive) const;
};

/** One mission: whether it is done and its tasks. */
struct MissionProgressionItem {
    struct Key {
        static constexpr const char* cloudId = "missionId";
    };

    std::string id;
    bool isCompleted = false;
    std::vector<MissionTaskProgression> tasks;

    /** "missionId" (a failure leaves the mission empty), then "isCompleted" and "tasks". */
    void load(cereal::JSONInputArchive& archive);
    /** id, isCompleted, tasks. */
    void save(cereal::JSONOutputArchive& archive) const;
};

}  // namespace VELTRANO
