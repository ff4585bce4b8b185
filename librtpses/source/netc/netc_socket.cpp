// Creation and deletion of sockets. Both keep the module lock until the receiver thread has completed
// the hand-off, so the end of the module can never run between the two halves of one.
#include "netc_internal.h"

#include <cerrno>
#include <linux/sock_diag.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

bool isSocketFamily(NETC_AF family) {
    return family == NETC_AF_ANY || family == NETC_AF_INET4 || family == NETC_AF_INET6;
}

int findFreeSlot(netc_module& module) {
    for (uint32_t i = 0; i < NETC_SLOT_COUNT; ++i) {
        if (module.slots[i].state.load() == NETC_SLOT_FREE) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

uint32_t buildBindAddress(const netc_endpoint& local, netc_sockaddr* address, socklen_t* length) {
    if (!netc_isWildcard(&local.addr)) {
        return netc_endpointToSockaddr(&local, local.addr.family, address, length);
    }
    *address = netc_sockaddr{};
    if (local.addr.family == NETC_AF_INET4) {
        address->v4.sin_family = AF_INET;
        address->v4.sin_port = htons(local.port);
        *length = sizeof address->v4;
    } else {
        address->v6.sin6_family = AF_INET6;
        address->v6.sin6_port = htons(local.port);
        *length = sizeof address->v6;
    }
    return NETC_OK;
}

// Opens, configures and binds the descriptor; returns 0 with *fd set, or the mapped failure.
uint32_t openBoundSocket(const netc_slot& slot, const netc_sockaddr& address, socklen_t length, int* fd) {
    bool is_ipv4 = slot.family == NETC_AF_INET4;
    int made = socket(is_ipv4 ? AF_INET : AF_INET6, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (made < 0) {
        return netc_mapErrno(errno);
    }
    if (!is_ipv4) {
        int v6_only = slot.family == NETC_AF_INET6 ? 1 : 0;
        if (setsockopt(made, IPPROTO_IPV6, IPV6_V6ONLY, &v6_only, sizeof v6_only) != 0) {
            uint32_t result = netc_mapErrno(errno);
            close(made);
            return result;
        }
    }
    if (bind(made, &address.generic, length) != 0) {
        uint32_t result = netc_mapErrno(errno);
        close(made);
        return result;
    }
    // Marking is best effort: a refused value leaves the default.
    if (is_ipv4) {
        int tos = slot.ipv4_tos;
        setsockopt(made, IPPROTO_IP, IP_TOS, &tos, sizeof tos);
    } else {
        int traffic_class = slot.ipv6_traffic_class;
        setsockopt(made, IPPROTO_IPV6, IPV6_TCLASS, &traffic_class, sizeof traffic_class);
    }
    if (slot.callback == nullptr) {
        // Its owner may read it long after a datagram came (once an audio cycle): the kernel notes
        // each arrival so that the owner's jitter measures stay those of the network. Best effort too.
        int stamp = 1;
        setsockopt(made, SOL_SOCKET, SO_TIMESTAMPNS, &stamp, sizeof stamp);
    }
    *fd = made;
    return NETC_OK;
}

// Everything after the free slot is chosen; on failure the slot is left free with nothing held.
uint32_t setUpSlot(netc_module& module, netc_slot& slot, const netc_sock_create& create) {
    if (rtp_md_create_semaphore(&slot.handoff) != RTP_MD_OK) {
        slot.handoff = nullptr;
        return NETC_ERR_RESOURCES;
    }
    uint32_t result = NETC_OK;
    netc_sockaddr address;
    socklen_t length = 0;
    int fd = -1;
    if (slot.family != NETC_AF_INET4 && !module.has_ipv6) {
        result = NETC_ERR_FAILED;
    } else if (create.local.port == 0) {
        result = NETC_ERR_BAD_ARGUMENT;
    } else {
        result = buildBindAddress(create.local, &address, &length);
    }
    if (result == NETC_OK && slot.callback != nullptr && !netc_ringCreate(&slot.ring)) {
        result = NETC_ERR_RESOURCES;
    }
    if (result == NETC_OK) {
        result = openBoundSocket(slot, address, length, &fd);
    }
    if (result != NETC_OK) {
        netc_ringDestroy(&slot.ring);
        rtp_md_delete_semaphore(slot.handoff);
        slot.handoff = nullptr;
        slot.callback = nullptr;
        return result;
    }
    // Taken once here; from now on each wait is one hand-off with the receiver thread.
    rtp_md_wait_semaphore(slot.handoff);
    slot.fd.store(fd);
    return NETC_OK;
}

// Valid slot in one of the active states, else the code for it.
uint32_t checkActiveSlot(uint32_t slot_number) {
    if (slot_number >= NETC_SLOT_COUNT) {
        return NETC_ERR_BAD_ARGUMENT;
    }
    uint32_t state = netc_globals().slots[slot_number].state.load();
    if (state == NETC_SLOT_FREE) {
        return NETC_ERR_NO_SUCH_SOCKET;
    }
    if (state != NETC_SLOT_RECEIVER && state != NETC_SLOT_DIRECT) {
        return NETC_ERR_WRONG_STATE;
    }
    return NETC_OK;
}

// What the system dropped for the socket, mostly for a full receive buffer: a socket read by its owner
// has no ring of ours whose drops would show it. 0 when the system does not say.
uint32_t kernelDrops(int fd) {
    uint32_t memory[SK_MEMINFO_VARS] = {};
    socklen_t length = sizeof memory;
    if (fd < 0 || getsockopt(fd, SOL_SOCKET, SO_MEMINFO, memory, &length) != 0 ||
        length < sizeof(uint32_t) * (SK_MEMINFO_DROPS + 1)) {
        return 0;
    }
    return memory[SK_MEMINFO_DROPS];
}

}  // namespace

uint32_t netc_createSock(const netc_sock_create* create, const netc_sock_opt* opt) {
    if (create == nullptr || !isSocketFamily(create->local.addr.family) || create->reserved != 0) {
        return NETC_ERR_BAD_ARGUMENT;
    }
    NetcModuleLockGuard guard;
    netc_module& module = netc_globals();
    if (!netc_isRunning()) {
        return NETC_ERR_WRONG_STATE;
    }
    int slot_number = findFreeSlot(module);
    if (slot_number < 0) {
        return NETC_ERR_RESOURCES;
    }
    bool has_callback = opt != nullptr && (opt->flags & NETC_OPT_HAS_CALLBACK) != 0;
    if (has_callback && opt->callback == nullptr) {
        return NETC_ERR_BAD_ARGUMENT;
    }
    netc_slot& slot = module.slots[slot_number];
    slot.family = create->local.addr.family;
    slot.callback = has_callback ? opt->callback : nullptr;
    slot.ipv4_tos = opt != nullptr ? opt->ipv4_tos : 0;
    slot.ipv6_traffic_class = opt != nullptr ? opt->ipv6_traffic_class : 0;
    slot.ring_full_drops.store(0);
    slot.oversize_drops.store(0);
    slot.held.present.store(false);
    uint32_t result = setUpSlot(module, slot, *create);
    if (result != NETC_OK) {
        return result;
    }
    if (!has_callback) {
        slot.state.store(NETC_SLOT_DIRECT);
        return static_cast<uint32_t>(slot_number);
    }
    slot.state.store(NETC_SLOT_WAITING_FOR_RECEIVER);
    netc_wakeReceiver();
    rtp_md_wait_semaphore(slot.handoff);
    return static_cast<uint32_t>(slot_number);
}

uint32_t netc_deleteSock(uint32_t slot_number) {
    if (slot_number >= NETC_SLOT_COUNT) {
        return NETC_ERR_BAD_ARGUMENT;
    }
    NetcModuleLockGuard guard;
    if (!netc_isRunning()) {
        return NETC_ERR_WRONG_STATE;
    }
    netc_slot& slot = netc_globals().slots[slot_number];
    uint32_t state = slot.state.load();
    if (state != NETC_SLOT_RECEIVER && state != NETC_SLOT_DIRECT) {
        return NETC_ERR_NO_SUCH_SOCKET;
    }
    if (state == NETC_SLOT_DIRECT) {
        // Wakes a reader blocked in netc_recvUdp on this socket; it then returns 0.
        shutdown(slot.fd.load(), SHUT_RDWR);
    }
    slot.state.store(NETC_SLOT_DELETING);
    netc_wakeReceiver();
    rtp_md_wait_semaphore(slot.handoff);
    rtp_md_delete_semaphore(slot.handoff);
    slot.handoff = nullptr;
    return NETC_OK;
}

uint32_t netc_getRawSocketId(uint32_t slot_number, int* fd) {
    if (fd == nullptr) {
        return NETC_ERR_BAD_ARGUMENT;
    }
    uint32_t result = checkActiveSlot(slot_number);
    if (result == NETC_OK) {
        *fd = netc_globals().slots[slot_number].fd.load();
    }
    return result;
}

uint32_t netc_getSockStats(uint32_t slot_number, netc_sock_stats* stats) {
    if (stats == nullptr) {
        return NETC_ERR_BAD_ARGUMENT;
    }
    uint32_t result = checkActiveSlot(slot_number);
    if (result == NETC_OK) {
        const netc_slot& slot = netc_globals().slots[slot_number];
        stats->ring_full_drops = slot.ring_full_drops.load(std::memory_order_relaxed);
        stats->oversize_drops = slot.oversize_drops.load(std::memory_order_relaxed);
        stats->kernel_drops = kernelDrops(slot.fd.load());
    }
    return result;
}
