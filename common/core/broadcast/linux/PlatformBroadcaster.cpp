/*
 * Hands each bus notification to the Linux implementation for delivery on the main thread.
 */
#include "PlatformBroadcaster.h"

#include "PlatformBroadcasterLinux.h"

namespace VELTRANO {

void PlatformBroadcaster::requestMainThreadPost(const Notification& notification) {
    PlatformBroadcasterLinux::postOnMainThread(notification);
}

}  // namespace VELTRANO
