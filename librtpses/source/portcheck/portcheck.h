#pragma once
/*
 * Port-check client: asks a port-check service from which external address and port this socket's
 * datagrams arrive.
 *
 * Request (61 ASCII bytes, no terminating zero), signed with HMAC-SHA-256 under the request key text:
 *
 *   "NNNNNNNNNNNN","HHHHHHHHHHHHHHHHHHHHHHHHHHHHHHHHHHHHHHHHHHHH"
 *    \__ 12 __/     \__________________ 44 __________________/
 *    Base64(nonce)  Base64(HMAC(key, Base64(nonce) || decimal time slot))
 *
 * The time slot is Unix time in seconds divided by 1024. The answer (at most 512 bytes) is encrypted with
 * AES-256 in big-endian counter mode under the answer key; its initial counter block is the nonce (8
 * bytes), the slot (4 bytes, most significant first) and four zero bytes, so it opens only against its own
 * request. Its text is two quoted fields: "address" , "port".
 *
 * Keys are the deployment parameters "request_secret" (variant 0), "request_secret__for_GIP" (variant 1)
 * and "response_secret" (64 hex digits); a missing key fails the call. Nonces come from the system's
 * cryptographic generator.
 *
 * Threads: any thread, one context per caller; nothing blocks beyond one send.
 */

#include <netc.h>

#include <cstdint>

enum : uint32_t {
    PORTCHECK_STATE_SENT = 0x8D753B6Du,
    PORTCHECK_FAILED = 0xFFFFFFFFu,
    PORTCHECK_REQUEST_BYTES = 61,
    PORTCHECK_ANSWER_BYTES = 512,
    PORTCHECK_NONCE_BYTES = 8,
    PORTCHECK_SLOT_SECONDS = 1024,
};

enum : int32_t {
    PORTCHECK_VARIANT_PORT = 0,    /* the port only, key "request_secret" */
    PORTCHECK_VARIANT_ADDRESS = 1, /* address and port, key "request_secret__for_GIP" */
};

/* One outstanding request; owned by the caller. */
struct portchecker_ctx {
    uint32_t state; /* PORTCHECK_STATE_SENT once a request went out with this context */
    uint8_t nonce[PORTCHECK_NONCE_BYTES];
    int32_t time_slot;
    char answer[PORTCHECK_ANSWER_BYTES]; /* the last decrypted answer, its field ends replaced by zeros */
    netc_endpoint server;
};

/** Seeds the C library's generator with the time in milliseconds (for the other users of rand()). */
void portchecker_init(void);

/** The time slot of a Unix time in milliseconds: seconds / 1024, rounded down. */
int32_t portchecker_time_slot(uint64_t unix_time_ms);

/**
 * Sends a request for `variant` to `server` on socket slot `sock`. Returns 0 when it went out (then
 * ctx->state is PORTCHECK_STATE_SENT and ctx->server the server); the socket layer's code when the send
 * failed (state and server are left as they were; nonce and slot already hold the new values);
 * PORTCHECK_FAILED for a missing context or server, a missing key, or a failure inside.
 */
uint32_t portchecker_send_request(portchecker_ctx* ctx, uint32_t sock, const netc_endpoint* server,
                                  int32_t variant);

/**
 * Checks whether `data` (from `from`) answers the context's request. Returns 0 when it does; then, if
 * `result` is given, its address part is cleared and its port set to the answer's port, and with variant
 * 1 the address is filled from the answer's address text (IPv4, else IPv6; left zero when neither).
 * Returns PORTCHECK_FAILED (result untouched) for missing arguments, no request sent with the context,
 * another sender, more than 512 bytes, a missing key, an answer that does not read as two quoted fields,
 * or a port that is not decimal 1..65535.
 */
uint32_t portchecker_check_response(portchecker_ctx* ctx, const uint8_t* data, uint32_t length,
                                    const netc_endpoint* from, netc_endpoint* result, int32_t variant);
