#pragma once

#include "TutorialContentKey.h"

#include <optional>
#include <string>
#include <vector>

namespace VELTRANO {

/** The key texts of `TutorialContentKey` ("welcome", "lobby", "audioSettings", "studio"). Any thread. */
class TutorialContentKeyUtility final {
public:
    TutorialContentKeyUtility() = delete;

    /** The member whose key equals `text` exactly (case counts); none for "" or an unknown text. */
    static std::optional<TutorialContentKey> value(const std::string& text);
    /** The member's key; "" for a number outside the enumeration. */
    static std::string key(TutorialContentKey member);
    /** Every member in order: one process-wide list, filled on first use. */
    static const std::vector<TutorialContentKey>& allCases();
    /** Whether `value(text)` finds a member. */
    static bool contains(const std::string& text);
};

}  // namespace VELTRANO
