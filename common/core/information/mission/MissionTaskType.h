#pragma once

#include <KeyedEnum.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace VELTRANO {

/** How a mission task counts the user's progress. */
enum class MissionTaskType : int32_t {
    total = 0,
    unknown = 1,
};

VELTRANO_KEYED_ENUM_ITERATION(MissionTaskType, 2)

/** The key texts of `MissionTaskType` ("total", "unknown"). Any thread. */
class MissionTaskTypeUtility final {
public:
    MissionTaskTypeUtility() = delete;
    /** The member whose key equals `text` exactly; none for "" or an unknown text. */
    static std::optional<MissionTaskType> value(const std::string& text);
    /** The member's key; "" for a number outside the enumeration. */
    static std::string key(MissionTaskType member);
    static const std::vector<MissionTaskType>& allCases();
    static bool contains(const std::string& text);
};

}  // namespace VELTRANO
