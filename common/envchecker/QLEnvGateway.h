#pragma once

#include <netc.h>

#include <cstdint>
#include <memory>

namespace qlenv {

/**
 * The port mappings one gateway session made. Destroying it removes every mapping it made and frees the
 * session, so a check can never leave a mapping behind. Used on one thread.
 */
class IQLEnvPortMapper {
public:
    virtual ~IQLEnvPortMapper() = default;
    /** Asks the gateway to map UDP `port` to this host; true when it did. Blocks for the exchange. */
    virtual bool addPortMapping(std::uint16_t port) = 0;

protected:
    IQLEnvPortMapper() = default;
    IQLEnvPortMapper(const IQLEnvPortMapper&) = default;
    IQLEnvPortMapper& operator=(const IQLEnvPortMapper&) = default;
    IQLEnvPortMapper(IQLEnvPortMapper&&) = default;
    IQLEnvPortMapper& operator=(IQLEnvPortMapper&&) = default;
};

/**
 * The gateway step of the line-type check, kept behind an interface so that the checker does not depend
 * on how the network transport finds and talks to the gateway. Any thread; blocks for the discovery.
 */
class IQLEnvGateway {
public:
    virtual ~IQLEnvGateway() = default;
    /**
     * Finds the gateway on the way to `destination` (which picks the local interface). Null when there
     * is none or it does not answer.
     */
    virtual std::unique_ptr<IQLEnvPortMapper> setup(const netc_addr& destination) = 0;

protected:
    IQLEnvGateway() = default;
    IQLEnvGateway(const IQLEnvGateway&) = default;
    IQLEnvGateway& operator=(const IQLEnvGateway&) = default;
    IQLEnvGateway(IQLEnvGateway&&) = default;
    IQLEnvGateway& operator=(IQLEnvGateway&&) = default;
};

/**
 * The gateway the checker uses until a port-mapping client is plugged in: it never finds one, so the
 * UPnP check reports its failure form. Sends nothing.
 */
class QLEnvNoGateway final : public IQLEnvGateway {
public:
    std::unique_ptr<IQLEnvPortMapper> setup(const netc_addr& destination) override;
};

}  // namespace qlenv
