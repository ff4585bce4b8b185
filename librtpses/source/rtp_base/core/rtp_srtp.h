#pragma once

#include <cstdint>

/**
 * SRTP parameters of one RTP session: the engine fills it from the DTLS-SRTP key export and the RTP core
 * keeps a copy per session. Byte fields only, 63 bytes, in this order.
 */
struct RTP_SRTP_INFO {
    uint8_t cipher;  // must be RTP_SRTP_CIPHER_AES_CM_128
    uint8_t auth;    // must be RTP_SRTP_AUTH_NONE
    uint8_t rccm;    // must be RTP_SRTP_RCCM
    uint8_t send_master_key[16];
    uint8_t recv_master_key[16];
    uint8_t send_master_salt[14];
    uint8_t recv_master_salt[14];
};
static_assert(sizeof(RTP_SRTP_INFO) == 63, "RTP_SRTP_INFO is a 63-byte record");

/** The only transform there is: AES-128 counter mode, no RTP tag, the ROC carried after the payload. */
inline constexpr uint8_t RTP_SRTP_CIPHER_AES_CM_128 = 1;
inline constexpr uint8_t RTP_SRTP_AUTH_NONE = 0;
inline constexpr uint8_t RTP_SRTP_RCCM = 4;

/** Bytes that protection adds: the RTP rollover-counter trailer, and E||index plus tag on SRTCP. */
inline constexpr uint32_t RTP_SRTP_RTP_OVERHEAD = 4;
inline constexpr uint32_t RTP_SRTP_RTCP_OVERHEAD = 14;

// libsrtp2 exports C functions with these very names, so ours live in a namespace of their own.
namespace rtp_srtp {

class SRTP_OBJ;

/** Module set-up and tear-down; nothing to do, always 0. Any thread. */
uint32_t srtp_init();
uint32_t srtp_deinit();

/**
 * Creates a context from `info` (read only during the call; the master keys are copied into wiped
 * memory). Any thread, does not block.
 * @return 0 with *context set; 0xFFFFFFFF for a missing argument, a selector other than (1, 0, 4) or no
 *         memory (*context untouched).
 */
uint32_t srtp_create(SRTP_OBJ** context, const RTP_SRTP_INFO* info);

/** Releases a context and wipes its keys. @return 0, or 0xFFFFFFFF for none. */
uint32_t srtp_delete(SRTP_OBJ* context);

/**
 * Protects an RTP packet in place (`packet` owned by the caller, `capacity` bytes writable): encrypts
 * the payload and appends the 4-byte big-endian rollover counter. Send-side calls of one context must
 * be serialised by the caller.
 * @return length + 4, or 0 on failure (bad header, capacity below length + 4, no context).
 */
uint32_t srtp_encrypt(SRTP_OBJ* context, uint8_t* packet, uint32_t length, uint32_t capacity);

/**
 * Protects a compound RTCP packet in place: encrypts it, appends E||index and a 10-byte HMAC-SHA1 tag.
 * @return length + 14, or 0 on failure (the packet is then untouched).
 */
uint32_t srtcp_encrypt(SRTP_OBJ* context, uint8_t* packet, uint32_t length, uint32_t capacity);

/**
 * Unprotects an RTP packet in place, using the sender's rollover counter from the trailer. A packet
 * whose index was already received, or that lies behind the replay window, is refused.
 * @return length - 4, or 0 on failure.
 */
uint32_t srtp_decrypt(SRTP_OBJ* context, uint8_t* packet, uint32_t length);

/**
 * Checks the tag (constant time) and unprotects a compound RTCP packet in place. Packets without
 * encryption (E = 0), with a bad tag or a replayed index are refused and left unchanged.
 * @return length - 14, or 0 on failure.
 */
uint32_t srtcp_decrypt(SRTP_OBJ* context, uint8_t* packet, uint32_t length);

}  // namespace rtp_srtp
