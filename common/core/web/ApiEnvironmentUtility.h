#pragma once

#include "ApiEnvironment.h"

#include <optional>
#include <string>
#include <vector>

namespace VELTRANO {

/** The key texts of `ApiEnvironment` ("prod", "stg", "beta"). Any thread. */
class ApiEnvironmentUtility final {
public:
    ApiEnvironmentUtility() = delete;

    /** The member whose key equals `text` exactly (case counts); none for "" or an unknown text. */
    static std::optional<ApiEnvironment> value(const std::string& text);
    /** The member's key; "" for a number outside the enumeration. */
    static std::string key(ApiEnvironment member);
    /** Every member in order: one process-wide list, filled on first use. */
    static const std::vector<ApiEnvironment>& allCases();
    /** Whether `value(text)` finds a member. */
    static bool contains(const std::string& text);
};

}  // namespace VELTRANO
