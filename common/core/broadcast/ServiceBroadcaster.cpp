/*
 * Forwards the services' subscriptions to the main broadcaster and their notifications to the tool
 * pages. Each call looks the broadcaster up again, so no pointer to it is stored here, and an
 * empty result turns the call into a no-op.
 */
#include "ServiceBroadcaster.h"

#include "BridgeBroadcaster.h"

namespace VELTRANO {

void ServiceBroadcaster::initialize() {
    try {
        if (const auto main = broadcaster()) {
            // `weak_from_this` is empty unless a `shared_ptr` owns this object, and the
            // broadcaster stores nothing for an empty owner.
            main->subscribe(weak_from_this(), Notification::Key::serviceReserved, [](const Notification&) {});
        }
    } catch (...) {
        // No subscription is then held; nothing depends on it.
    }
}

void ServiceBroadcaster::finalize() {
    try {
        if (const auto main = broadcaster()) {
            main->unsubscribe(weak_from_this());
        }
    } catch (...) {
    }
}

void ServiceBroadcaster::subscribe(const std::shared_ptr<const void>& owner, Notification::Key key,
                                   Broadcaster::Handler handler) {
    if (const auto main = broadcaster()) {
        main->subscribe(owner, key, std::move(handler));
    }
}

void ServiceBroadcaster::unsubscribe(const std::shared_ptr<const void>& owner, Notification::Key key) {
    if (const auto main = broadcaster()) {
        main->unsubscribe(owner, key);
    }
}

void ServiceBroadcaster::broadcast(const ServiceNotification& notification) {
    BridgeBroadcaster::post(notification);
}

}  // namespace VELTRANO
