#pragma once
// Module state shared by the socket layer's files: the slot table, the wake pipe and the receiver thread.

#include "netc.h"
#include "netc_ring_internal.h"

#include <rtp_md.h>

#include <atomic>
#include <poll.h>

enum netc_slot_state : uint32_t {
    NETC_SLOT_FREE = 0,
    NETC_SLOT_WAITING_FOR_RECEIVER = 1,  // callback socket handed to the receiver thread
    NETC_SLOT_RECEIVER = 2,              // callback socket polled by the receiver thread
    NETC_SLOT_DIRECT = 3,                // socket without callback, read with netc_recvUdp
    NETC_SLOT_DELETING = 4,              // closed by the receiver thread, then free
};

enum netc_module_state : uint32_t {
    NETC_MODULE_STOPPED = 0,
    NETC_MODULE_RUNNING = 1,
    NETC_MODULE_ENDING = 2,
};

// Room for the datagram a read keeps back: readers of sockets without callback take up to this much.
inline constexpr uint32_t NETC_HELD_DATAGRAM_BYTES = 2048;

// The second datagram of a two-datagram read, delivered by the socket's next read. Only the socket's one
// reader touches it; `present` is atomic so a deletion on another thread may drop it.
struct netc_held_datagram {
    std::atomic<bool> present{false};
    uint32_t length = 0;
    int64_t arrival_ns = 0;
    netc_sockaddr sender{};
    alignas(16) uint8_t bytes[NETC_HELD_DATAGRAM_BYTES];
};

struct netc_slot {
    // Written under the module lock before state publishes the slot; read by any thread after it.
    std::atomic<uint32_t> state{NETC_SLOT_FREE};
    std::atomic<int> fd{-1};
    NETC_AF family = NETC_AF_ANY;
    netc_sock_cb callback = nullptr;
    uint8_t ipv4_tos = 0;
    uint8_t ipv6_traffic_class = 0;
    RTP_MD_SEMAPHORE handoff = nullptr;  // creation and deletion hand-offs with the receiver thread
    RTP_MD_LOCK ring_lock = nullptr;     // guards ring
    netc_ring ring{};
    std::atomic<uint32_t> ring_full_drops{0};
    std::atomic<uint32_t> oversize_drops{0};
    netc_held_datagram held;  // sockets without callback
};

struct netc_module {
    std::atomic<uint32_t> state{NETC_MODULE_STOPPED};
    int wake_read = -1;
    int wake_write = -1;
    bool has_ipv6 = false;
    RTP_MD_TASK receiver = nullptr;
    pollfd polls[NETC_SLOT_COUNT + 1] = {};  // the receiver thread's alone while it runs
    netc_slot slots[NETC_SLOT_COUNT];
};

netc_module& netc_globals();

// Serialises init, end, creation and deletion. Lives for the whole process.
RTP_MD_LOCK netc_moduleLock();

inline bool netc_isRunning() {
    return netc_globals().state.load() == NETC_MODULE_RUNNING;
}

// Holds the module lock for one scope.
class NetcModuleLockGuard final {
public:
    NetcModuleLockGuard() { rtp_md_lock(netc_moduleLock()); }
    ~NetcModuleLockGuard() { rtp_md_unlock(netc_moduleLock()); }
    NetcModuleLockGuard(const NetcModuleLockGuard&) = delete;
    NetcModuleLockGuard& operator=(const NetcModuleLockGuard&) = delete;
    NetcModuleLockGuard(NetcModuleLockGuard&&) = delete;
    NetcModuleLockGuard& operator=(NetcModuleLockGuard&&) = delete;
};

// Makes the receiver thread look at the slot table again.
void netc_wakeReceiver();

// Closes the descriptor and frees the ring under the ring lock; the slot is free afterwards.
void netc_closeSlot(netc_slot* slot);

// The receiver thread's entry.
void netc_receiverMain(void* unused);
