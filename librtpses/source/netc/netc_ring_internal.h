#pragma once
// Receive ring of a callback socket: datagrams are received straight into it by the receiver thread and
// lent in place to the owner. The caller holds the slot's ring lock around every function here.
//
//   buffer                                                           end
//   | entry | entry | ... | marker |          free            |
//     ^head            ^tail  (next == null)
//
//   entry: | next (8) | length (4) | sender sockaddr (28) | datagram bytes ... | pad to 8 |
//
// An entry is complete when its next pointer is set; the chain from head ends at the marker, which is
// where the next datagram goes. When the free space at the end is too small the writer wraps to the start
// of the buffer, never past the head, so the entry lent to the owner is never overwritten.

#include "netc_sockaddr_internal.h"

#include <cstddef>
#include <cstdint>

struct netc_ring_entry {
    netc_ring_entry* next;
    uint32_t length;
    netc_sockaddr sender;
    // the datagram bytes follow
};
static_assert(sizeof(netc_ring_entry) == 40, "ring entry header is 40 bytes");

struct netc_ring {
    uint8_t* buffer;  // NETC_RING_SIZE_BYTES, owned
    uint8_t* end;
    netc_ring_entry* head;  // oldest entry
    netc_ring_entry* tail;  // newest complete entry
    bool is_head_lent;
};

// Allocates the buffer; false when memory runs out (ring left empty and without buffer).
bool netc_ringCreate(netc_ring* ring);
void netc_ringDestroy(netc_ring* ring);

// Where the next datagram of up to NETC_MAX_DATAGRAM_BYTES goes, or null when there is no room.
netc_ring_entry* netc_ringReserve(netc_ring* ring);

// Bytes of a reserved entry, where the datagram is received.
inline uint8_t* netc_ringData(netc_ring_entry* entry) {
    return reinterpret_cast<uint8_t*>(entry + 1);
}

// Makes the reserved entry (its sender already written) the newest complete one.
void netc_ringCommit(netc_ring* ring, netc_ring_entry* entry, uint32_t length);

// Releases the lent entry, if any, then lends the oldest complete entry; null when none is queued.
netc_ring_entry* netc_ringLendNext(netc_ring* ring);
