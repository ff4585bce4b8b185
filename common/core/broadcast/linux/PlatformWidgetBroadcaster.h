#pragma once

#include <QLWidgetBinder.h>

#include <string>

namespace VELTRANO {

/**
 * The core's way to the main thread for widget changes, and the process-wide switch of that delivery.
 * Widgets travel unowned: they live until the engine model's `finalize`, which switches delivery off
 * first, on the main thread, so every task still queued then finds the switch off and touches nothing.
 */
class PlatformWidgetBroadcaster final {
public:
    PlatformWidgetBroadcaster() = delete;

    /** Switches widget broadcasting on or off (off at process start). Any thread. */
    static void setEnabled(bool enabled);

    /** True while widget broadcasting is on. Any thread. */
    static bool isEnabled();

    /**
     * While broadcasting is on: `WidgetBroadcaster::post` with the widget and `entity_id` at once on the
     * main thread; from any other thread through the main queue, where the switch is tested again. Nothing
     * while it is off. Any thread; never throws.
     */
    static void requestMainThreadPost(QLWidgetBinder* widget, const std::string& entity_id);
};

}  // namespace VELTRANO
