#pragma once
/*
 * Operating-system layer of the NAT-traversal manager: the manager thread, its wake pipe, the module
 * mutex, the wait objects of queued calls, the tick, delays, the local source address and the UPnP
 * worker's start. Results are unsigned 32-bit codes of the 0xFAEE.... family (0 = success).
 *
 * Two seams serve tests and local multi-process rooms:
 * - a manual clock: nsgm_md_get_tick returns a value only nsgm_md_advance_clock moves;
 * - a per-process local address: nsgm_md_get_source_addr returns it and every manager socket binds to it.
 */

#include <netc.h>

#include <cstdint>

enum : uint32_t {
    NSGM_MD_WAIT_OBJECTS = 4,
    NSGM_MD_NO_WAIT_OBJECT = 0xFFFFFFFFu,
};

typedef void (*nsgm_md_main_func)(void);

/** Creates the wait objects and the wake pipe and starts the manager thread running `main`. Any thread.
 *  0; 0xFFFFFFFF when already started; 0xFAEE0004 (semaphores, pipe, memory), 0xFAEE0001 (thread
 *  attributes refused), 0xFFFFFFFF (other failure); nothing stays made on failure. */
uint32_t nsgm_md_init(nsgm_md_main_func main);

/** When started: joins the manager thread (its loop must be ending), closes the semaphores and the pipe. */
void nsgm_md_final(void);

/** The module mutex (request queue, joined-handle count). */
void nsgm_md_lock(void);
void nsgm_md_unlock(void);

/** Manager thread: waits on the wake pipe at most `milliseconds` (-1: no limit) and takes one byte. */
void nsgm_md_main_sleep(int32_t milliseconds);

/** Any thread, also the socket layer's receiver: wakes the manager thread. */
void nsgm_md_main_wakeup(void);

/** True on the manager thread. */
bool nsgm_md_is_main_thread(void);

/** Takes a free wait object (its count drained to 0): its index, or NSGM_MD_NO_WAIT_OBJECT. */
uint32_t nsgm_md_wobj_get(void);
void nsgm_md_wobj_free(uint32_t wobj);
/** Waits until the object is signalled (resumes after interruptions). 0 or 0xFFFFFFFF. */
uint32_t nsgm_md_wobj_wait(uint32_t wobj);
void nsgm_md_wobj_signal(uint32_t wobj);
/** Number of wait objects taken right now (tests). */
uint32_t nsgm_md_wobj_in_use(void);

/** Milliseconds of CLOCK_MONOTONIC truncated to 32 bits (or the manual clock); compare by signed
 *  difference. Any thread. */
uint32_t nsgm_md_get_tick(void);

/** Sleeps `milliseconds`, resuming after interruptions. */
void nsgm_md_delay(uint32_t milliseconds);

/**
 * The local address the system would use toward `destination` (family 4 or 6): a datagram socket is
 * connected (nothing is sent) to it, or to 198.18.0.1 / 2001:200:: when its first four bytes are zero, and
 * its local name is read. IPv6 results that are unspecified, link-local, multicast or IPv4-mapped are
 * refused. With the local-address seam set, returns that address for its family and 0xFFFFFFFF for the
 * other. 0 (result written), 0xFAEE0001 (absent argument, bad family), 0xFAEE0004 (no socket),
 * 0xFFFFFFFF (no route, refused result, other failure).
 */
uint32_t nsgm_md_get_source_addr(const netc_addr* destination, netc_addr* result);

/** True for IPv6 source addresses that are refused: unspecified, fe80::/10, multicast, IPv4-mapped. */
bool nsgm_md_refused_ipv6_source(const uint8_t addr[16]);

/** The UPnP worker is not built yet: always fails with 0xFAEE0004, so UPnP stays unavailable. */
uint32_t nsgm_md_upnp_init(void);
void nsgm_md_upnp_final(void);

/* ---- Seams ---- */

/** Switches the manual clock on (starting at `start_tick`) or off. Any thread. */
void nsgm_md_set_manual_clock(bool enabled, uint32_t start_tick);
/** Moves the manual clock forward and wakes the manager thread. */
void nsgm_md_advance_clock(uint32_t milliseconds);
/** Sets (or, with null, clears) the per-process local address. Any thread; takes effect for new sockets
 *  and lookups. */
void nsgm_md_set_local_addr(const netc_addr* addr);
/** True with *addr written when the local address is set. */
bool nsgm_md_get_local_addr(netc_addr* addr);
/** True while the manual clock is on. */
bool nsgm_md_manual_clock_enabled(void);
