#pragma once

#include "BroadcastProvider.h"
#include "ServiceBroadcasterDelegate.h"

#include <memory>

namespace VELTRANO {

/**
 * The one object the service layer gives every service: subscriptions go to the main broadcaster,
 * notifications to the tool pages through `BridgeBroadcaster`. Make it with `std::make_shared`.
 * Any thread; never throws.
 */
class ServiceBroadcaster final : public std::enable_shared_from_this<ServiceBroadcaster>,
                                 public ServiceBroadcasterDelegate,
                                 public BroadcastProvider {
public:
    ServiceBroadcaster() = default;
    ~ServiceBroadcaster() override = default;
    ServiceBroadcaster(const ServiceBroadcaster&) = delete;
    ServiceBroadcaster& operator=(const ServiceBroadcaster&) = delete;
    ServiceBroadcaster(ServiceBroadcaster&&) = delete;
    ServiceBroadcaster& operator=(ServiceBroadcaster&&) = delete;

    /** Holds its own (inert) subscription to `serviceReserved` until `finalize`. */
    void initialize();

    /** Leaves the bus under its own owner; the services' own subscriptions stay. */
    void finalize();

    void subscribe(const std::shared_ptr<const void>& owner, Notification::Key key,
                   Broadcaster::Handler handler) override;
    void unsubscribe(const std::shared_ptr<const void>& owner, Notification::Key key) override;
    void broadcast(const ServiceNotification& notification) override;
};

}  // namespace VELTRANO
