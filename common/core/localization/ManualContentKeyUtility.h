#pragma once

#include "ManualContentKey.h"

#include <optional>
#include <string>
#include <vector>

namespace VELTRANO {

/** The key texts of `ManualContentKey` ("top", "audioDevice", "midiControl", "soundQuality"). Any thread. */
class ManualContentKeyUtility final {
public:
    ManualContentKeyUtility() = delete;

    /** The member whose key equals `text` exactly (case counts); none for "" or an unknown text. */
    static std::optional<ManualContentKey> value(const std::string& text);
    /** The member's key; "" for a number outside the enumeration. */
    static std::string key(ManualContentKey member);
    /** Every member in order: one process-wide list, filled on first use. */
    static const std::vector<ManualContentKey>& allCases();
    /** Whether `value(text)` finds a member. */
    static bool contains(const std::string& text);
    /** The page's "target" query value (the key in lower case); "" outside the enumeration. */
    static std::string queryValue(ManualContentKey key);
};

}  // namespace VELTRANO
