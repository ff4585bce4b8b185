#pragma once

#include "rtp_srtp.h"
#include "srtp_replay_window_internal.h"

#include <botan/mac.h>
#include <botan/secmem.h>
#include <botan/block_cipher.h>

#include <cstddef>
#include <cstdint>
#include <memory>

namespace rtp_srtp {

/**
 * SRTP and SRTCP protection towards one RTP member (RFC 3711 AES-CM, no tag on RTP, the sender's
 * rollover counter in clear after the payload, HMAC-SHA1-80 on SRTCP). Botan exceptions stay inside:
 * every method reports failure as 0.
 */
class SRTP_OBJ final {
public:
    static constexpr size_t kKeyBytes = 16;
    static constexpr size_t kSaltBytes = 14;
    static constexpr size_t kRtcpTagBytes = 10;

    /** Checks the selectors, copies the master keys and derives the session keys; null on failure. */
    static std::unique_ptr<SRTP_OBJ> create(const RTP_SRTP_INFO& info);

    ~SRTP_OBJ() = default;
    SRTP_OBJ(const SRTP_OBJ&) = delete;
    SRTP_OBJ& operator=(const SRTP_OBJ&) = delete;
    SRTP_OBJ(SRTP_OBJ&&) = delete;
    SRTP_OBJ& operator=(SRTP_OBJ&&) = delete;

    uint32_t encryptSendRtp(uint8_t* packet, uint32_t length, uint32_t capacity);
    uint32_t encryptSendRtcp(uint8_t* packet, uint32_t length, uint32_t capacity);
    uint32_t decryptRecvRtp(uint8_t* packet, uint32_t length);
    uint32_t decryptRecvRtcp(uint8_t* packet, uint32_t length);

    uint32_t sendRolloverCounter() const { return m_send_roc; }

    /** Session key of a label (RFC 3711 section 4.3, key derivation rate 0) into out (at most 16). */
    static void key_derivation(const Botan::BlockCipher& master, const uint8_t* master_salt, uint8_t label,
                               uint8_t* out, size_t out_bytes);

    /**
     * Counter-mode transform (RFC 3711 section 4.1.1) of data in place: IV = salt XOR SSRC XOR index,
     * counter from 0. `cipher` is AES-128 keyed with the session key; `ssrc` is the 4 bytes as on the wire.
     */
    static void applyCounterMode(const Botan::BlockCipher& cipher, const uint8_t* salt, const uint8_t* ssrc,
                                 uint64_t index, uint8_t* data, size_t length);

private:
    struct Direction {
        Botan::secure_vector<uint8_t> master_key;
        Botan::secure_vector<uint8_t> master_salt;
        Botan::secure_vector<uint8_t> srtp_key;
        Botan::secure_vector<uint8_t> srtp_salt;
        Botan::secure_vector<uint8_t> srtcp_key;
        Botan::secure_vector<uint8_t> srtcp_auth_key;
        Botan::secure_vector<uint8_t> srtcp_salt;
        std::unique_ptr<Botan::BlockCipher> rtp_cipher;
        std::unique_ptr<Botan::BlockCipher> rtcp_cipher;
        std::unique_ptr<Botan::MessageAuthenticationCode> mac;
    };

    struct RtpFields {
        const uint8_t* ssrc;
        uint16_t sequence;
    };

    SRTP_OBJ() = default;

    static void createSessionKey(Direction& direction, const uint8_t* master_key, const uint8_t* master_salt);
    static bool parseRtpPacket(const uint8_t* packet, uint32_t length, RtpFields& fields);
    static bool parseRtcpPacket(const uint8_t* packet, uint32_t length);
    uint64_t checkSendRtp(uint16_t sequence);
    uint64_t checkRecvRtp(uint16_t sequence, uint32_t roc);
    void noteSsrc(int direction, const uint8_t* ssrc, SrtpReplayWindow* window);

    Direction m_send;
    Direction m_recv;

    uint64_t m_send_index = 0;
    uint64_t m_recv_index = 0;
    uint32_t m_send_roc = 0;
    uint32_t m_recv_roc = 0;
    uint32_t m_send_rtcp_index = 0;
    uint32_t m_recv_rtcp_index = 0;
    uint8_t m_last_ssrc[4][4] = {};  // send RTP, receive RTP, send RTCP, receive RTCP
    bool m_has_ssrc[4] = {};

    bool m_send_has_previous = false;
    uint16_t m_send_previous_sequence = 0;
    SrtpReplayWindow m_recv_rtp_window;
    SrtpReplayWindow m_recv_rtcp_window;
};

}  // namespace rtp_srtp
