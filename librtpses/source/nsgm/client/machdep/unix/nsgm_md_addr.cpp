#include "nsgm_md.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <mutex>

namespace {

std::mutex g_local_mutex;
bool g_has_local = false;
netc_addr g_local{};

// Socket errors in the manager's family, as the socket layer maps them into its own.
uint32_t map_errno(int error) {
    switch (error) {
        case EINVAL:
        case EAFNOSUPPORT:
            return NSGM_ERR_BAD_ARGUMENT;
        case ENOMEM:
        case ENOBUFS:
        case EMFILE:
        case ENFILE:
            return NSGM_ERR_RESOURCES;
        default:
            return NSGM_ERR_FAILED;
    }
}

}  // namespace

bool nsgm_md_refused_ipv6_source(const uint8_t a[16]) {
    static const uint8_t kZero[16] = {};
    static const uint8_t kMappedPrefix[12] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF};
    if (std::memcmp(a, kZero, 16) == 0) {
        return true;
    }
    if (a[0] == 0xFE && (a[1] & 0xC0) == 0x80) {
        return true;  // link-local
    }
    if (a[0] == 0xFF) {
        return true;  // multicast
    }
    return std::memcmp(a, kMappedPrefix, 12) == 0;
}

void nsgm_md_set_local_addr(const netc_addr* addr) {
    std::lock_guard<std::mutex> lock(g_local_mutex);
    g_has_local = addr != nullptr;
    g_local = addr != nullptr ? *addr : netc_addr{};
}

bool nsgm_md_get_local_addr(netc_addr* addr) {
    std::lock_guard<std::mutex> lock(g_local_mutex);
    if (g_has_local && addr != nullptr) {
        *addr = g_local;
    }
    return g_has_local;
}

uint32_t nsgm_md_get_source_addr(const netc_addr* destination, netc_addr* result) {
    if (destination == nullptr || result == nullptr ||
        (destination->family != NETC_AF_INET4 && destination->family != NETC_AF_INET6)) {
        return NSGM_ERR_BAD_ARGUMENT;
    }
    netc_addr local{};
    if (nsgm_md_get_local_addr(&local)) {
        if (local.family != destination->family) {
            return NSGM_ERR_FAILED;
        }
        *result = local;
        return 0;
    }
    const bool use_default = destination->addr[0] == 0 && destination->addr[1] == 0 &&
                             destination->addr[2] == 0 && destination->addr[3] == 0;
    sockaddr_storage target{};
    socklen_t target_length = 0;
    if (destination->family == NETC_AF_INET4) {
        auto* v4 = reinterpret_cast<sockaddr_in*>(&target);
        v4->sin_family = AF_INET;
        v4->sin_port = htons(9);
        if (use_default) {
            inet_pton(AF_INET, "198.18.0.1", &v4->sin_addr);
        } else {
            std::memcpy(&v4->sin_addr, destination->addr, 4);
        }
        target_length = sizeof(sockaddr_in);
    } else {
        auto* v6 = reinterpret_cast<sockaddr_in6*>(&target);
        v6->sin6_family = AF_INET6;
        v6->sin6_port = htons(9);
        if (use_default) {
            inet_pton(AF_INET6, "2001:200::", &v6->sin6_addr);
        } else {
            std::memcpy(&v6->sin6_addr, destination->addr, 16);
            v6->sin6_scope_id = destination->scope_id;
        }
        target_length = sizeof(sockaddr_in6);
    }
    const int fd = ::socket(target.ss_family, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        return map_errno(errno);
    }
    // Connecting a datagram socket only chooses the route; nothing is sent.
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&target), target_length) != 0) {
        const int error = errno;
        ::close(fd);
        return map_errno(error);
    }
    sockaddr_storage name{};
    socklen_t name_length = sizeof name;
    const int got = ::getsockname(fd, reinterpret_cast<sockaddr*>(&name), &name_length);
    const int error = errno;
    ::close(fd);
    if (got != 0) {
        return map_errno(error);
    }
    netc_addr found{};
    if (name.ss_family == AF_INET) {
        found.family = NETC_AF_INET4;
        std::memcpy(found.addr, &reinterpret_cast<const sockaddr_in&>(name).sin_addr, 4);
        if (found.addr[0] == 0 && found.addr[1] == 0 && found.addr[2] == 0 && found.addr[3] == 0) {
            return NSGM_ERR_FAILED;
        }
    } else {
        const auto& v6 = reinterpret_cast<const sockaddr_in6&>(name);
        found.family = NETC_AF_INET6;
        std::memcpy(found.addr, &v6.sin6_addr, 16);
        if (nsgm_md_refused_ipv6_source(found.addr)) {
            return NSGM_ERR_FAILED;
        }
    }
    *result = found;
    return 0;
}
