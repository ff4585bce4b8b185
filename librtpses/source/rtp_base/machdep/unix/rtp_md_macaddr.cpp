/*
 * Walks the system's interface list and copies out the first hardware address that qualifies. An
 * entry must pass the flag test, then yield a link-layer address of sufficient length, then prove
 * non-zero; the first to pass all three ends the walk. Selection is separate from fetching the
 * list, so it also works on a list built by hand.
 */
#include "rtp_md.h"
#include "rtp_md_internal.h"

#include <ifaddrs.h>
#include <net/if.h>
#include <netpacket/packet.h>
#include <sys/socket.h>
#include <cstring>

namespace {

constexpr size_t kMacBytes = 6;

bool is_ethernet_like(unsigned int flags) {
    return (flags & IFF_BROADCAST) != 0 && (flags & IFF_MULTICAST) != 0 && (flags & IFF_LOOPBACK) == 0 &&
           (flags & IFF_POINTOPOINT) == 0;
}

// Linux reports link-layer addresses as AF_PACKET entries with a sockaddr_ll.
const unsigned char* link_layer_address(const struct ifaddrs* entry) {
    if (entry->ifa_addr == nullptr || entry->ifa_addr->sa_family != AF_PACKET) {
        return nullptr;
    }
    const auto* link = reinterpret_cast<const sockaddr_ll*>(entry->ifa_addr);
    // A longer address passes too, and its first six bytes are what gets tested and copied.
    if (link->sll_halen < kMacBytes) {
        return nullptr;
    }
    return link->sll_addr;
}

bool is_all_zero(const unsigned char* bytes) {
    for (size_t i = 0; i < kMacBytes; ++i) {
        if (bytes[i] != 0) {
            return false;
        }
    }
    return true;
}

}  // namespace

uint32_t rtp_md_pick_macaddr(const struct ifaddrs* list, uint8_t mac[6]) {
    for (const struct ifaddrs* entry = list; entry != nullptr; entry = entry->ifa_next) {
        if (!is_ethernet_like(entry->ifa_flags)) {
            continue;
        }
        const unsigned char* address = link_layer_address(entry);
        // Null has to be ruled out first, since is_all_zero reads six bytes unchecked.
        if (address == nullptr || is_all_zero(address)) {
            continue;
        }
        memcpy(mac, address, kMacBytes);
        return RTP_MD_OK;
    }
    return RTP_MD_ERR_FAIL;
}

uint32_t rtp_md_get_macaddr(uint8_t mac[6]) {
    if (mac == nullptr) {
        return RTP_MD_ERR_BADPARAM;
    }
    struct ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0) {
        return RTP_MD_ERR_FAIL;
    }
    // The address is copied out, so the list can be freed whatever the result.
    const uint32_t result = rtp_md_pick_macaddr(list, mac);
    freeifaddrs(list);
    return result;
}
