#include "LoopbackPorts_internal.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <array>
#include <utility>

namespace VELTRANO::TestRoom {

LoopbackPortHold::LoopbackPortHold() : m_fd(::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0)) {
    if (m_fd < 0) {
        return;
    }
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 lets the system choose; getsockname then reads back the choice. If either call fails,
    // port() stays 0, which is how callers see the failure.
    address.sin_port = 0;
    socklen_t length = sizeof(address);
    if (::bind(m_fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) == 0 &&
        ::getsockname(m_fd, reinterpret_cast<sockaddr*>(&address), &length) == 0) {
        m_port = ntohs(address.sin_port);
    }
}

LoopbackPortHold::~LoopbackPortHold() {
    if (m_fd >= 0) {
        ::close(m_fd);
    }
}

// The source is left with -1 and 0, so its destructor does not close the descriptor that moved
// here.
LoopbackPortHold::LoopbackPortHold(LoopbackPortHold&& other) noexcept
    : m_fd(std::exchange(other.m_fd, -1)), m_port(std::exchange(other.m_port, 0)) {}

LoopbackPortHold& LoopbackPortHold::operator=(LoopbackPortHold&& other) noexcept {
    if (this != &other) {
        if (m_fd >= 0) {
            ::close(m_fd);
        }
        m_fd = std::exchange(other.m_fd, -1);
        m_port = std::exchange(other.m_port, 0);
    }
    return *this;
}

std::optional<std::pair<LoopbackPortHold, LoopbackPortHold>> holdFreeLoopbackPortPair() {
    // Both sockets are bound at the same time, so the system cannot hand out the same port twice.
    LoopbackPortHold first;
    LoopbackPortHold second;
    if (first.port() == 0 || second.port() == 0) {
        return std::nullopt;
    }
    return std::make_pair(std::move(first), std::move(second));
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
