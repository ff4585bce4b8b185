#pragma once

#include "Platform.h"

#include <optional>
#include <string>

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
};

}  // namespace VELTRANO
