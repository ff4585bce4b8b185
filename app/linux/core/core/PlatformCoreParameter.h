#pragma once

#include <string>

namespace VELTRANO {

/** The shell's core parameter object: every text "" until the shell fills it. */
struct PlatformCoreParameter {
    /** A platform key ("win", "mac", "ios", "android", "linux"; the Linux programs pass "linux"). */
    std::string platform;
    /** The user-interface language key ("en", "ja", "ko"). */
    std::string language;
    std::string appVersion;
    std::string osVersion;
    std::string settingsDirectoryPath;
    std::string recordDirectoryPath;
    std::string i18nTweetTemplate;
    std::string i18nEllipsis;
};

}  // namespace VELTRANO
