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
#include <nsgm_result.h>

#include <cstddef>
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

/* ---- UPnP worker: runs the gateway requests of the port-mapping client off the manager thread ---- */

enum : uint32_t {
    NSGM_MD_UPNP_POOL = 104, /* requests queued or running at once */
};

/** Starts the worker thread. 0; 0xFFFFFFFF when already running; 0xFAEE0004 when no thread starts. */
uint32_t nsgm_md_upnp_init(void);
/** Stops taking requests, lets the worker finish those queued, release every mapping, and joins it.
 *  Blocks. Does nothing when not running. */
void nsgm_md_upnp_final(void);
/** Makes a port-mapping client for `target` (IPv4): nsgm_upnp_setup. No traffic. */
uint32_t nsgm_md_upnp_setup(const netc_addr* target, void** upnp_client);
/** Queues a mapping of `port` (not 0) for the client; the outcome comes back through
 *  nsgm_upnp_set_mapping. Any thread, does not block. 0; 0xFAEE0001 (null client or port 0); 0xFAEE0003
 *  (worker not running); 0xFAEE0004 (pool full). */
uint32_t nsgm_md_upnp_add_port_mapping(void* upnp_client, uint16_t port);
/** Queues the release of one client (null: of every mapping). As nsgm_md_upnp_add_port_mapping. */
uint32_t nsgm_md_upnp_queue_release(void* upnp_client);
/** Requests queued or running (tests). */
uint32_t nsgm_md_upnp_pending(void);
/** Holds the worker before its next request (tests of the pool); false lets it go on. */
void nsgm_md_upnp_hold(bool hold);

/* ---- Gateway functions of the port-mapping client ---- */

/**
 * The check of one SSDP answer: `buffer` holds the answer's `length` bytes and a terminating NUL; on a
 * match it leaves the location at the start of `buffer` and returns 1, else 0. Runs on the calling thread.
 */
typedef int (*nsgm_md_ssdp_answer_check)(uint32_t expected_gateway, char* buffer, size_t length);

/**
 * Sends the SSDP `search` from `local` (IPv4, network order; port 1900, else any) to 239.255.255.250:1900
 * (or the SSDP destination seam) at most 3 times, giving every answer within 1000 ms of each send to
 * `check` with `expected_gateway`. Blocks. 1 with the location at the start of `buffer`, 0 when none (and
 * for a null `search`, `check` or `buffer`). From a loopback address nothing is sent unless the SSDP seam
 * is set.
 */
int nsgm_md_upnp_find_gateway(uint32_t local, uint32_t expected_gateway, const char* search,
                              nsgm_md_ssdp_answer_check check, char* buffer, size_t size);
/** The gateway (network order) of the most specific up route with a gateway on the up interface that
 *  holds `local`, covering `destination`; 0 when none. The gateway seam, when set, is returned instead. */
uint32_t nsgm_md_upnp_get_gateway_addr(uint32_t local, uint32_t destination);
/** The route choice of nsgm_md_upnp_get_gateway_addr over a /proc/net/route text. */
uint32_t nsgm_md_route_pick_gateway(const char* route_text, const char* interface_name, uint32_t destination);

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
/** Process-wide gateway address (network order; 0 clears): every lookup returns it. Tests and local
 *  rooms set it to a loopback address so that no gateway traffic leaves the machine. */
void nsgm_md_upnp_set_gateway_seam(uint32_t gateway);
/** Process-wide SSDP destination: address in network order, port in host order; address 0 clears (the
 *  multicast group again). */
void nsgm_md_upnp_set_ssdp_destination(uint32_t addr, uint16_t port);
/** True while the manual clock is on. */
bool nsgm_md_manual_clock_enabled(void);
