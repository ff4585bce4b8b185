#pragma once

#include "IVTMemberJournal.h"
#include "VTRoomDataSource.h"
#include "VTRoomDelegate.h"

#include <AccountDataSource.h>
#include <UriDataSource.h>

#include <cstdint>
#include <memory>

namespace VELTRANO {

/**
 * The room client as the core holds it (one per process, owned by a shared pointer; the session engine
 * keeps weak references to its two sides).
 */
class IVTRoom : public VTRoomDataSource, public VTRoomDelegate {
public:
    /** Connection state of the room client to the room service. */
    enum class ClientState : int32_t {
        idle = 0,               // no service connection
        connecting = 1,         // prepare is opening the connection
        reconnectRequired = 2,  // refused for authorisation, token refreshed: prepare must connect again
        connected = 3,          // the service acknowledged the connection
    };

    ~IVTRoom() override = default;

    /** Keeps the account (may be empty) and takes the client's identity from it. */
    virtual void setAccountDataSource(std::shared_ptr<AccountDataSource> account) = 0;

    /** Keeps the source of the service endpoints (may be empty). */
    virtual void setURIDataSource(std::shared_ptr<UriDataSource> uris) = 0;

    /** Keeps the member journal that event delivery updates and `getRoomMemberJournal` returns. */
    virtual void setMemberJournal(std::shared_ptr<IVTMemberJournal> journal) = 0;

    /** Opens the service connection with the client's notification subscription; blocks until it is up
     *  or failed. True when up, or when another prepare is already connecting. */
    virtual bool prepare() = 0;

    /** Leaves every room, ends the subscriptions and disconnects; a prepare that is still connecting gives
     *  up at once instead and cleans up itself. */
    virtual bool cleanUp() = 0;

    /** Writes the connection state into `out` and returns it. Any thread. */
    virtual ClientState getState(ClientState& out) = 0;

protected:
    IVTRoom() = default;
    IVTRoom(const IVTRoom&) = default;
    IVTRoom& operator=(const IVTRoom&) = default;
    IVTRoom(IVTRoom&&) = default;
    IVTRoom& operator=(IVTRoom&&) = default;
};

/** Builds the process's room client with its service clients, member journal and peer-to-peer client.
 *  Called once by the core. Defined by the room client (target veltrano::vtroom_room). */
std::shared_ptr<IVTRoom> createIVTRoomInstance();

/** Ends the peer-to-peer client's NAT-traversal module; called after `cleanUp` at shut-down. */
void finalizeIVTRoomInstance();

}  // namespace VELTRANO
