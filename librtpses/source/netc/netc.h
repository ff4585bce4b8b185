#pragma once
/*
 * netc: the process-wide UDP socket layer of the real-time modules.
 *
 * A fixed table of NETC_SLOT_COUNT socket slots; the slot number is the socket handle. Sockets created
 * with a callback are served by one receiver thread that queues each datagram in the socket's
 * NETC_RING_SIZE_BYTES ring and notifies the owner, who later borrows it in place with
 * netc_recvUdpWithBuf. Sockets without a callback are read with the blocking netc_recvUdp.
 *
 * Every function returns an unsigned 32-bit result: 0, a count or a slot number on success, a code of
 * the 0xFACE.... family (or NETC_ERR_FAILED) on failure.
 */

#include <cstdint>

/* Address family selector: the socket layer's own values, never an operating-system number. */
typedef uint32_t NETC_AF;
enum : NETC_AF {
    NETC_AF_ANY = 0, /* dual-stack IPv6 socket carrying IPv4 as IPv4-mapped; as a filter: both */
    NETC_AF_INET4 = 4,
    NETC_AF_INET6 = 6,
};

#define NETC_ERROR_TABLE(X)                                                       \
    X(NETC_OK, 0x00000000u, "success")                                            \
    X(NETC_ERR_BAD_ARGUMENT, 0xFACE0001u, "bad argument")                         \
    X(NETC_ERR_NO_SUCH_SOCKET, 0xFACE0002u, "no such socket, interface or ring")  \
    X(NETC_ERR_WRONG_STATE, 0xFACE0003u, "wrong state or not permitted")          \
    X(NETC_ERR_RESOURCES, 0xFACE0004u, "resources exhausted or datagram dropped") \
    X(NETC_ERR_TIMEOUT, 0xFACE0006u, "receive time-out")                          \
    X(NETC_ERR_RING_EMPTY, 0xFACE0008u, "receive ring empty")                     \
    X(NETC_ERR_FAILED, 0xFFFFFFFFu, "other failure")

enum : uint32_t {
#define NETC_ERROR_ENUM(name, value, text) name = value,
    NETC_ERROR_TABLE(NETC_ERROR_ENUM)
#undef NETC_ERROR_ENUM
};

enum : uint32_t {
    NETC_SLOT_COUNT = 24,
    NETC_MAX_DATAGRAM_BYTES = 1500,
    NETC_RING_SIZE_BYTES = 16384,
    NETC_EVENT_DATAGRAM = 5,      /* the only callback event */
    NETC_OPT_HAS_CALLBACK = 0x40, /* netc_sock_opt.flags bit */
    NETC_ADDR_TEXT_BYTES = 46,    /* room for any netc_ntop text with its terminating zero */
};

struct netc_addr {
    uint32_t family;   /* NETC_AF_INET4 or NETC_AF_INET6 */
    uint8_t addr[16];  /* IPv4: 4 bytes in network order, then 12 zero bytes */
    uint32_t scope_id; /* IPv6 scope index in host order; 0 where none is needed */
};

struct netc_endpoint {
    uint16_t port; /* host order */
    netc_addr addr;
};

/* One entry of netc_getLocalAddr (28 bytes). */
struct netc_local_addr {
    netc_addr addr;
    uint32_t mask; /* IPv4: the netmask bytes in network order; IPv6: the prefix length 0..128 */
};

struct netc_sock_create {
    uint32_t reserved;   /* must be 0 */
    netc_endpoint local; /* family of the socket, local port (not 0), local address (all zero: any) */
};

struct netc_sock_cb_prm {
    uint32_t event; /* NETC_EVENT_DATAGRAM */
    int32_t value;  /* length of the queued datagram, or NETC_ERR_RESOURCES when it was dropped */
};

/*
 * Runs on the receiver thread with the socket's ring locked: it may only note the arrival and wake
 * the owner; it must not read the ring, delete the socket or block.
 */
typedef void (*netc_sock_cb)(uint32_t slot, const netc_sock_cb_prm* prm);

struct netc_sock_opt {
    uint8_t flags; /* NETC_OPT_HAS_CALLBACK: callback is given */
    uint8_t unused1[4];
    uint8_t ipv4_tos; /* applied to IPv4 sockets */
    uint8_t unused2;
    uint8_t ipv6_traffic_class; /* applied to sockets of family 0 and 6 */
    netc_sock_cb callback;
};

/* Per-socket drop counters (relaxed; read at any time). */
struct netc_sock_stats {
    uint32_t ring_full_drops; /* datagrams dropped because the ring had no room */
    uint32_t oversize_drops;  /* datagrams dropped because they were longer than the receive allowed */
    uint32_t kernel_drops;    /* datagrams the system dropped before anyone read them (its buffer full) */
};

/** Name of a result code ("NETC_ERR_TIMEOUT"); "unknown" for other values. Any thread. */
const char* netc_ErrorName(uint32_t code);

/**
 * Starts the layer: slots, wake pipe, receiver thread, IPv6 probe. Any thread; not concurrently with
 * netc_endModule. Returns 0, NETC_ERR_WRONG_STATE (already running), NETC_ERR_RESOURCES (no pipe or
 * slot semaphore), NETC_ERR_FAILED (no receiver thread).
 */
uint32_t netc_initModule(void);

/**
 * Stops the receiver thread and closes every remaining socket; readers blocked in netc_recvUdp return.
 * Blocks until done; does nothing when stopped. Not from the callback; no other call may still run.
 */
void netc_endModule(void);

/**
 * Creates a UDP socket bound to create->local in the lowest free slot. opt may be null. With a
 * callback it blocks until the receiver thread polls the socket. Returns the slot number, or
 * NETC_ERR_BAD_ARGUMENT (null record, bad family, reserved field, port 0, null callback, family
 * mismatch), NETC_ERR_WRONG_STATE (not running, not permitted), NETC_ERR_RESOURCES (no free slot,
 * no memory or descriptors), NETC_ERR_FAILED (no IPv6, address in use, other failure).
 */
uint32_t netc_createSock(const netc_sock_create* create, const netc_sock_opt* opt);

/**
 * Closes a socket; blocks until the receiver thread has let go of it. Not from the callback.
 * Returns 0, NETC_ERR_BAD_ARGUMENT (slot > 23), NETC_ERR_WRONG_STATE (not running),
 * NETC_ERR_NO_SUCH_SOCKET (slot not active).
 */
uint32_t netc_deleteSock(uint32_t slot);

/**
 * Sends one datagram; flags must be 0. Any thread, no lock; does not block beyond the kernel send.
 * Returns the bytes sent, or NETC_ERR_BAD_ARGUMENT, NETC_ERR_NO_SUCH_SOCKET, NETC_ERR_WRONG_STATE,
 * NETC_ERR_RESOURCES (no buffer space), NETC_ERR_FAILED.
 */
uint32_t netc_sendUdp(uint32_t slot, const void* data, uint32_t length, const netc_endpoint* dest,
                      uint32_t flags);

/**
 * Callback sockets only, one owner thread per socket: releases the datagram lent by the previous call
 * and lends the oldest queued one in place (*data stays valid until the next call for this socket or
 * its deletion). Returns its length, or NETC_ERR_RING_EMPTY, NETC_ERR_BAD_ARGUMENT,
 * NETC_ERR_NO_SUCH_SOCKET, NETC_ERR_WRONG_STATE (not running, no callback).
 */
uint32_t netc_recvUdpWithBuf(uint32_t slot, const uint8_t** data, uint32_t* length, netc_endpoint* from);

/**
 * Sockets without callback: waits at most timeout_ms (-1: no limit) for one datagram and copies it into
 * buf (caller-owned). A datagram longer than length is dropped and counted, never returned cut short, and
 * the wait goes on. Deleting the socket or ending the layer ends the wait. Any thread, one reader per
 * socket. Returns the byte count, 0 when the socket is being deleted, NETC_ERR_TIMEOUT,
 * NETC_ERR_BAD_ARGUMENT, NETC_ERR_NO_SUCH_SOCKET, NETC_ERR_WRONG_STATE (not running, callback socket),
 * NETC_ERR_FAILED (the layer is ending, other failure).
 */
uint32_t netc_recvUdp(uint32_t slot, void* buf, uint32_t length, netc_endpoint* from, int32_t timeout_ms);

/** As netc_recvUdp, and *arrival_ns gets when the datagram reached the host (CLOCK_REALTIME, ns; when it
 *  was read where the system did not say), 0 when none was read. */
uint32_t netc_recvUdpStamped(uint32_t slot, void* buf, uint32_t length, netc_endpoint* from,
                             int32_t timeout_ms, int64_t* arrival_ns);

/**
 * As netc_recvUdpStamped without waiting, for a reader that empties the socket: *more is false when the
 * socket was found empty after the datagram returned (or none was), so the reader can stop without a
 * read that finds nothing. One call takes up to two datagrams; the second is kept for the socket's next
 * read of any kind, and netc_waitUdp returns at once while one is kept.
 */
uint32_t netc_takeUdpStamped(uint32_t slot, void* buf, uint32_t length, netc_endpoint* from,
                             int64_t* arrival_ns, bool* more);

/**
 * Sockets without callback: waits at most timeout_ms (-1: no limit) until a datagram can be read or
 * wake_fd (any descriptor; negative: none) turns readable, so that the one reader of the socket can
 * wait for its datagrams and its other work together. Reads nothing; *woken says whether wake_fd was
 * readable. Returns 0 (something may be ready), NETC_ERR_TIMEOUT, NETC_ERR_BAD_ARGUMENT,
 * NETC_ERR_NO_SUCH_SOCKET, NETC_ERR_WRONG_STATE (not running, callback socket), NETC_ERR_FAILED (the
 * layer is ending, other failure).
 */
uint32_t netc_waitUdp(uint32_t slot, int wake_fd, int32_t timeout_ms, bool* woken);

/** Reads the drop counters of an active socket. Any thread. 0, NETC_ERR_BAD_ARGUMENT,
 * NETC_ERR_NO_SUCH_SOCKET. */
uint32_t netc_getSockStats(uint32_t slot, netc_sock_stats* stats);

/**
 * Local addresses of one interface: index 0 the first loopback interface that is up, index n >= 1 the
 * n-th distinct up non-loopback interface name. IPv4 entries before IPv6 ones, filtered by family.
 * Any thread. Returns the count written, NETC_ERR_BAD_ARGUMENT, NETC_ERR_NO_SUCH_SOCKET (no such
 * interface), NETC_ERR_FAILED (interface list unreadable).
 */
uint32_t netc_getLocalAddr(int32_t index, NETC_AF family, netc_local_addr* out, uint32_t capacity);

/**
 * Resolves a host name (blocking, system resolver). Returns the count written (1 or more),
 * NETC_ERR_BAD_ARGUMENT, NETC_ERR_FAILED (no usable result).
 */
uint32_t netc_rslvHostAddr(NETC_AF family, const char* name, netc_addr* out, uint32_t capacity);

/** The operating-system descriptor of an active socket. 0, NETC_ERR_BAD_ARGUMENT, NETC_ERR_NO_SUCH_SOCKET,
 * NETC_ERR_WRONG_STATE. */
uint32_t netc_getRawSocketId(uint32_t slot, int* fd);

/**
 * Address to text (IPv4 dotted decimal, IPv6 with the longest zero run compressed, upper-case hex).
 * Returns 0, NETC_ERR_BAD_ARGUMENT, NETC_ERR_FAILED (text and zero do not fit; nothing written then).
 */
uint32_t netc_ntop(const netc_addr* addr, char* text, uint32_t size);

/** Text to address of the given family (4 or 6). 0, NETC_ERR_BAD_ARGUMENT, NETC_ERR_FAILED (not an address).
 */
uint32_t netc_pton(NETC_AF family, const char* text, netc_addr* out);
