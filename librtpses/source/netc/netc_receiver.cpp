// The receiver thread: one poll over every callback socket and the wake pipe. It alone changes the poll
// set and closes deleted sockets; creation and deletion hand slots over through the wake pipe and the
// slot's semaphore.
#include "netc_internal.h"

#include <cerrno>
#include <pthread.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// Receives one datagram; returns its full length (MSG_TRUNC), or -1 when none could be read.
ssize_t receiveDatagram(int fd, uint8_t* buffer, netc_sockaddr* sender) {
    for (;;) {
        socklen_t sender_length = sizeof *sender;
        ssize_t received = recvfrom(fd, buffer, NETC_MAX_DATAGRAM_BYTES, MSG_DONTWAIT | MSG_TRUNC,
                                    &sender->generic, &sender_length);
        if (received >= 0 || errno != EINTR || !netc_isRunning()) {
            return received;
        }
    }
}

void notify(uint32_t slot_number, const netc_slot& slot, uint32_t value) {
    netc_sock_cb_prm prm{NETC_EVENT_DATAGRAM, static_cast<int32_t>(value)};
    slot.callback(slot_number, &prm);
}

// Takes one datagram off a callback socket into its ring; the callback runs with the ring locked.
void receiveIntoRing(uint32_t slot_number, netc_slot& slot) {
    rtp_md_lock(slot.ring_lock);
    if (slot.ring.buffer != nullptr) {
        netc_ring_entry* entry = netc_ringReserve(&slot.ring);
        if (entry != nullptr) {
            ssize_t received = receiveDatagram(slot.fd.load(), netc_ringData(entry), &entry->sender);
            if (received > static_cast<ssize_t>(NETC_MAX_DATAGRAM_BYTES)) {
                // Cut short by the receive: dropped rather than passed on as if whole.
                slot.oversize_drops.fetch_add(1, std::memory_order_relaxed);
            } else if (received >= 0 && netc_isRunning()) {
                netc_ringCommit(&slot.ring, entry, static_cast<uint32_t>(received));
                notify(slot_number, slot, static_cast<uint32_t>(received));
            }
        } else {
            uint8_t scratch[NETC_MAX_DATAGRAM_BYTES];
            netc_sockaddr sender;
            if (receiveDatagram(slot.fd.load(), scratch, &sender) >= 0 && netc_isRunning()) {
                slot.ring_full_drops.fetch_add(1, std::memory_order_relaxed);
                notify(slot_number, slot, NETC_ERR_RESOURCES);
            }
        }
    }
    rtp_md_unlock(slot.ring_lock);
}

// Puts the slot's entry into the poll set or takes it out, and completes hand-offs.
void rebuildPollEntry(netc_slot& slot, pollfd& entry) {
    entry.fd = -1;
    entry.revents = 0;
    switch (slot.state.load()) {
        case NETC_SLOT_WAITING_FOR_RECEIVER:
            entry.fd = slot.fd.load();
            slot.state.store(NETC_SLOT_RECEIVER);
            rtp_md_signal_semaphore(slot.handoff);
            break;
        case NETC_SLOT_RECEIVER:
            entry.fd = slot.fd.load();
            break;
        case NETC_SLOT_DELETING:
            netc_closeSlot(&slot);
            // The deleting caller owns the slot again from here on.
            rtp_md_signal_semaphore(slot.handoff);
            break;
        default:
            break;
    }
}

void drainWakePipe(int fd) {
    char bytes[64];
    while (read(fd, bytes, sizeof bytes) > 0) {
    }
}

}  // namespace

void netc_receiverMain(void* /*unused*/) {
    pthread_setcancelstate(PTHREAD_CANCEL_DISABLE, nullptr);
    netc_module& module = netc_globals();
    pollfd* polls = module.polls;
    pollfd& wake = polls[NETC_SLOT_COUNT];
    for (;;) {
        // The pipe is emptied before the slots are looked at, so a state change whose wake byte was
        // consumed here is always seen in the pass below.
        if ((wake.revents & POLLIN) != 0) {
            drainWakePipe(wake.fd);
        }
        wake.revents = 0;
        for (uint32_t i = 0; i < NETC_SLOT_COUNT; ++i) {
            netc_slot& slot = module.slots[i];
            if ((polls[i].revents & (POLLIN | POLLERR)) != 0 && slot.state.load() == NETC_SLOT_RECEIVER) {
                receiveIntoRing(i, slot);
            }
            rebuildPollEntry(slot, polls[i]);
            if (!netc_isRunning()) {
                return;
            }
        }
        // An interrupted or failed poll reports nothing and the pass above simply runs again.
        poll(polls, NETC_SLOT_COUNT + 1, -1);
        if (!netc_isRunning()) {
            return;
        }
    }
}
