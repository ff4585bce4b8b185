#pragma once

#include "ServiceNotification.h"

namespace VELTRANO {

/** Sends service notifications to the tool pages. */
class BridgeBroadcaster final {
public:
    BridgeBroadcaster() = delete;

    /** The platform notification that carries them. */
    static constexpr const char* kNotificationName = "core";

    /**
     * Posts the notification's `encodedMessage` as the "core" notification of the process's notification
     * center: to its observers at once on the main thread, else queued for the main thread in post order.
     * An empty message (writing failed) sends nothing. Any thread; never throws.
     */
    static void post(const ServiceNotification& notification);
};

}  // namespace VELTRANO
