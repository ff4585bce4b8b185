#include "PlatformBridgeBroadcasterLinux.h"

#include <NotificationCenter.h>

namespace VELTRANO {

void PlatformBridgeBroadcasterLinux::post(const std::string& name, const std::string& payload) {
    try {
        NotificationCenter::defaultCenter().post(name, payload);
    } catch (...) {
        // A page that misses one message reads the value again on its next request.
    }
}

}  // namespace VELTRANO
