#pragma once

// The peer-to-peer client as the room client holds it: one request per connection ticket, one result per
// started request, reported on the client's own thread.

#include <P2PConnectionParam.h>
#include <UriDataSource.h>
#include <VTRoomRecords.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace VELTRANO {

/** What the client reads at each request: the port-check servers, through a data source it never keeps
 *  alive. */
struct P2PClientParam {
    std::weak_ptr<UriDataSource> uriDataSource;
};

/** Outcome of one peer connection request. */
struct P2PResult {
    int32_t requestId = -1;
    int32_t resultCode = 0;  // 0 connected, 1 given up, 2 group or server failure, 3 connection failure
    std::string remoteClientId;
    std::string ticketId;
    std::string roomId;
    std::vector<endpointPair> endpointPairs;  // only for result code 0
};

class IVTRoomP2PResultCallback {
public:
    virtual ~IVTRoomP2PResultCallback() = default;
    /** On the peer-to-peer client's thread; `userContext` is the request's `context`. */
    virtual void onP2PResultCallback(void* userContext, const P2PResult& result) = 0;

protected:
    IVTRoomP2PResultCallback() = default;
    IVTRoomP2PResultCallback(const IVTRoomP2PResultCallback&) = default;
    IVTRoomP2PResultCallback& operator=(const IVTRoomP2PResultCallback&) = default;
    IVTRoomP2PResultCallback(IVTRoomP2PResultCallback&&) = default;
    IVTRoomP2PResultCallback& operator=(IVTRoomP2PResultCallback&&) = default;
};

class IVTRoomP2PClient {
public:
    virtual ~IVTRoomP2PClient() = default;

    /** Replaces the kept parameter (the weak reference is copied). Any thread. */
    virtual void setParam(const P2PClientParam& param) = 0;

    /** The new request's id (0 or more), or -1 when it could not be started. Blocks while the manager
     *  creates and joins the handle. One result follows later through `callback` (kept weakly) unless the
     *  request is cancelled. */
    virtual int32_t requestP2PConnection(const P2PConnectionParam& param,
                                         const std::shared_ptr<IVTRoomP2PResultCallback>& callback) = 0;

    /** 1 when `requestId` is 0 or more (cancelled, no result follows), else 0. */
    virtual int32_t cancelP2PConnection(int32_t requestId) = 0;

    /** A new forwarder to the process-wide client. */
    static std::shared_ptr<IVTRoomP2PClient> getInstance();

    /** Starts the NAT-traversal manager and returns the result of enabling its port mapping (0 without
     *  asking for it when the process keeps to the local network, see setLocalNetworkOnly). */
    static uint32_t initialize();

    /** Ends the NAT-traversal manager: nsgm_EndModule's result. */
    static uint32_t finalize();

    /** With true, initialize leaves UPnP and NAT-PMP off: nothing may look for a gateway. Any thread,
     *  before initialize. */
    static void setLocalNetworkOnly(bool enabled);
    static bool isLocalNetworkOnly();

protected:
    IVTRoomP2PClient() = default;
    IVTRoomP2PClient(const IVTRoomP2PClient&) = default;
    IVTRoomP2PClient& operator=(const IVTRoomP2PClient&) = default;
    IVTRoomP2PClient(IVTRoomP2PClient&&) = default;
    IVTRoomP2PClient& operator=(IVTRoomP2PClient&&) = default;
};

}  // namespace VELTRANO
