#pragma once

#include "QLEnvGateway.h"

#include <memory>

namespace qlenv {

/**
 * The gateway step over the network transport's port-mapping client: UPnP on the gateway of the
 * interface towards the destination, NAT-PMP when UPnP refuses. A found gateway is a handle of that
 * client; its mapper removes every mapping it made when it goes. Any thread; blocks for the exchanges.
 */
class QLEnvUpnpGateway final : public IQLEnvGateway {
public:
    /** Null for a destination that is not IPv4 or when no source address leads to it. */
    std::unique_ptr<IQLEnvPortMapper> setup(const netc_addr& destination) override;
};

}  // namespace qlenv
