#pragma once

#include <netc.h>

#include <memory>

namespace VELTRANO {

/**
 * Holds local UDP ports and the NAT bindings of their paths open: for each kept pair (local endpoint,
 * remote endpoint) a socket bound to the local endpoint sends a one-byte datagram to the remote endpoint
 * every few seconds. One keeper per process; all operations may be called from any thread and wait at most
 * for one keep-alive pass over the pairs. The socket layer (netc) must be running while pairs are kept.
 */
class IVTUDPPortKeeper {
public:
    virtual ~IVTUDPPortKeeper() = default;

    /** Binds a socket to `local` and keeps it with `remote`. A pair whose local port is already kept stays
     *  as it was (no second socket is made) and the call still returns true. Returns false when the
     *  socket cannot be made (for example the local port is in use). Logs "UDP Port Keeper add portset". */
    virtual bool addUdpPortSet(const netc_endpoint& local, const netc_endpoint& remote) = 0;

    /** Forgets the pair kept for the local port of `local` and closes its socket. Returns false when no
     *  pair with that local port is kept. Logs "UDP Port Keeper del portset". */
    virtual bool delUdpPortSet(const netc_endpoint& local, const netc_endpoint& remote) = 0;

    /** Closes every kept socket and forgets all pairs. */
    virtual void resetUdpPortSet() = 0;

    /** The process-wide keeper, made (and its thread started) on the first call. Any thread. */
    static std::shared_ptr<IVTUDPPortKeeper> getSingletonInstance();

protected:
    IVTUDPPortKeeper() = default;
    IVTUDPPortKeeper(const IVTUDPPortKeeper&) = default;
    IVTUDPPortKeeper& operator=(const IVTUDPPortKeeper&) = default;
    IVTUDPPortKeeper(IVTUDPPortKeeper&&) = default;
    IVTUDPPortKeeper& operator=(IVTUDPPortKeeper&&) = default;
};

}  // namespace VELTRANO
