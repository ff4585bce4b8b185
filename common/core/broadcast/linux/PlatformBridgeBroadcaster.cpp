/*
 * Forwards each tool-page message to the Linux implementation under the fixed notification name.
 */
#include "PlatformBridgeBroadcaster.h"

#include "PlatformBridgeBroadcasterLinux.h"

namespace VELTRANO {

void PlatformBridgeBroadcaster::post(const std::string& payload) {
    PlatformBridgeBroadcasterLinux::post(kNotificationName, payload);
}

}  // namespace VELTRANO
