#pragma once

#include <string>

namespace VELTRANO {

/** The notification-center side of `PlatformBridgeBroadcaster`. */
class PlatformBridgeBroadcasterLinux final {
public:
    PlatformBridgeBroadcasterLinux() = delete;

    /**
     * Posts `payload` under `name` on the process's notification center
     * (`NotificationCenter::defaultCenter`): observers run before the call returns on the main thread; from
     * any other thread the delivery is queued to the main thread, since the pages and the shell live there.
     * Never throws.
     */
    static void post(const std::string& name, const std::string& payload);
};

}  // namespace VELTRANO
