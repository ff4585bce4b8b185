/*
 * Translates between endpoints, which hold the port in host byte order and an IPv4 address in the
 * first 4 of 16 address bytes, and the network-order structures the socket calls take. IPv4
 * addresses travel through dual-stack sockets in mapped IPv6 form: the outgoing conversion adds
 * the prefix, and the incoming one and the endpoint comparison remove it. The functions keep no
 * state.
 */
#include "netc_sockaddr_internal.h"

#include "netc_endpoint_compare.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>

namespace {

const uint8_t kMappedPrefix[12] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF};

bool isZero(const uint8_t* bytes, size_t count) {
    for (size_t i = 0; i < count; ++i) {
        if (bytes[i] != 0) {
            return false;
        }
    }
    return true;
}

// IPv4-compatible: 96 zero bits and a last word that is neither 0.0.0.0 (::) nor 0.0.0.1 (::1).
bool isIpv4Compatible(const uint8_t* bytes) {
    if (!isZero(bytes, 12)) {
        return false;
    }
    bool is_unspecified_or_loopback = bytes[12] == 0 && bytes[13] == 0 && bytes[14] == 0 && bytes[15] <= 1;
    return !is_unspecified_or_loopback;
}

netc_addr plainAddress(const netc_addr& addr) {
    if (addr.family == NETC_AF_INET6 && std::memcmp(addr.addr, kMappedPrefix, sizeof kMappedPrefix) == 0) {
        netc_addr v4{};
        v4.family = NETC_AF_INET4;
        std::memcpy(v4.addr, addr.addr + 12, 4);
        return v4;
    }
    return addr;
}

}  // namespace

bool netc_sameEndpoint(const netc_endpoint* a, const netc_endpoint* b) {
    const netc_addr left = plainAddress(a->addr);
    const netc_addr right = plainAddress(b->addr);
    if (a->port != b->port || left.family != right.family) {
        return false;
    }
    if (left.family == NETC_AF_INET4) {
        return std::memcmp(left.addr, right.addr, 4) == 0;
    }
    if (left.family == NETC_AF_INET6) {
        // The scope counts because the same link-local address on two interfaces names two
        // different peers.
        return std::memcmp(left.addr, right.addr, 16) == 0 && left.scope_id == right.scope_id;
    }
    // Families other than IPv4 and IPv6 never match, not even an endpoint compared with itself.
    return false;
}

// Tests all 16 bytes whatever the family, so an IPv4 address counts as wildcard only if the 12
// bytes behind it are zero too.
bool netc_isWildcard(const netc_addr* addr) {
    return isZero(addr->addr, 16) && addr->scope_id == 0;
}

uint32_t netc_endpointToSockaddr(const netc_endpoint* endpoint, NETC_AF socket_family, netc_sockaddr* out,
                                 socklen_t* length) {
    // Clears padding and the fields not set below. After a refusal, out is zeroed and length is
    // untouched.
    std::memset(out, 0, sizeof *out);
    const netc_addr& addr = endpoint->addr;
    if (addr.family == NETC_AF_INET6) {
        if (socket_family == NETC_AF_INET4) {
            return NETC_ERR_BAD_ARGUMENT;
        }
        out->v6.sin6_family = AF_INET6;
        out->v6.sin6_port = htons(endpoint->port);
        std::memcpy(&out->v6.sin6_addr, addr.addr, 16);
        out->v6.sin6_scope_id = addr.scope_id;
        *length = sizeof out->v6;
        return NETC_OK;
    }
    // Also refuses an endpoint whose own family is NETC_AF_ANY; that value is meaningful only for
    // the socket.
    if (addr.family != NETC_AF_INET4 || socket_family == NETC_AF_INET6) {
        return NETC_ERR_BAD_ARGUMENT;
    }
    if (socket_family == NETC_AF_INET4) {
        out->v4.sin_family = AF_INET;
        out->v4.sin_port = htons(endpoint->port);
        std::memcpy(&out->v4.sin_addr, addr.addr, 4);
        *length = sizeof out->v4;
        return NETC_OK;
    }
    // A dual-stack socket carries IPv4 as ::FFFF:a.b.c.d.
    out->v6.sin6_family = AF_INET6;
    out->v6.sin6_port = htons(endpoint->port);
    uint8_t* bytes = out->v6.sin6_addr.s6_addr;
    std::memcpy(bytes, kMappedPrefix, sizeof kMappedPrefix);
    std::memcpy(bytes + 12, addr.addr, 4);
    *length = sizeof out->v6;
    return NETC_OK;
}

void netc_sockaddrToEndpoint(const netc_sockaddr* address, netc_endpoint* out) {
    // Leaves the scope and the 12 bytes behind an IPv4 address zero, as netc_isWildcard expects.
    std::memset(out, 0, sizeof *out);
    if (address->generic.sa_family == AF_INET) {
        out->port = ntohs(address->v4.sin_port);
        out->addr.family = NETC_AF_INET4;
        std::memcpy(out->addr.addr, &address->v4.sin_addr, 4);
        return;
    }
    out->port = ntohs(address->v6.sin6_port);
    const uint8_t* bytes = address->v6.sin6_addr.s6_addr;
    if (std::memcmp(bytes, kMappedPrefix, sizeof kMappedPrefix) == 0 || isIpv4Compatible(bytes)) {
        out->addr.family = NETC_AF_INET4;
        std::memcpy(out->addr.addr, bytes + 12, 4);
        return;
    }
    out->addr.family = NETC_AF_INET6;
    std::memcpy(out->addr.addr, bytes, 16);
    out->addr.scope_id = address->v6.sin6_scope_id;
}

uint32_t netc_mapErrno(int error_number) {
    switch (error_number) {
        case ENOMEM:
        case EMFILE:
        case ENFILE:
        case ENOBUFS:
            return NETC_ERR_RESOURCES;
        case EPERM:
        case EACCES:
            return NETC_ERR_WRONG_STATE;
        case EPROTONOSUPPORT:
        case ESOCKTNOSUPPORT:
            return NETC_ERR_BAD_ARGUMENT;
        // Everything else lands here, for example EADDRINUSE from a bind to a port already taken.
        default:
            return NETC_ERR_FAILED;
    }
}
