#include "LoopbackPorts_internal.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <array>
#include <utility>

namespace VELTRANO::TestRoom {

namespace {

constexpr int kHoldAttempts = 8;

/** A UDP socket bound to `address` (host order) on `port` (0: the system chooses); -1 when it failed. */
int bindUdp(uint32_t address, uint16_t port, uint16_t* bound_port) {
    const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        return -1;
    }
    sockaddr_in bound_to{};
    bound_to.sin_family = AF_INET;
    bound_to.sin_addr.s_addr = htonl(address);
    bound_to.sin_port = htons(port);
    socklen_t length = sizeof(bound_to);
    if (::bind(fd, reinterpret_cast<const sockaddr*>(&bound_to), sizeof(bound_to)) != 0 ||
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&bound_to), &length) != 0) {
        ::close(fd);
        return -1;
    }
    *bound_port = ntohs(bound_to.sin_port);
    return fd;
}

}  // namespace

LoopbackPortHold::LoopbackPortHold() : m_fd(-1) {
    // The port is chosen by a wildcard bind, so that it is free on every address (another process may
    // use a port of 127.0.0.1's choosing on 127.0.0.2), then held on 127.0.0.1; a bind that came in
    // between takes another turn.
    for (int attempt = 0; attempt < kHoldAttempts && m_fd < 0; ++attempt) {
        uint16_t chosen = 0;
        const int probe = bindUdp(INADDR_ANY, 0, &chosen);
        if (probe < 0) {
            return;
        }
        ::close(probe);
        m_fd = bindUdp(INADDR_LOOPBACK, chosen, &m_port);
    }
    if (m_fd < 0) {
        m_port = 0;
    }
}

LoopbackPortHold::~LoopbackPortHold() {
    if (m_fd >= 0) {
        ::close(m_fd);
    }
}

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
