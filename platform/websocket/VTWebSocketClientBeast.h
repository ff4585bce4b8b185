#pragma once

// The WebSocket client over Boost.Beast: one connection over TLS to a wss URL with extra handshake
// headers and URL query items, text frames and pings out, text frames in, four kinds of event to one
// callback. It knows nothing of the protocol spoken over it, nor of what in a text is secret: its log
// lines show a text only as the mask given at creation makes it.

#include "WebSocketSession.h"

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace VELTRANO::AppSync {

/** One entry of the interface list, as far as the network check needs it. */
struct NetworkInterfaceEntry {
    std::string name;
    bool isUp = false;
    bool isLoopback = false;
    int family = 0;                     // AF_INET, AF_INET6, or anything else (0: no address)
    std::array<uint8_t, 16> address{};  // IPv4 in the first 4 bytes, IPv6 all 16
};

/** Fills the list; false when the interfaces cannot be enumerated. */
using NetworkInterfaceLister = std::function<bool(std::vector<NetworkInterfaceEntry>& out)>;

/** The machine's interfaces through getifaddrs. */
bool listNetworkInterfaces(std::vector<NetworkInterfaceEntry>& out);

/**
 * True when one entry is up, not a loopback interface, and has an IPv4 address or an IPv6 address that is
 * neither link-local (fe80::/10) nor ::1: a connection to the room service can possibly succeed.
 */
bool hasUsableNetworkInterface(const std::vector<NetworkInterfaceEntry>& entries);

/** Percent-encoding of one URL query name or value: every byte but A-Z a-z 0-9 - . _ ~ becomes %XX, so
 *  "+", "/" and "=" of a Base64 text reach the server as themselves. */
std::string percentEncodeQueryComponent(const std::string& text);

/** Event sink of the client: what its connection reports goes through here to the callback. */
class EventCB {
public:
    virtual void onEvent(WebSocketSession::CallbackType kind, const std::string& data) = 0;

protected:
    EventCB() = default;
    ~EventCB() = default;
    EventCB(const EventCB&) = default;
    EventCB& operator=(const EventCB&) = default;
    EventCB(EventCB&&) = default;
    EventCB& operator=(EventCB&&) = default;
};

/** What a log line may show of a text that went out or came in (secrets masked). Any thread. */
using WebSocketLogMask = std::function<std::string(const std::string& text)>;

/**
 * The WebSocket client over Boost.Beast, Boost.Asio SSL and OpenSSL. TLS with peer and host verification,
 * always: the roots are the system's plus the extra CA file of the deployment parameter "trusted_CAs";
 * SNI carries the host name (not an address literal). One io thread per client runs every socket
 * operation and every callback for the client's whole life; only the destructor ends it.
 *
 * Calling order: create, startSession, any number of sendMessage/sendPing while events arrive,
 * endSession; a later startSession opens a new connection on the same object.
 */
class VTWebSocketClientBeast final : public WebSocketSession,
                                     public EventCB,
                                     public std::enable_shared_from_this<VTWebSocketClientBeast> {
public:
    /** `lister` is the interface list of the network check (tests give their own). `mask` makes what the
     *  log lines show of each text sent and received; without one they show its size only. */
    static std::shared_ptr<VTWebSocketClientBeast> create(
        NetworkInterfaceLister lister = listNetworkInterfaces, WebSocketLogMask mask = {});

    ~VTWebSocketClientBeast();
    VTWebSocketClientBeast(const VTWebSocketClientBeast&) = delete;
    VTWebSocketClientBeast& operator=(const VTWebSocketClientBeast&) = delete;
    VTWebSocketClientBeast(VTWebSocketClientBeast&&) = delete;
    VTWebSocketClientBeast& operator=(VTWebSocketClientBeast&&) = delete;

    /**
     * Starts a connection attempt and returns 0, or -1 when no usable network interface is up ("start
     * Session Interfaces are down." is logged), the URL is empty or not a wss URL, or the callback is
     * empty. 0 means only that the attempt is under way: success arrives as event `opened`; a failed
     * handshake (refused, unreachable, certificate not trusted or for another name) gives no event.
     * Any thread; does not block on the network.
     */
    int32_t startSession(const SessionParam& param);

    /**
     * Ends the current connection: 0 when one was held, -1 otherwise. Nothing of that connection is
     * reported afterwards (in particular no `failed` for its cancelled receive). Any thread, the io thread
     * included; never waits for the io thread.
     */
    int32_t endSession();

    /** Queues one text frame: 0 when a connection is held (a failure arrives later as `failed`), -1
     *  otherwise. Frames sent before the handshake completes go out once it has. Any thread. */
    int32_t sendMessage(const std::string& text);

    /** Queues one ping, as sendMessage. Any thread. */
    int32_t sendPing();

    /** Forwards one event of the current connection to the callback (io thread). */
    void onEvent(CallbackType kind, const std::string& data) override;

    struct Core;
    struct Connection;

private:
    VTWebSocketClientBeast(NetworkInterfaceLister lister, WebSocketLogMask mask);

    NetworkInterfaceLister m_lister;
    WebSocketLogMask m_mask;
    std::shared_ptr<Core>
        m_core;  // io context and thread; outlives this object when it ends on its own thread
    std::mutex m_connectionMutex;  // serialises startSession and endSession, guards m_connection
    std::shared_ptr<Connection> m_connection;
    Callback m_callback;  // the callback of the last startSession
    std::string m_url;
    std::map<std::string, std::string> m_headers;
    std::map<std::string, std::string> m_queryItems;
    uint64_t m_instanceId = 0;
};

}  // namespace VELTRANO::AppSync
