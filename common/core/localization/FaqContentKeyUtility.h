#pragma once

#include "FaqContentKey.h"

#include <optional>
#include <string>
#include <vector>

namespace VELTRANO {

/** The key texts of `FaqContentKey` ("top", "deviceError"). Any thread. */
class FaqContentKeyUtility final {
public:
    FaqContentKeyUtility() = delete;

    /** The member whose key equals `text` exactly (case counts); none for "" or an unknown text. */
    static std::optional<FaqContentKey> value(const std::string& text);
    /** The member's key; "" for a number outside the enumeration. */
    static std::string key(FaqContentKey member);
    /** Every member in order: one process-wide list, filled on first use. */
    static const std::vector<FaqContentKey>& allCases();
    /** Whether `value(text)` finds a member. */
    static bool contains(const std::string& text);
    /** The section's fragment ("top", "DeviceError"); "" outside the enumeration. */
    static std::string queryValue(FaqContentKey key);
};

}  // namespace VELTRANO
