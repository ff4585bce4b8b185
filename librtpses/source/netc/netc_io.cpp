// Sending and the two ways of receiving.
#include "netc_diversion.h"
#include "netc_internal.h"

#include <atomic>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <sys/socket.h>
#include <sys/uio.h>

namespace {

// Milliseconds left of a wait that started at start_tick, for poll (-1: no limit).
int remainingMs(int32_t timeout_ms, uint32_t start_tick) {
    if (timeout_ms < 0) {
        return -1;
    }
    uint32_t elapsed = rtp_md_get_tick() - start_tick;
    return elapsed >= static_cast<uint32_t>(timeout_ms) ? 0 : static_cast<int>(timeout_ms - elapsed);
}

std::atomic<const netc_diversion*> g_diversion{nullptr};

uint32_t sendUdp(uint32_t slot_number, const void* data, uint32_t length, const netc_endpoint* dest,
                 uint32_t flags, bool may_divert) {
    if (!netc_isRunning()) {
        return NETC_ERR_WRONG_STATE;
    }
    if (slot_number >= NETC_SLOT_COUNT) {
        return NETC_ERR_BAD_ARGUMENT;
    }
    const netc_slot& slot = netc_globals().slots[slot_number];
    uint32_t state = slot.state.load();
    if (state == NETC_SLOT_FREE) {
        return NETC_ERR_NO_SUCH_SOCKET;
    }
    if (state != NETC_SLOT_RECEIVER && state != NETC_SLOT_DIRECT) {
        return NETC_ERR_WRONG_STATE;
    }
    if (dest == nullptr) {
        return NETC_ERR_BAD_ARGUMENT;
    }
    netc_sockaddr address;
    socklen_t address_length = 0;
    uint32_t result = netc_endpointToSockaddr(dest, slot.family, &address, &address_length);
    if (result != NETC_OK) {
        return result;
    }
    if (flags != 0 || length == 0 || data == nullptr) {
        return NETC_ERR_BAD_ARGUMENT;
    }
    if (may_divert) {
        const netc_diversion* diversion = g_diversion.load(std::memory_order_acquire);
        if (diversion != nullptr && diversion->take(diversion->context, slot_number, data, length, dest)) {
            return length;
        }
    }
    ssize_t sent;
    do {
        sent = sendto(slot.fd.load(), data, length, MSG_NOSIGNAL, &address.generic, address_length);
    } while (sent < 0 && errno == EINTR);
    return sent < 0 ? netc_mapErrno(errno) : static_cast<uint32_t>(sent);
}

}  // namespace

void netc_setDiversion(const netc_diversion* diversion) {
    g_diversion.store(diversion, std::memory_order_release);
}

uint32_t netc_sendUdp(uint32_t slot_number, const void* data, uint32_t length, const netc_endpoint* dest,
                      uint32_t flags) {
    return sendUdp(slot_number, data, length, dest, flags, true);
}

uint32_t netc_sendUdpUndiverted(uint32_t slot_number, const void* data, uint32_t length,
                                const netc_endpoint* dest, uint32_t flags) {
    return sendUdp(slot_number, data, length, dest, flags, false);
}

uint32_t netc_recvUdpWithBuf(uint32_t slot_number, const uint8_t** data, uint32_t* length,
                             netc_endpoint* from) {
    if (!netc_isRunning()) {
        return NETC_ERR_WRONG_STATE;
    }
    if (slot_number >= NETC_SLOT_COUNT || data == nullptr || length == nullptr || from == nullptr) {
        return NETC_ERR_BAD_ARGUMENT;
    }
    netc_slot& slot = netc_globals().slots[slot_number];
    uint32_t state = slot.state.load();
    if (state == NETC_SLOT_FREE) {
        return NETC_ERR_NO_SUCH_SOCKET;
    }
    if (state != NETC_SLOT_RECEIVER || slot.callback == nullptr) {
        return NETC_ERR_WRONG_STATE;
    }
    rtp_md_lock(slot.ring_lock);
    uint32_t result;
    netc_ring_entry* entry = nullptr;
    if (slot.ring.buffer == nullptr) {
        result = NETC_ERR_NO_SUCH_SOCKET;
    } else if ((entry = netc_ringLendNext(&slot.ring)) == nullptr) {
        result = NETC_ERR_RING_EMPTY;
    } else {
        *data = netc_ringData(entry);
        *length = entry->length;
        netc_sockaddrToEndpoint(&entry->sender, from);
        result = entry->length;
    }
    rtp_md_unlock(slot.ring_lock);
    return result;
}

namespace {

// The socket without callback that a reader may wait on, or why not.
uint32_t directSlot(uint32_t slot_number, netc_slot** slot) {
    if (!netc_isRunning()) {
        return NETC_ERR_WRONG_STATE;
    }
    if (slot_number >= NETC_SLOT_COUNT) {
        return NETC_ERR_BAD_ARGUMENT;
    }
    *slot = &netc_globals().slots[slot_number];
    const uint32_t state = (*slot)->state.load();
    if (state == NETC_SLOT_FREE) {
        return NETC_ERR_NO_SUCH_SOCKET;
    }
    return state == NETC_SLOT_DIRECT ? NETC_OK : NETC_ERR_WRONG_STATE;
}

}  // namespace

uint32_t netc_waitUdp(uint32_t slot_number, int wake_fd, int32_t timeout_ms, bool* woken) {
    netc_slot* slot = nullptr;
    const uint32_t usable = directSlot(slot_number, &slot);
    if (usable != NETC_OK) {
        return usable;
    }
    if (timeout_ms < -1 || woken == nullptr) {
        return NETC_ERR_BAD_ARGUMENT;
    }
    *woken = false;
    const uint32_t start_tick = rtp_md_get_tick();
    pollfd entries[2] = {{slot->fd.load(), POLLIN, 0}, {wake_fd, POLLIN, 0}};
    for (;;) {
        // A kept datagram is ready without the socket: the poll then only looks at wake_fd. A negative
        // wake_fd is left out by poll itself.
        const bool held = slot->held.present.load(std::memory_order_relaxed);
        const int ready = poll(entries, 2, held ? 0 : remainingMs(timeout_ms, start_tick));
        if (ready > 0 || held) {
            *woken = ready > 0 && (entries[1].revents & POLLIN) != 0;
            return netc_isRunning() ? NETC_OK : NETC_ERR_FAILED;
        }
        if (ready == 0) {
            return NETC_ERR_TIMEOUT;
        }
        if (errno != EINTR) {
            return netc_mapErrno(errno);
        }
    }
}

namespace {

// Where one datagram of a read goes, and what the read found: its whole length (more than capacity when
// it did not fit), its sender and when it reached the host.
struct Reception {
    void* buf;
    uint32_t capacity;
    uint32_t length = 0;
    netc_sockaddr sender{};
    int64_t arrival_ns = 0;
};

int64_t arrivalOf(msghdr& message) {
    timespec when{};
    bool stamped = false;
    for (cmsghdr* item = CMSG_FIRSTHDR(&message); item != nullptr; item = CMSG_NXTHDR(&message, item)) {
        if (item->cmsg_level == SOL_SOCKET && item->cmsg_type == SCM_TIMESTAMPNS) {
            std::memcpy(&when, CMSG_DATA(item), sizeof when);
            stamped = true;
        }
    }
    if (!stamped) {
        clock_gettime(CLOCK_REALTIME, &when);
    }
    return int64_t{when.tv_sec} * 1000000000 + when.tv_nsec;
}

// Up to `count` (1 or 2) datagrams without waiting, with their kernel arrival times where the socket
// notes them. Returns how many were read, or -1 with errno set.
int receiveStamped(int fd, Reception* into, unsigned count) {
    mmsghdr messages[2]{};
    iovec data[2];
    alignas(cmsghdr) unsigned char control[2][CMSG_SPACE(sizeof(timespec))];
    for (unsigned i = 0; i < count; ++i) {
        data[i] = iovec{into[i].buf, into[i].capacity};
        msghdr& message = messages[i].msg_hdr;
        message.msg_name = &into[i].sender.generic;
        message.msg_namelen = sizeof into[i].sender;
        message.msg_iov = &data[i];
        message.msg_iovlen = 1;
        message.msg_control = control[i];
        message.msg_controllen = sizeof control[i];
    }
    // MSG_TRUNC makes each length the datagram's own, so one that did not fit is known.
    const int received = recvmmsg(fd, messages, count, MSG_DONTWAIT | MSG_TRUNC, nullptr);
    for (int i = 0; i < received; ++i) {
        into[i].length = messages[i].msg_len;
        into[i].arrival_ns = arrivalOf(messages[i].msg_hdr);
    }
    return received;
}

// Hands the kept datagram to the reader; false when it was longer than the reader's buffer, which drops
// and counts it as any other.
bool deliverHeld(netc_slot& slot, void* buf, uint32_t length, netc_sockaddr* sender, int64_t* arrival_ns,
                 uint32_t* received) {
    netc_held_datagram& held = slot.held;
    held.present.store(false, std::memory_order_relaxed);
    if (held.length > length) {
        slot.oversize_drops.fetch_add(1, std::memory_order_relaxed);
        return false;
    }
    std::memcpy(buf, held.bytes, held.length);
    *sender = held.sender;
    *arrival_ns = held.arrival_ns;
    *received = held.length;
    return true;
}

void keep(netc_slot& slot, const Reception& second) {
    if (second.length > second.capacity) {
        slot.oversize_drops.fetch_add(1, std::memory_order_relaxed);
        return;
    }
    netc_held_datagram& held = slot.held;
    held.length = second.length;
    held.sender = second.sender;
    held.arrival_ns = second.arrival_ns;
    held.present.store(true, std::memory_order_relaxed);
}

/**
 * The read behind netc_recvUdpStamped and netc_takeUdpStamped. With `more` (no wait), two datagrams are
 * asked for in one call where the kept one fits the slot: a second one is kept for the next read, and
 * fewer than asked for means the socket is empty now.
 */
uint32_t receive(uint32_t slot_number, void* buf, uint32_t length, netc_endpoint* from, int32_t timeout_ms,
                 int64_t* arrival_ns, bool* more) {
    netc_slot* direct = nullptr;
    const uint32_t usable = directSlot(slot_number, &direct);
    if (usable != NETC_OK) {
        return usable;
    }
    netc_slot& slot = *direct;
    if (timeout_ms < -1 || from == nullptr || length == 0 || buf == nullptr || arrival_ns == nullptr) {
        return NETC_ERR_BAD_ARGUMENT;
    }
    *arrival_ns = 0;
    if (more != nullptr) {
        *more = false;
    }
    int fd = slot.fd.load();
    // Deletion and the end of the module shut the socket down, which ends this wait. Without a wait the
    // datagram is simply taken: a poll first would only cost a second call.
    const bool no_wait = timeout_ms == 0;
    const uint32_t start_tick = no_wait ? 0 : rtp_md_get_tick();
    const unsigned count = more != nullptr && length <= NETC_HELD_DATAGRAM_BYTES ? 2 : 1;
    for (;;) {
        const bool held = slot.held.present.load(std::memory_order_relaxed);
        if (!no_wait && !held) {
            pollfd entry{fd, POLLIN, 0};
            int ready = poll(&entry, 1, remainingMs(timeout_ms, start_tick));
            if (ready < 0) {
                if (errno == EINTR) {
                    continue;
                }
                return netc_mapErrno(errno);
            }
            if (ready == 0) {
                return NETC_ERR_TIMEOUT;
            }
        }
        if (!netc_isRunning()) {
            return NETC_ERR_FAILED;
        }
        const uint32_t state = slot.state.load();
        if (state == NETC_SLOT_FREE || state == NETC_SLOT_DELETING) {
            return 0;
        }
        if (held) {
            netc_sockaddr sender;
            uint32_t received = 0;
            if (deliverHeld(slot, buf, length, &sender, arrival_ns, &received)) {
                netc_sockaddrToEndpoint(&sender, from);
                if (more != nullptr) {
                    *more = true;  // what came after it is still in the socket
                }
                return received;
            }
            continue;
        }
        Reception into[2] = {{buf, length}, {slot.held.bytes, NETC_HELD_DATAGRAM_BYTES}};
        const int read = receiveStamped(fd, into, count);
        if (read < 0) {
            // EWOULDBLOCK is EAGAIN on Linux.
            if (errno == EAGAIN && no_wait) {
                return NETC_ERR_TIMEOUT;
            }
            if (errno == EINTR || errno == EAGAIN) {
                continue;  // readiness without a datagram (a bad checksum): keep waiting
            }
            return netc_mapErrno(errno);
        }
        if (read == 2) {
            keep(slot, into[1]);
        }
        const bool emptied = read < static_cast<int>(count);
        if (into[0].length > length) {
            // Longer than the caller's buffer: dropped and counted instead of returned cut short.
            slot.oversize_drops.fetch_add(1, std::memory_order_relaxed);
            if (emptied && more != nullptr) {
                return NETC_ERR_TIMEOUT;
            }
            continue;
        }
        *arrival_ns = into[0].arrival_ns;
        if (more != nullptr) {
            *more = !emptied;
        }
        netc_sockaddrToEndpoint(&into[0].sender, from);
        return into[0].length;
    }
}

}  // namespace

uint32_t netc_recvUdp(uint32_t slot_number, void* buf, uint32_t length, netc_endpoint* from,
                      int32_t timeout_ms) {
    int64_t arrival_ns = 0;
    return netc_recvUdpStamped(slot_number, buf, length, from, timeout_ms, &arrival_ns);
}

uint32_t netc_recvUdpStamped(uint32_t slot_number, void* buf, uint32_t length, netc_endpoint* from,
                             int32_t timeout_ms, int64_t* arrival_ns) {
    return receive(slot_number, buf, length, from, timeout_ms, arrival_ns, nullptr);
}

uint32_t netc_takeUdpStamped(uint32_t slot_number, void* buf, uint32_t length, netc_endpoint* from,
                             int64_t* arrival_ns, bool* more) {
    if (more == nullptr) {
        return NETC_ERR_BAD_ARGUMENT;
    }
    return receive(slot_number, buf, length, from, 0, arrival_ns, more);
}
