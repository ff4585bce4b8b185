/*
 * Brings a notification to the main broadcaster, directly when the caller already runs on the main
 * thread and through the main queue otherwise. Both ways end in the same helper, which looks the
 * broadcaster up at delivery time.
 */
#include "PlatformBroadcasterLinux.h"

#include <BroadcastStation.h>
#include <MainQueue.h>
#include <vtinternallog.h>

#include <map>
#include <string>

namespace VELTRANO {

namespace {

void deliverOnMainBroadcaster(const Notification& notification) {
    if (const std::shared_ptr<Broadcaster> main = BroadcastStation::shared().main()) {
        main->post(notification);
    }
}

}  // namespace

void PlatformBroadcasterLinux::postOnMainThread(const Notification& notification) {
    try {
        const std::shared_ptr<MainQueue> queue = MainQueue::current();
        if (queue && queue->isMainThread()) {
            deliverOnMainBroadcaster(notification);
            return;
        }
        // The task owns its copy because the caller's reference may be gone by the time it runs. A
        // null queue and a refused post share the log line below.
        if (!queue || !queue->post([copy = notification] { deliverOnMainBroadcaster(copy); })) {
            addILog("Broadcaster main-thread post dropped",
                    std::map<std::string, std::string>{
                        {"key", std::to_string(static_cast<int32_t>(notification.key()))}},
                    IVTInternalLog::OTHER, IVTInternalLog::WARNING);
        }
    } catch (...) {
        // Posting is fire-and-forget for its callers: a failure to queue must not reach them.
    }
}

}  // namespace VELTRANO
