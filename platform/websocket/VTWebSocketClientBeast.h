#pragma once

#include "IVTWebSocketClient.h"

#include <array>
#include <cstdint>
#include <functional>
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

/**
 * The WebSocket client over Boost.Beast, Boost.Asio SSL and OpenSSL. TLS with peer and host verification,
 * always: the roots are the system's plus the extra CA file of the deployment parameter "trusted_CAs";
 * SNI carries the host name (not an address literal). One io thread per client runs every socket
 * operation and every callback for the client's whole life; only the destructor ends it.
 */
class VTWebSocketClientBeast final : public IVTWebSocketClient,
                                     public EventCB,
                                     public std::enable_shared_from_this<VTWebSocketClientBeast> {
public:
    /** `lister` is the interface list of the network check (tests give their own). */
    static std::shared_ptr<VTWebSocketClientBeast> create(
        NetworkInterfaceLister lister = listNetworkInterfaces);

    ~VTWebSocketClientBeast() override;
    VTWebSocketClientBeast(const VTWebSocketClientBeast&) = delete;
    VTWebSocketClientBeast& operator=(const VTWebSocketClientBeast&) = delete;
    VTWebSocketClientBeast(VTWebSocketClientBeast&&) = delete;
    VTWebSocketClientBeast& operator=(VTWebSocketClientBeast&&) = delete;

    int32_t startSession(const SessionParam& param) override;
    int32_t endSession() override;
    int32_t sendMessage(const std::string& text) override;
    int32_t sendPing() override;

    /** Forwards one event of the current connection to the callback (io thread). */
    void onEvent(CallbackType kind, const std::string& data) override;

    struct Core;
    struct Connection;

private:
    explicit VTWebSocketClientBeast(NetworkInterfaceLister lister);

    NetworkInterfaceLister m_lister;
    std::shared_ptr<Core>
        m_core;  // io context and thread; outlives this object when it ends on its own thread
    std::mutex m_connectionMutex;  // serialises startSession and endSession, guards m_connection
    std::shared_ptr<Connection> m_connection;
    std::string m_url;
    std::map<std::string, std::string> m_headers;
    std::map<std::string, std::string> m_queryItems;
    uint64_t m_instanceId = 0;
};

}  // namespace VELTRANO::AppSync
