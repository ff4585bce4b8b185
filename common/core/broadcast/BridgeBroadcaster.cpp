#include "BridgeBroadcaster.h"

#include "PlatformBridgeBroadcaster.h"

namespace VELTRANO {

void BridgeBroadcaster::post(const ServiceNotification& notification) {
    try {
        const std::string message = notification.encodedMessage();
        if (!message.empty()) {
            PlatformBridgeBroadcaster::post(message);
        }
    } catch (...) {
        // Producers report and move on: a page that misses one notification reads the value again.
    }
}

}  // namespace VELTRANO
