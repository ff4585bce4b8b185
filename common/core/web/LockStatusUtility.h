#pragma once

#include "LockStatus.h"

#include <optional>
#include <string>
#include <vector>

namespace VELTRANO {

/** The key texts of `LockStatus` ("unlocked", "locked"). Any thread. */
class LockStatusUtility final {
public:
    LockStatusUtility() = delete;

    /** The member whose key equals `text` exactly (case counts); none for "" or an unknown text. */
    static std::optional<LockStatus> value(const std::string& text);
    /** The member's key; "" for a number outside the enumeration. */
    static std::string key(LockStatus member);
    /** Every member in order: one process-wide list, filled on first use. */
    static const std::vector<LockStatus>& allCases();
    /** Whether `value(text)` finds a member. */
    static bool contains(const std::string& text);
};

}  // namespace VELTRANO
