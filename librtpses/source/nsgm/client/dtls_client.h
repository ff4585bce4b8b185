#pragma once
/*
 * The DTLS 1.2 client of the NAT-traversal manager towards its rendezvous server: a table of
 * DTLS_SLOT_COUNT clients, each on its own UDP socket of the socket layer. Handles are
 * DTLS_HANDLE_BASE + slot, outside the socket layer's slot numbers.
 *
 * The client is a transparent record pipe: one dtls_send is one application-data record, and each
 * record received is returned by one dtls_recvDataWithBuf, byte for byte. The server must present a
 * chain that validates against the system's roots plus the deployment parameter "trusted_CAs" for the
 * name given to dtls_connect; with the local-network debug flag on, the production server's name
 * ("nsgm_production_server_name") is refused as well. The client never presents a certificate.
 *
 * Threads: every function runs on one owner thread (the manager's); only the arrival callback comes
 * from the socket layer's receiver thread. dtls_init starts the credentials set-up on a thread of its
 * own; dtls_connect waits for it.
 *
 * Results are unsigned 32-bit: 0 or a length on success, DTLS_FAILED (0xFFFFFFFF) on failure unless a
 * function says otherwise. No exception leaves these functions.
 */

#include <netc.h>

#include <cstdint>

enum : uint32_t {
    DTLS_HANDLE_BASE = 0x70000000u,
    DTLS_SLOT_COUNT = 8,
    DTLS_FAILED = 0xFFFFFFFFu,
    DTLS_MAX_RECORD_BYTES = 16384, /* the largest dtls_send that stays one record */
};

/** Starts building the credentials (system roots, "trusted_CAs") on a set-up thread. Returns 0, or
 *  DTLS_FAILED when the thread cannot be started. A second call while set up does nothing. */
uint32_t dtls_init(void);

/** Joins the set-up thread if it was started. Returns 0. The credentials stay built for the process. */
uint32_t dtls_deinit(void);

/**
 * Takes the first free slot and opens its UDP socket with `create` and `opt`. `opt` is mandatory, must
 * have NETC_OPT_HAS_CALLBACK in flags and a callback: the callback is then called on the socket layer's
 * receiver thread with the DTLS handle in place of the socket slot, under the same rules as a socket
 * layer callback (note the arrival, wake the owner; do not read or block). Returns the handle, or
 * DTLS_FAILED (all slots in use, bad options, the socket could not be created; no slot is taken then).
 */
uint32_t dtls_create_sock(const netc_sock_create* create, const netc_sock_opt* opt);

/** Disconnects, deletes the socket and frees the slot (0 also for a free slot). DTLS_FAILED for a handle
 *  outside the table. Not from the arrival callback. */
uint32_t dtls_delete_sock(uint32_t handle);

/**
 * Starts a full handshake with `server` for `server_name` (a non-empty NUL-terminated name; the
 * certificate must carry it). A session still open on the handle is first closed with a close
 * notification; sessions are never resumed. Waits for the credentials set-up to finish. Returns 0 when
 * the first flight went out; DTLS_FAILED for a bad handle, a free slot, a missing or empty name or
 * endpoint, credentials that could not be set up, or a failure to start the handshake.
 */
uint32_t dtls_connect(uint32_t handle, const char* server_name, const netc_endpoint* server);

/** Sends a close notification and drops the session. 0 (also for a free slot); DTLS_FAILED for a handle
 *  outside the table. */
uint32_t dtls_disconnect(uint32_t handle);

/**
 * Runs the retransmission timer of a pending handshake, then answers whether the session is established
 * with a verified server. False for a bad handle or a free slot. A close notification or fatal alert from
 * the server ends the established state. Call it on every turn of the owner's loop.
 */
bool dtls_is_established(uint32_t handle);

/**
 * Sends `length` bytes (1..DTLS_MAX_RECORD_BYTES) as one application-data record to the connected
 * server; `endpoint` is not used (records go to the server given to dtls_connect) and may be null.
 * Returns `length`, or DTLS_FAILED when nothing was sent (bad handle, no established session, bad
 * length, the socket refused the datagram).
 */
uint32_t dtls_send(uint32_t handle, const void* data, uint32_t length, const netc_endpoint* endpoint);

/**
 * Returns the next received application record. A record already decrypted and not yet returned comes
 * first, without reading the socket; otherwise the next queued datagram of the socket is read and fed to
 * the DTLS engine. *data points at the record's bytes, owned by the client and valid until the next call
 * for this handle or its deletion; *length and the result are its length, both 0 when the datagram held
 * no application data (handshake, alert, retransmission, a datagram from another sender, one the engine
 * refused). *from, if given, receives the sender when a datagram was read (it is left alone when a record
 * already queued is returned).
 * Returns the length, the socket layer's code of netc_recvUdpWithBuf when no datagram is queued
 * (NETC_ERR_RING_EMPTY and others, passed through), NETC_ERR_WRONG_STATE (0xFACE0003) for a slot without
 * client, or DTLS_FAILED for a handle outside the table or a missing out-parameter.
 */
uint32_t dtls_recvDataWithBuf(uint32_t handle, const uint8_t** data, uint32_t* length, netc_endpoint* from);
