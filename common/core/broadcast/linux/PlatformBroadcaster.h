#pragma once

#include <Notification.h>

namespace VELTRANO {

/** The core's way to the platform's main thread for bus notifications. */
class PlatformBroadcaster final {
public:
    PlatformBroadcaster() = delete;

    /**
     * Delivers `notification` with `post` on the station's main broadcaster, on the main thread: before
     * returning when called there, otherwise from a copy queued on the main queue (in post order). Nothing
     * is delivered when the station holds no main broadcaster. Any thread; never throws.
     */
    static void requestMainThreadPost(const Notification& notification);
};

}  // namespace VELTRANO
