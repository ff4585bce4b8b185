#include "LoopbackPorts_internal.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <array>

namespace VELTRANO::TestRoom {

namespace {

/** A UDP socket bound to 127.0.0.1 with a port of the system's choosing; closed with the object. */
class BoundLoopbackSocket final {
public:
    BoundLoopbackSocket() : m_fd(::socket(AF_INET, SOCK_DGRAM, 0)) {
        if (m_fd < 0) {
            return;
        }
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = 0;
        socklen_t length = sizeof(address);
        if (::bind(m_fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) == 0 &&
            ::getsockname(m_fd, reinterpret_cast<sockaddr*>(&address), &length) == 0) {
            m_port = ntohs(address.sin_port);
        }
    }
    ~BoundLoopbackSocket() {
        if (m_fd >= 0) {
            ::close(m_fd);
        }
    }
    BoundLoopbackSocket(const BoundLoopbackSocket&) = delete;
    BoundLoopbackSocket& operator=(const BoundLoopbackSocket&) = delete;
    BoundLoopbackSocket(BoundLoopbackSocket&&) = delete;
    BoundLoopbackSocket& operator=(BoundLoopbackSocket&&) = delete;

    uint16_t port() const { return m_port; }

private:
    int m_fd;
    uint16_t m_port = 0;
};

}  // namespace

std::optional<std::pair<uint16_t, uint16_t>> takeFreeLoopbackPortPair() {
    const BoundLoopbackSocket first;
    const BoundLoopbackSocket second;
    if (first.port() == 0 || second.port() == 0) {
        return std::nullopt;
    }
    return std::make_pair(first.port(), second.port());
}

netc_endpoint loopbackEndpoint(uint8_t host, uint16_t port) {
    netc_endpoint endpoint{};
    endpoint.port = port;
    endpoint.addr.family = NETC_AF_INET4;
    const std::array<uint8_t, 4> address = {127, 0, 0, host};
    for (std::size_t i = 0; i < address.size(); ++i) {
        endpoint.addr.addr[i] = address[i];
    }
    return endpoint;
}

}  // namespace VELTRANO::TestRoom
