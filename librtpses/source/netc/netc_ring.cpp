/*
 * Queues variable-length datagrams in one fixed buffer as a linked chain of entries. The writer
 * calls netc_ringReserve, fills the entry in place and then calls netc_ringCommit; the reader
 * takes entries through netc_ringLendNext. A reservation that is not committed queues nothing, so
 * a failed receive needs no undo.
 */
#include "netc_ring_internal.h"

#include <new>

namespace {

// Room one datagram needs: its entry at the largest size plus the marker behind it.
constexpr size_t kReserveBytes = 2 * sizeof(netc_ring_entry) + NETC_MAX_DATAGRAM_BYTES;

// Entries stay 8-byte aligned so the next pointers are naturally aligned.
size_t entryBytes(uint32_t length) {
    // A 100-byte datagram gives 40 + 100 + 7 = 147, which the mask cuts to 144.
    return (sizeof(netc_ring_entry) + length + 7u) & ~size_t{7};
}

netc_ring_entry* entryAt(uint8_t* place) {
    return reinterpret_cast<netc_ring_entry*>(place);
}

uint8_t* placeOf(netc_ring_entry* entry) {
    return reinterpret_cast<uint8_t*>(entry);
}

void resetEmpty(netc_ring* ring) {
    ring->head = entryAt(ring->buffer);
    ring->tail = ring->head;
    ring->head->next = nullptr;
}

}  // namespace

bool netc_ringCreate(netc_ring* ring) {
    *ring = netc_ring{};
    ring->buffer = new (std::nothrow) uint8_t[NETC_RING_SIZE_BYTES];
    if (ring->buffer == nullptr) {
        return false;
    }
    ring->end = ring->buffer + NETC_RING_SIZE_BYTES;
    resetEmpty(ring);
    return true;
}

void netc_ringDestroy(netc_ring* ring) {
    delete[] ring->buffer;
    *ring = netc_ring{};
}

netc_ring_entry* netc_ringReserve(netc_ring* ring) {
    // A lent head still has its next pointer set, so this restart at the front cannot overwrite
    // it.
    if (ring->head->next == nullptr) {
        resetEmpty(ring);
        return ring->head;
    }
    uint8_t* head = placeOf(ring->head);
    uint8_t* write = placeOf(ring->tail->next);
    if (write >= head) {
        if (write + kReserveBytes < ring->end) {
            return entryAt(write);
        }
        write = ring->buffer;
    }
    return write + kReserveBytes < head ? entryAt(write) : nullptr;
}

void netc_ringCommit(netc_ring* ring, netc_ring_entry* entry, uint32_t length) {
    // Must precede the write to entry->next: in an empty ring tail and entry are the same, and
    // this line briefly links the entry to itself.
    ring->tail->next = entry;  // already so unless the writer wrapped or the ring was empty
    netc_ring_entry* marker = entryAt(placeOf(entry) + entryBytes(length));
    marker->next = nullptr;
    entry->length = length;
    entry->next = marker;
    ring->tail = entry;
}

netc_ring_entry* netc_ringLendNext(netc_ring* ring) {
    // The entry lent by the previous call gives up its space here, so its reader must be done with
    // it.
    if (ring->is_head_lent) {
        ring->is_head_lent = false;
        ring->head = ring->head->next;
    }
    if (ring->head->next == nullptr) {
        return nullptr;
    }
    ring->is_head_lent = true;
    return ring->head;
}
