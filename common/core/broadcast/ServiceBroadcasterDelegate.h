/*
 * Separates services from the concrete broadcaster: they subscribe, unsubscribe and broadcast
 * through this abstract interface.
 */
#pragma once

#include "Broadcaster.h"
#include "ServiceNotification.h"

#include <memory>

namespace VELTRANO {

/** What a service holds (weakly) to use the bus and to reach the tool pages. */
class ServiceBroadcasterDelegate {
public:
    virtual ~ServiceBroadcasterDelegate() = default;
    // Taking `owner` as a `shared_ptr` keeps it alive during the call; the same owner must be
    // passed to `unsubscribe` for the entry to be found.
    virtual void subscribe(const std::shared_ptr<const void>& owner, Notification::Key key,
                           Broadcaster::Handler handler) = 0;
    virtual void unsubscribe(const std::shared_ptr<const void>& owner, Notification::Key key) = 0;
    virtual void broadcast(const ServiceNotification& notification) = 0;

protected:
    // Construction and copying are protected so that only derived classes can use them, which
    // prevents slicing through the interface.
    ServiceBroadcasterDelegate() = default;
    ServiceBroadcasterDelegate(const ServiceBroadcasterDelegate&) = default;
    ServiceBroadcasterDelegate& operator=(const ServiceBroadcasterDelegate&) = default;
    ServiceBroadcasterDelegate(ServiceBroadcasterDelegate&&) = default;
    ServiceBroadcasterDelegate& operator=(ServiceBroadcasterDelegate&&) = default;
};

}  // namespace VELTRANO
