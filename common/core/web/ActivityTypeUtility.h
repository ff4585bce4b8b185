#pragma once

#include "ActivityType.h"

#include <optional>
#include <string>
#include <vector>

namespace VELTRANO {

/** The key texts of `ActivityType` ("createRoom", "enterRoom", "exitRoom", "connectUser"). Any thread. */
class ActivityTypeUtility final {
public:
    ActivityTypeUtility() = delete;

    /** The member whose key equals `text` exactly (case counts); none for "" or an unknown text. */
    static std::optional<ActivityType> value(const std::string& text);
    /** The member's key; "" for a number outside the enumeration. */
    static std::string key(ActivityType member);
    /** Every member in order: one process-wide list, filled on first use. */
    static const std::vector<ActivityType>& allCases();
    /** Whether `value(text)` finds a member. */
    static bool contains(const std::string& text);
};

}  // namespace VELTRANO
