// Local interface addresses and host name resolution.
#include "netc.h"

#include <cstring>
#include <ifaddrs.h>
#include <net/if.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>

namespace {

// NETC_AF_ANY passes as "both families". Both public functions reject anything else before they
// make a system call.
bool isFilterFamily(NETC_AF family) {
    return family == NETC_AF_ANY || family == NETC_AF_INET4 || family == NETC_AF_INET6;
}

bool isUp(const ifaddrs* entry) {
    return (entry->ifa_flags & IFF_UP) != 0;
}

bool isLoopback(const ifaddrs* entry) {
    return (entry->ifa_flags & IFF_LOOPBACK) != 0;
}

// Matches fe80::/10: eight bits from the first byte and the top two of the second. So fe80 to febf
// match (0xBF & 0xC0 is 0x80), while fec0 does not.
bool isLinkLocal(const uint8_t* bytes) {
    return bytes[0] == 0xFE && (bytes[1] & 0xC0) == 0x80;
}

// True when an earlier up non-loopback entry has the same name.
bool isNameSeenBefore(const ifaddrs* list, const ifaddrs* entry) {
    // getifaddrs lists one entry per address, so an interface's name can come up several times.
    // The entry must belong to this list, as reaching it is what ends the loop.
    for (const ifaddrs* earlier = list; earlier != entry; earlier = earlier->ifa_next) {
        if (isUp(earlier) && !isLoopback(earlier) && std::strcmp(earlier->ifa_name, entry->ifa_name) == 0) {
            return true;
        }
    }
    return false;
}

// Name of interface number index (0: loopback), or null when there is no such interface.
const char* findInterfaceName(const ifaddrs* list, int32_t index) {
    int32_t seen = 0;
    for (const ifaddrs* entry = list; entry != nullptr; entry = entry->ifa_next) {
        if (!isUp(entry)) {
            continue;
        }
        if (index == 0) {
            if (isLoopback(entry)) {
                return entry->ifa_name;
            }
            continue;
        }
        // The increment comes last so that it runs once per name, at its first entry. With up
        // entries lo, eth0, eth0, wlan0, eth0 is 1, its second entry is skipped, and index 2 gives
        // wlan0.
        if (!isLoopback(entry) && !isNameSeenBefore(list, entry) && ++seen == index) {
            return entry->ifa_name;
        }
    }
    return nullptr;
}

// Counts the leading one bits of a 16-byte mask and stops at the first zero bit: eight bytes of
// 0xFF followed by zeros give 64.
uint32_t prefixLength(const uint8_t* mask) {
    uint32_t bits = 0;
    for (int i = 0; i < 16; ++i) {
        for (uint8_t bit = 0x80; bit != 0; bit = static_cast<uint8_t>(bit >> 1)) {
            if ((mask[i] & bit) == 0) {
                return bits;
            }
            ++bits;
        }
    }
    return bits;
}

void fillIpv4(const ifaddrs* entry, netc_local_addr* out) {
    *out = netc_local_addr{};
    out->addr.family = NETC_AF_INET4;
    std::memcpy(out->addr.addr, &reinterpret_cast<const sockaddr_in*>(entry->ifa_addr)->sin_addr, 4);
    // For IPv4 the mask field holds the four mask bytes as the system gives them, in network
    // order; for IPv6 it holds a prefix length. Without a netmask it stays 0.
    if (entry->ifa_netmask != nullptr) {
        std::memcpy(&out->mask, &reinterpret_cast<const sockaddr_in*>(entry->ifa_netmask)->sin_addr, 4);
    }
}

void fillIpv6(const ifaddrs* entry, netc_local_addr* out) {
    *out = netc_local_addr{};
    const auto* address = reinterpret_cast<const sockaddr_in6*>(entry->ifa_addr);
    out->addr.family = NETC_AF_INET6;
    std::memcpy(out->addr.addr, &address->sin6_addr, 16);
    // The scope is reported for link-local addresses only; for others it is 0, whatever the system
    // filled in.
    out->addr.scope_id = isLinkLocal(out->addr.addr) ? address->sin6_scope_id : 0;
    if (entry->ifa_netmask != nullptr) {
        out->mask =
            prefixLength(reinterpret_cast<const sockaddr_in6*>(entry->ifa_netmask)->sin6_addr.s6_addr);
    }
}

// Appends the addresses of one operating-system family of the named interface; returns the new count.
uint32_t collect(const ifaddrs* list, const char* name, int os_family, netc_local_addr* out, uint32_t count,
                 uint32_t capacity) {
    // Stops quietly once out is full. An entry may carry no address at all, so ifa_addr is tested
    // before its family is read.
    for (const ifaddrs* entry = list; entry != nullptr && count < capacity; entry = entry->ifa_next) {
        if (!isUp(entry) || entry->ifa_addr == nullptr || entry->ifa_addr->sa_family != os_family ||
            std::strcmp(entry->ifa_name, name) != 0) {
            continue;
        }
        if (os_family == AF_INET) {
            fillIpv4(entry, &out[count]);
        } else {
            fillIpv6(entry, &out[count]);
        }
        ++count;
    }
    return count;
}

}  // namespace

uint32_t netc_getLocalAddr(int32_t index, NETC_AF family, netc_local_addr* out, uint32_t capacity) {
    if (index < 0 || !isFilterFamily(family) || out == nullptr || capacity == 0) {
        return NETC_ERR_BAD_ARGUMENT;
    }
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0) {
        return NETC_ERR_FAILED;
    }
    // This code also stands for an interface index that matches nothing. An interface that exists
    // but has no address of the wanted family gives a count of 0 instead.
    uint32_t result = NETC_ERR_NO_SUCH_SOCKET;
    const char* name = findInterfaceName(list, index);
    if (name != nullptr) {
        uint32_t count = 0;
        if (family != NETC_AF_INET6) {
            count = collect(list, name, AF_INET, out, count, capacity);
        }
        // IPv6 addresses follow the IPv4 ones and share the same capacity: with room for 3, two
        // IPv4 and two IPv6 addresses yield both IPv4 and one IPv6.
        if (family != NETC_AF_INET4) {
            count = collect(list, name, AF_INET6, out, count, capacity);
        }
        result = count;
    }
    // name points into this list, so it is released only after the last collect.
    freeifaddrs(list);
    return result;
}

uint32_t netc_rslvHostAddr(NETC_AF family, const char* name, netc_addr* out, uint32_t capacity) {
    if (capacity == 0 || out == nullptr || name == nullptr || !isFilterFamily(family)) {
        return NETC_ERR_BAD_ARGUMENT;
    }
    addrinfo hints{};
    hints.ai_family = family == NETC_AF_INET4 ? AF_INET : family == NETC_AF_INET6 ? AF_INET6 : AF_UNSPEC;
    // Naming one socket type keeps getaddrinfo from returning the same address once for each type.
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* results = nullptr;
    if (getaddrinfo(name, nullptr, &hints, &results) != 0) {
        return NETC_ERR_FAILED;
    }
    uint32_t count = 0;
    for (const addrinfo* result = results; result != nullptr && count < capacity; result = result->ai_next) {
        // The loop condition keeps count below capacity here. A result of another family leaves
        // count alone, so the next one reuses this element.
        netc_addr& addr = out[count];
        if (result->ai_family == AF_INET) {
            addr = netc_addr{};
            addr.family = NETC_AF_INET4;
            std::memcpy(addr.addr, &reinterpret_cast<const sockaddr_in*>(result->ai_addr)->sin_addr, 4);
            ++count;
        } else if (result->ai_family == AF_INET6) {
            const auto* address = reinterpret_cast<const sockaddr_in6*>(result->ai_addr);
            addr = netc_addr{};
            addr.family = NETC_AF_INET6;
            std::memcpy(addr.addr, &address->sin6_addr, 16);
            addr.scope_id = address->sin6_scope_id;
            ++count;
        }
    }
    freeaddrinfo(results);
    // Unlike netc_getLocalAddr, finding nothing usable is an error here, so a success is at least
    // 1.
    return count == 0 ? NETC_ERR_FAILED : count;
}
