#pragma once
/*
 * htc_md: the operating-system layer under the small HTTP client: a TCP connection with connect, send
 * and receive time-outs and cancellation from another thread, name resolution, the module lock, and
 * the hooks of a TLS layer. This build has no TLS layer: every TLS operation fails with -1, so the
 * client speaks plain HTTP only.
 *
 * Every function returns a signed 32-bit result: 0 or a count on success, a negative code on failure:
 *   -1  socket could not be created or configured; every TLS operation
 *   -40 cancelled by htc_md_tcp_cancel
 *   -42 time-out while connecting, sending or receiving
 *   -43 host name not resolved
 *   -50 no socket (close, cancel), a socket already open (connect), or no address to connect to
 *   -51 poll, send or receive error, or a send that made no progress
 *   -52 connection refused or not established
 */

#include <cstdint>

struct htc_options;

enum : int32_t {
    HTC_MD_OK = 0,
    HTC_MD_ERR_SOCKET = -1,
    HTC_MD_ERR_CANCELLED = -40,
    HTC_MD_ERR_TIMEOUT = -42,
    HTC_MD_ERR_NOT_RESOLVED = -43,
    HTC_MD_ERR_NO_SOCKET = -50,
    HTC_MD_ERR_IO = -51,
    HTC_MD_ERR_CONNECT = -52,
};

enum : uint8_t {
    HTC_MD_ADDR_HAS_IPV4 = 0x01,
    HTC_MD_ADDR_HAS_IPV6 = 0x02,
};

/* Addresses of one host: filled by htc_md_resolv_addr or by the client for address literals. */
struct htc_md_addr {
    uint8_t flags;    /* HTC_MD_ADDR_HAS_IPV4 / _IPV6; other bits are left as they are */
    uint16_t port;    /* host order; the resolver keeps it */
    uint8_t ipv4[4];  /* network order */
    uint8_t ipv6[16]; /* network order */
};

/* One TCP connection of an HTTP context; used by one thread, except htc_md_tcp_cancel. */
struct htc_md_tcp {
    int32_t descriptor;                /* -1 when none */
    const struct htc_options* options; /* time-outs are read from here; owned by the context */
    int32_t cancel_flag;               /* set by htc_md_tcp_cancel, cleared when the socket closes */
};

/* The place of a TLS session's state: empty in this build. */
struct htc_md_ssl {
    int32_t reserved;
};

/* The module lock: one process-wide mutex, ready at load; the record only names it. */
struct htc_md_lockrec {
    int32_t reserved;
};

/** Any thread. 0. */
int32_t htc_md_os_init_module(void);
/** Any thread. 0: the one mutex needs no set-up. */
int32_t htc_md_lock_setup(htc_md_lockrec* lock);
int32_t htc_md_lock_cleanup(htc_md_lockrec* lock);
/** Any thread; htc_md_lock blocks while another thread holds the lock. 0, or -1 when the mutex call
 *  fails. The argument is ignored (may be null). */
int32_t htc_md_lock(htc_md_lockrec* lock);
int32_t htc_md_unlock(htc_md_lockrec* lock);

/** 0, nothing done. */
int32_t htc_md_ssl_init_module(void);
int32_t htc_md_ssl_setup(htc_md_ssl* ssl, const htc_options* options);
int32_t htc_md_ssl_cleanup(htc_md_ssl* ssl);
/** -1 always: no TLS layer in this build. */
int32_t htc_md_ssl_make_session(htc_md_ssl* ssl, htc_md_tcp* tcp, uint16_t port, const char* host);
int32_t htc_md_ssl_term_session(htc_md_ssl* ssl);
int32_t htc_md_ssl_send(htc_md_ssl* ssl, const void* data, int32_t length);
int32_t htc_md_ssl_recv(htc_md_ssl* ssl, void* buffer, int32_t size);

/** 0. */
int32_t htc_md_tcp_init_module(void);
/** Owner thread. Descriptor -1, options kept (borrowed until cleanup), cancel flag 0; 0. */
int32_t htc_md_tcp_setup(htc_md_tcp* tcp, const htc_options* options);
/** Owner thread. Closes (as htc_md_tcp_close) and forgets the options; 0. */
int32_t htc_md_tcp_cleanup(htc_md_tcp* tcp);
/**
 * Owner thread; does not block. Shuts the socket down in both directions and closes it; 0, or -50
 * when there was no descriptor or closing failed. Afterwards the descriptor is -1 and the cancel flag
 * 0. Serialised with htc_md_tcp_cancel, so a cancel never reaches a descriptor number that was closed
 * here and reused by someone else.
 */
int32_t htc_md_tcp_close(htc_md_tcp* tcp);
/**
 * Any thread; blocks on the system resolver. Clears both presence bits, asks for stream-socket
 * addresses of any family and keeps the first IPv4 and the first IPv6 result. 0, or -43 when the
 * resolver fails or found neither family (also for a null host or record).
 */
int32_t htc_md_resolv_addr(const char* host, htc_md_addr* addr);
/**
 * Owner thread; blocks up to the connect time-out per address family. Tries the IPv6 address first
 * (when present) and returns its result when it succeeded or was cancelled, else tries IPv4. 0,
 * -1, -40, -42, -50 (socket already open or no address), -51, -52.
 */
int32_t htc_md_tcp_connect(htc_md_tcp* tcp, const htc_md_addr* addr);
/** Owner thread; blocks up to the send time-out per wait. Sends every byte (never raises SIGPIPE).
 *  A length below 1 gives 0 at once. 0, -40, -42, -50, -51. */
int32_t htc_md_tcp_send(htc_md_tcp* tcp, const void* data, int32_t length);
/** Owner thread; blocks up to the receive time-out. Bytes received (0: the peer closed), -2 for a
 *  missing buffer or a size below 1, -40, -42, -50, -51. */
int32_t htc_md_tcp_recv(htc_md_tcp* tcp, void* buffer, int32_t size);
/**
 * Any thread, meant for one other than the owner's while it blocks; does not block for long. -50
 * without descriptor; otherwise sets the cancel flag and shuts the socket down in both directions,
 * which wakes the blocked call with -40; 0.
 */
int32_t htc_md_tcp_cancel(htc_md_tcp* tcp);
