/*
 * Turns a numeric address and port into a bound UDP socket in one call, then reads back the port
 * the kernel actually gave it.
 */
#include "UdpBind.h"

#include <cerrno>
#include <cstring>
#include <stdexcept>

#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace veltrano::test {

BoundUdpSocket bindUdpSocket(const std::string& address, uint16_t port, const std::string& who) {
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_DGRAM;
    // Numeric-only flags keep getaddrinfo from any name lookup, so a host name fails here at once
    // instead of waiting on DNS.
    hints.ai_flags = AI_NUMERICHOST | AI_NUMERICSERV | AI_PASSIVE;
    addrinfo* found = nullptr;
    const std::string port_text = std::to_string(port);
    if (getaddrinfo(address.c_str(), port_text.c_str(), &hints, &found) != 0 || found == nullptr) {
        throw std::runtime_error(who + ": bad address " + address);
    }
    BoundUdpSocket bound;
    bound.fd = ::socket(found->ai_family, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    const bool ok = bound.fd >= 0 && ::bind(bound.fd, found->ai_addr, found->ai_addrlen) == 0;
    freeaddrinfo(found);
    if (!ok) {
        const std::string error = std::strerror(errno);
        if (bound.fd >= 0) {
            ::close(bound.fd);
        }
        throw std::runtime_error(who + ": cannot bind: " + error);
    }
    // Asking for port 0 lets the kernel choose, so the real number must come from getsockname;
    // sockaddr_storage has room for either address family.
    sockaddr_storage local{};
    socklen_t length = sizeof local;
    getsockname(bound.fd, reinterpret_cast<sockaddr*>(&local), &length);
    bound.port = local.ss_family == AF_INET ? ntohs(reinterpret_cast<sockaddr_in&>(local).sin_port)
                                            : ntohs(reinterpret_cast<sockaddr_in6&>(local).sin6_port);
    return bound;
}

}  // namespace veltrano::test
