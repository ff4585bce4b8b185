#pragma once

#include <Notification.h>

namespace VELTRANO {

/** The main-queue side of `PlatformBroadcaster`. */
class PlatformBroadcasterLinux final {
public:
    PlatformBroadcasterLinux() = delete;

    /**
     * On the main thread: `post` on the main broadcaster at once. Elsewhere: queues a copy of the whole
     * notification (key, subject, weak reference, payloads) on the current main queue; the task posts the
     * copy on the main broadcaster it finds then. Without a main queue the notification is dropped and an
     * internal-log line says so. Never throws.
     */
    static void postOnMainThread(const Notification& notification);
};

}  // namespace VELTRANO
