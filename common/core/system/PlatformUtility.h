#pragma once

#include "Platform.h"

#include <optional>
#include <string>
#include <vector>

namespace VELTRANO {

/** The platforms' key texts. Stateless; any thread. */
class PlatformUtility final {
public:
    PlatformUtility() = delete;

    /** "win", "mac", "ios", "android" or "linux"; "" for any other value. */
    static std::string key(Platform platform);
    /** The platform of an exact key (letter case counts); none for an empty or unknown text. */
    static std::optional<Platform> value(const std::string& key);
    /** True for the desktop platforms, "win", "mac" and "linux". */
    static bool isDesktop(Platform platform);
    /** Every platform in the order of its values; the one list, made on first use. */
    static const std::vector<Platform>& allCases();
};

}  // namespace VELTRANO
