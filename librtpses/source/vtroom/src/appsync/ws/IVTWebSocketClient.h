#pragma once

#include <WebSocketSession.h>

#include <cstdint>
#include <memory>
#include <string>

namespace VELTRANO::AppSync {

/**
 * The WebSocket that the room service's real-time channel runs on, as the GraphQL-over-WebSocket client
 * needs it: the port belongs to its user, VTBeastWebSocketPort carries it over the Beast client of
 * platform/websocket. One WebSocket connection over TLS to a given URL: extra handshake headers and URL
 * query items, text frames and pings out, text frames in, and four kinds of event reported to one
 * callback. It knows nothing of the protocol spoken over it.
 *
 * Calling order: createWSClientInstance, startSession, any number of sendMessage/sendPing while events
 * arrive, endSession; a later startSession opens a new connection on the same object.
 */
class IVTWebSocketClient : public WebSocketSession {
public:
    virtual ~IVTWebSocketClient() = default;

    /**
     * Starts a connection attempt and returns 0, or -1 when no usable network interface is up ("start
     * Session Interfaces are down." is logged), the URL is empty or not a wss URL, or the callback is
     * empty. 0 means only that the attempt is under way: success arrives as event `opened`; a failed
     * handshake (refused, unreachable, certificate not trusted or for another name) gives no event.
     * Any thread; does not block on the network.
     */
    virtual int32_t startSession(const SessionParam& param) = 0;

    /**
     * Ends the current connection: 0 when one was held, -1 otherwise. Nothing of that connection is
     * reported afterwards (in particular no `failed` for its cancelled receive). Any thread, the io thread
     * included; never waits for the io thread.
     */
    virtual int32_t endSession() = 0;

    /** Queues one text frame: 0 when a connection is held (a failure arrives later as `failed`), -1
     *  otherwise. Frames sent before the handshake completes go out once it has. Any thread. */
    virtual int32_t sendMessage(const std::string& text) = 0;

    /** Queues one ping, as sendMessage. Any thread. */
    virtual int32_t sendPing() = 0;

    /** A new client over Boost.Beast with the machine's interface list, its log lines masked by
     *  maskSecretsInJson. */
    static std::shared_ptr<IVTWebSocketClient> createWSClientInstance();

protected:
    IVTWebSocketClient() = default;
    IVTWebSocketClient(const IVTWebSocketClient&) = delete;
    IVTWebSocketClient& operator=(const IVTWebSocketClient&) = delete;
    IVTWebSocketClient(IVTWebSocketClient&&) = delete;
    IVTWebSocketClient& operator=(IVTWebSocketClient&&) = delete;

    Callback callback;  // the callback of the last startSession
};

}  // namespace VELTRANO::AppSync
