#pragma once

#include <cstdint>

namespace VELTRANO {

/** Where an update check stands; the pages read it as an integer. */
enum class UpdateCheckState : int32_t {
    notChecked = 0,
    checking = 1,
    upToDate = 2,  ///< also when the version list was unusable
    available = 3,
    forced = 4,
    failed = 5,
    suppressed = 6,  ///< available, not forced, found automatically while the user silenced notices
};

/** The navigation panel's widgets (panel 25) that the navigator announces. */
struct NavigationWidgetId {
    static constexpr int32_t kPanel = 25;
    static constexpr int32_t presentLogin = 1;
    static constexpr int32_t quit = 2;
    static constexpr int32_t updateCheck = 3;
    static constexpr int32_t autoUpdateCheckState = 4;
    static constexpr int32_t manualUpdateCheckState = 5;
    static constexpr int32_t webContentUri = 10;
    static constexpr int32_t manualContentUri = 11;
    static constexpr int32_t openUri = 12;
    static constexpr int32_t localContent = 13;
    static constexpr int32_t tutorialPresented = 14;
    static constexpr int32_t shouldEditProfile = 15;
    static constexpr int32_t shouldAlertAccountDeletion = 16;
    static constexpr int32_t currentVersion = 17;
    static constexpr int32_t newVersion = 18;
    static constexpr int32_t vstMultiBoot = 19;
    static constexpr int32_t alertExternalLink = 20;
    static constexpr int32_t zoomFactor = 21;
    static constexpr int32_t chatFontSizeOffset = 22;
    static constexpr int32_t disabledGpu = 23;
    static constexpr int32_t messageToPages = 24;
    static constexpr int32_t checkpoint = 25;
    static constexpr int32_t signal = 26;
    static constexpr int32_t faqContentUri = 27;
};

}  // namespace VELTRANO
