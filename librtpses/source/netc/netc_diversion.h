#pragma once
/*
 * A seam of netc_sendUdp for programs that play a network's loss and delay on this machine, where the
 * kernel offers none: a diversion set here takes the datagrams it chooses before they reach the kernel
 * and sends them later with netc_sendUdpUndiverted (or never, as a lossy network would). Nothing of a
 * datagram changes; only when, and whether, it leaves.
 */

#include "netc.h"

struct netc_diversion {
    /* True when it took the datagram (netc_sendUdp then reports it sent in full). Runs on the sending
     * thread, any number at once; must not block. */
    bool (*take)(void* context, uint32_t slot, const void* data, uint32_t length, const netc_endpoint* dest);
    void* context;
};

/* Sets (null: clears) the process-wide diversion; the caller keeps it alive until it is cleared and no
 * send is in flight any more (after netc_endModule, or once every sending thread has stopped). */
void netc_setDiversion(const netc_diversion* diversion);

/* netc_sendUdp without the diversion. */
uint32_t netc_sendUdpUndiverted(uint32_t slot, const void* data, uint32_t length, const netc_endpoint* dest,
                                uint32_t flags);
