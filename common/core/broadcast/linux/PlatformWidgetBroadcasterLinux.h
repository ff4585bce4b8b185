#pragma once

#include <QLWidgetBinder.h>

#include <string>

namespace VELTRANO {

/** The main-queue side of `PlatformWidgetBroadcaster`, holding the process-wide enabled flag. */
class PlatformWidgetBroadcasterLinux final {
public:
    PlatformWidgetBroadcasterLinux() = delete;

    static void setEnabled(bool enabled);
    static bool isEnabled();

    /** See `PlatformWidgetBroadcaster::requestMainThreadPost`. */
    static void postOnMainThread(QLWidgetBinder* widget, const std::string& entity_id);
};

}  // namespace VELTRANO
