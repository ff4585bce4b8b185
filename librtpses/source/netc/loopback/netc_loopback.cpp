/*
 * Finds a free UDP port by binding a throw-away socket, then creates the real socket on that
 * number, trying again with a new port because another process can take it in between.
 */
#include "netc_loopback.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

constexpr int kBindAttempts = 20;

}  // namespace

netc_endpoint netc_loopback_endpoint(NETC_AF family, uint16_t port) {
    netc_endpoint endpoint{};
    endpoint.port = port;
    endpoint.addr.family = family;
    if (family == NETC_AF_INET4) {
        endpoint.addr.addr[0] = 127;
        endpoint.addr.addr[3] = 1;
    } else {
        endpoint.addr.addr[15] = 1;
    }
    return endpoint;
}

uint16_t netc_loopback_freePort(NETC_AF family) {
    bool is_ipv4 = family == NETC_AF_INET4;
    int fd = socket(is_ipv4 ? AF_INET : AF_INET6, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        return 0;
    }
    // The zeroed record means any local address and port 0, which makes bind choose a free port;
    // getsockname then reads it back.
    sockaddr_in6 address{};  // sin_port and sin6_port share their offset
    address.sin6_family = is_ipv4 ? AF_INET : AF_INET6;
    socklen_t length = is_ipv4 ? sizeof(sockaddr_in) : sizeof(sockaddr_in6);
    uint16_t port = 0;
    if (bind(fd, reinterpret_cast<sockaddr*>(&address), length) == 0 &&
        getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0) {
        port = ntohs(address.sin6_port);
    }
    close(fd);
    return port;
}

uint32_t netc_loopback_createSock(netc_endpoint local, const netc_sock_opt* opt, netc_endpoint* bound) {
    uint32_t result = NETC_ERR_FAILED;
    // Only NETC_ERR_FAILED, which covers an address in use, is retried; other errors end the loop
    // at once.
    for (int attempt = 0; attempt < kBindAttempts && result == NETC_ERR_FAILED; ++attempt) {
        local.port = netc_loopback_freePort(local.addr.family);
        netc_sock_create create{0, local};
        result = netc_createSock(&create, opt);
    }
    // Slots and error codes share one result; values below NETC_SLOT_COUNT are slots, so *bound
    // stays untouched on failure.
    if (result < NETC_SLOT_COUNT && bound != nullptr) {
        *bound = local;
    }
    return result;
}
