#include "PlatformUtility.h"

#include <array>

namespace VELTRANO {

namespace {

constexpr std::array<Platform, 5> kPlatforms = {Platform::win, Platform::mac, Platform::ios,
                                                Platform::android, Platform::linux};

}  // namespace

std::string PlatformUtility::key(Platform platform) {
    switch (platform) {
        case Platform::win:
            return "win";
        case Platform::mac:
            return "mac";
        case Platform::ios:
            return "ios";
        case Platform::android:
            return "android";
        case Platform::linux:
            return "linux";
    }
    return std::string();
}

std::optional<Platform> PlatformUtility::value(const std::string& key) {
    if (key.empty()) {
        return std::nullopt;
    }
    for (const Platform platform : kPlatforms) {
        if (PlatformUtility::key(platform) == key) {
            return platform;
        }
    }
    return std::nullopt;
}

const std::vector<Platform>& PlatformUtility::allCases() {
    // A function's static is filled once, whichever thread asks first.
    static const std::vector<Platform> cases(kPlatforms.begin(), kPlatforms.end());
    return cases;
}

bool PlatformUtility::isDesktop(Platform platform) {
    return platform == Platform::win || platform == Platform::mac || platform == Platform::linux;
}

}  // namespace VELTRANO
