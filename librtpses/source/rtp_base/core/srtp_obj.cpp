/*
 * Derives the session keys of both directions from the master keys and uses them to protect and
 * unprotect RTP and RTCP packets in place. The four packet methods follow one pattern: check sizes
 * and header, work out the packet index, note the SSRC, then run AES counter mode over everything
 * behind the clear header. Receiving also asks a replay window before decrypting, and SRTCP checks
 * its tag before that. Indexes, rollover counter, windows and MAC objects change from packet to
 * packet, so calls that share them must not overlap.
 */
#include "srtp_obj_internal.h"

#include "rtp_bytes_internal.h"
#include "vt_audio_simd.h"

#include <botan/mem_ops.h>

#include <algorithm>
#include <array>
#include <cstring>

#include <string.h>  // explicit_bzero

namespace rtp_srtp {

namespace {

// Each label is mixed into the master salt and so yields a different key from the same master key.
// Label 1, the RTP authentication key in RFC 3711, is absent because RTP carries no tag here.
constexpr uint8_t kLabelSrtpKey = 0;
constexpr uint8_t kLabelSrtpSalt = 2;
constexpr uint8_t kLabelSrtcpKey = 3;
constexpr uint8_t kLabelSrtcpAuthKey = 4;
constexpr uint8_t kLabelSrtcpSalt = 5;

// Encryption starts behind these header bytes. They stay in clear, so a receiver can read the
// sequence number and SSRC it needs to build the IV.
constexpr uint32_t kRtpHeaderBytes = 12;
constexpr uint32_t kRtcpHeaderBytes = 8;
constexpr uint32_t kRtcpEncryptedFlag = 0x80000000U;
constexpr uint32_t kRtcpIndexMask = 0x7FFFFFFFU;
// 48 bits: a 32-bit rollover counter above a 16-bit sequence number.
constexpr uint64_t kIndexMask = 0xFFFFFFFFFFFFULL;

// Row numbers into m_last_ssrc and m_has_ssrc, which have four entries each.
constexpr int kSendRtp = 0;
constexpr int kRecvRtp = 1;
constexpr int kSendRtcp = 2;
constexpr int kRecvRtcp = 3;

/** Counter blocks encrypted per call into the block cipher: enough for its parallel lanes. */
constexpr size_t kKeystreamBlocks = 16;
constexpr size_t kBlockBytes = 16;

// Throws if AES-128 is not available; srtp_create turns that into its failure code.
std::unique_ptr<Botan::BlockCipher> makeCipher(const Botan::secure_vector<uint8_t>& key) {
    auto cipher = Botan::BlockCipher::create_or_throw("AES-128");
    cipher->set_key(key);
    return cipher;
}

// memcpy allows an unaligned source. The swap is unconditional, so it gives the right value only
// on a little-endian host.
uint64_t loadBigEndian64(const uint8_t* bytes) {
    uint64_t value = 0;
    std::memcpy(&value, bytes, sizeof value);
    return __builtin_bswap64(value);
}

void storeBigEndian64(uint64_t value, uint8_t* bytes) {
    value = __builtin_bswap64(value);
    std::memcpy(bytes, &value, sizeof value);
}

// Writes `blocks` consecutive counter blocks from the 128-bit count (high, low) and advances it.
void writeCounterBlocks(uint64_t& high, uint64_t& low, uint8_t* out, size_t blocks) {
    const auto low32 = static_cast<uint32_t>(low);
    // The last start value for 16 blocks on this path is 0xFFFFFFEF. From 0xFFFFFFF0 on, advancing
    // the count by 16 would carry out of the low 32 bits, and the loop below handles that.
    if (low32 <= UINT32_MAX - blocks) {
        // The usual case (an SRTP packet counts up from a zero low half-word): no carry leaves the low
        // 32 bits, so each block is the first one (one 16-byte store) with its count over the last four
        // bytes.
        uint8_t first[kBlockBytes];
        storeBigEndian64(high, first);
        storeBigEndian64(low, first + 8);
        for (size_t b = 0; b < blocks; ++b) {
            std::memcpy(out + b * kBlockBytes, first, kBlockBytes);
            const uint32_t count = __builtin_bswap32(low32 + static_cast<uint32_t>(b));
            std::memcpy(out + b * kBlockBytes + 12, &count, sizeof count);
        }
        low += blocks;
        return;
    }
    for (size_t b = 0; b < blocks; ++b) {
        storeBigEndian64(high, out + b * kBlockBytes);
        storeBigEndian64(low, out + b * kBlockBytes + 8);
        // When low wraps to 0 the carry goes into high, which keeps the two halves one 128-bit
        // count.
        high += (++low == 0) ? 1 : 0;
    }
}

// The keystream straight from the block cipher, counter blocks of one 128-bit big-endian count from
// `iv`. A stream cipher object would refill its whole look-ahead buffer on every new IV, and SRTP sets a
// new IV for every packet.
void counterModeXor(const Botan::BlockCipher& cipher, const std::array<uint8_t, kBlockBytes>& iv,
                    uint8_t* data, size_t length) {
    uint64_t high = loadBigEndian64(iv.data());
    uint64_t low = loadBigEndian64(iv.data() + 8);
    alignas(16) uint8_t keystream[kKeystreamBlocks * kBlockBytes];
    size_t used = 0;
    while (length > 0) {
        // Rounds up to whole blocks, at most 16 per pass. For 300 bytes the first pass makes 16
        // blocks and uses 256 bytes; the second makes 3 blocks and uses 44 of their 48 bytes. A
        // length of 0 skips the loop.
        const size_t blocks = std::min(kKeystreamBlocks, (length + kBlockBytes - 1) / kBlockBytes);
        writeCounterBlocks(high, low, keystream, blocks);
        // The counter blocks are encrypted over themselves, which turns the buffer into keystream
        // without a second one.
        cipher.encrypt_n(keystream, keystream, blocks);
        const size_t bytes = std::min(length, blocks * kBlockBytes);
        VTAudio::Simd::xor_bytes(data, keystream, bytes);
        data += bytes;
        length -= bytes;
        // Keeps the largest extent written, so the wipe covers all keystream even when the last
        // pass was shorter: 256 bytes in the example of 300, not 48.
        used = std::max(used, blocks * kBlockBytes);
    }
    // What is left of the keystream would decrypt this packet: it does not stay on the stack.
    explicit_bzero(keystream, used);
}

}  // namespace

void SRTP_OBJ::applyCounterMode(const Botan::BlockCipher& cipher, const uint8_t* salt, const uint8_t* ssrc,
                                uint64_t index, uint8_t* data, size_t length) {
    // The salt fills bytes 0 to 13, the SSRC is XORed into bytes 4 to 7 and the 48-bit index into
    // bytes 8 to 13, high byte first. With rollover counter 1 and sequence 5 the index is 0x10005,
    // so byte 11 is XORed with 1 and byte 13 with 5. The last two bytes count blocks, which gives
    // 65536 blocks, or 1 MiB, before the count would run into the index.
    std::array<uint8_t, 16> iv{};
    std::memcpy(iv.data(), salt, kSaltBytes);
    for (size_t i = 0; i < 4; ++i) {
        iv[4 + i] ^= ssrc[i];
    }
    for (size_t i = 0; i < 6; ++i) {
        iv[8 + i] ^= static_cast<uint8_t>(index >> (8 * (5 - i)));
    }
    iv[14] = 0;
    iv[15] = 0;
    counterModeXor(cipher, iv, data, length);
}

void SRTP_OBJ::key_derivation(const Botan::BlockCipher& master, const uint8_t* master_salt, uint8_t label,
                              uint8_t* out, size_t out_bytes) {
    std::array<uint8_t, 16> iv{};
    std::memcpy(iv.data(), master_salt, kSaltBytes);
    // At derivation rate 0 the label is followed by six zero bytes, so within the 14-byte salt it
    // lands on byte 7 and the rest stays as it is.
    iv[7] ^= label;
    std::array<uint8_t, 16> block{};
    // XORing the keystream into a zeroed block leaves the keystream itself, which is the derived
    // key. Only one block is made, hence the limit of 16 for out_bytes.
    counterModeXor(master, iv, block.data(), block.size());
    std::memcpy(out, block.data(), out_bytes);
    Botan::secure_scrub_memory(block.data(), block.size());
}

void SRTP_OBJ::createSessionKey(Direction& direction, const uint8_t* master_key, const uint8_t* master_salt) {
    direction.master_key.assign(master_key, master_key + kKeyBytes);
    direction.master_salt.assign(master_salt, master_salt + kSaltBytes);
    // The vectors must have their final size before the derivations below, which write through raw
    // pointers.
    direction.srtp_key.resize(kKeyBytes);
    direction.srtp_salt.resize(kSaltBytes);
    direction.srtcp_key.resize(kKeyBytes);
    direction.srtcp_auth_key.resize(kKeyBytes);
    direction.srtcp_salt.resize(kSaltBytes);

    // The cipher keyed with the master key is needed only for the derivations and is gone on
    // return; packets use the session ciphers set up at the end.
    auto master = makeCipher(direction.master_key);
    const uint8_t* salt = direction.master_salt.data();
    key_derivation(*master, salt, kLabelSrtpKey, direction.srtp_key.data(), kKeyBytes);
    key_derivation(*master, salt, kLabelSrtpSalt, direction.srtp_salt.data(), kSaltBytes);
    key_derivation(*master, salt, kLabelSrtcpKey, direction.srtcp_key.data(), kKeyBytes);
    key_derivation(*master, salt, kLabelSrtcpAuthKey, direction.srtcp_auth_key.data(), kKeyBytes);
    key_derivation(*master, salt, kLabelSrtcpSalt, direction.srtcp_salt.data(), kSaltBytes);

    direction.rtp_cipher = makeCipher(direction.srtp_key);
    direction.rtcp_cipher = makeCipher(direction.srtcp_key);
    direction.mac = Botan::MessageAuthenticationCode::create_or_throw("HMAC(SHA-1)");
    direction.mac->set_key(direction.srtcp_auth_key);
}

std::unique_ptr<SRTP_OBJ> SRTP_OBJ::create(const RTP_SRTP_INFO& info) {
    if (info.cipher != RTP_SRTP_CIPHER_AES_CM_128 || info.auth != RTP_SRTP_AUTH_NONE ||
        info.rccm != RTP_SRTP_RCCM) {
        return nullptr;
    }
    std::unique_ptr<SRTP_OBJ> context(new SRTP_OBJ());
    // The two directions have separate keys, so the peer's receive key and salt must equal our
    // send key and salt, and the other way round.
    createSessionKey(context->m_send, info.send_master_key, info.send_master_salt);
    createSessionKey(context->m_recv, info.recv_master_key, info.recv_master_salt);
    return context;
}

bool SRTP_OBJ::parseRtpPacket(const uint8_t* packet, uint32_t length, RtpFields& fields) {
    // The mask 0xD0 covers the version and the extension bit: version 2 passes, a packet with a
    // header extension is refused, and the padding bit is left for the next test.
    if (length < kRtpHeaderBytes || (packet[0] & 0xD0) != 0x80) {
        return false;
    }
    if ((packet[0] & 0x20) != 0 && length % 4 != 0) {
        return false;
    }
    fields.sequence = rtp_bytes::load16(packet + 2);
    // Points into the packet instead of copying. That holds during encryption because the header
    // is not changed.
    fields.ssrc = packet + 8;
    return true;
}

bool SRTP_OBJ::parseRtcpPacket(const uint8_t* packet, uint32_t length) {
    return length >= kRtcpHeaderBytes && (packet[0] & 0xC0) == 0x80 && (packet[1] == 200 || packet[1] == 201);
}

// The rollover counter steps on every wrap of the sequence number, so no index is ever used twice
// under one key; the receiver reads the counter from the trailer and needs no estimate.
uint64_t SRTP_OBJ::checkSendRtp(uint16_t sequence) {
    // The first packet leaves the counter at 0. After 65535, sequence 0 steps it to 1 and gives
    // index 65536. An equal sequence number steps it too, so sending 5 twice gives indexes 5 and
    // 65541.
    if (m_send_has_previous && sequence <= m_send_previous_sequence) {
        ++m_send_roc;
    }
    m_send_has_previous = true;
    m_send_previous_sequence = sequence;
    m_send_index = ((static_cast<uint64_t>(m_send_roc) << 16) | sequence) & kIndexMask;
    return m_send_index;
}

uint64_t SRTP_OBJ::checkRecvRtp(uint16_t sequence, uint32_t roc) {
    return ((static_cast<uint64_t>(roc) << 16) | sequence) & kIndexMask;
}

// A new SSRC is a new source with its own index space: its replay history starts afresh.
void SRTP_OBJ::noteSsrc(int direction, const uint8_t* ssrc, SrtpReplayWindow* window) {
    // The flag tells an SSRC of 0 from none noted yet. Send directions pass no window, so for them
    // the SSRC is only recorded, and their counters run on across a change.
    if (m_has_ssrc[direction] && std::memcmp(m_last_ssrc[direction], ssrc, 4) == 0) {
        return;
    }
    std::memcpy(m_last_ssrc[direction], ssrc, 4);
    m_has_ssrc[direction] = true;
    if (window != nullptr) {
        window->reset();
    }
}

uint32_t SRTP_OBJ::encryptSendRtp(uint8_t* packet, uint32_t length, uint32_t capacity) {
    // Comparing first keeps the unsigned subtraction from wrapping; length + 4 could overflow for
    // a huge length.
    if (capacity < length || capacity - length < RTP_SRTP_RTP_OVERHEAD) {
        return 0;
    }
    RtpFields fields{};
    if (!parseRtpPacket(packet, length, fields)) {
        return 0;
    }
    // Runs only after the header has passed, so a refused packet does not move the counter, and
    // before the trailer is written, which must carry the counter used in this index.
    const uint64_t index = checkSendRtp(fields.sequence);
    noteSsrc(kSendRtp, fields.ssrc, nullptr);
    applyCounterMode(*m_send.rtp_cipher, m_send.srtp_salt.data(), fields.ssrc, index,
                     packet + kRtpHeaderBytes, length - kRtpHeaderBytes);
    rtp_bytes::store32(packet + length, m_send_roc);
    return length + RTP_SRTP_RTP_OVERHEAD;
}

uint32_t SRTP_OBJ::decryptRecvRtp(uint8_t* packet, uint32_t length) {
    if (length < kRtpHeaderBytes + RTP_SRTP_RTP_OVERHEAD) {
        return 0;
    }
    // The trailer is taken off before parsing, as the padding test needs the original length. A
    // packet of 176 bytes has a plain length of 172, of which 160 are payload.
    const uint32_t plain_length = length - RTP_SRTP_RTP_OVERHEAD;
    RtpFields fields{};
    if (!parseRtpPacket(packet, plain_length, fields)) {
        return 0;
    }
    const uint32_t roc = rtp_bytes::load32(packet + plain_length);
    const uint64_t index = checkRecvRtp(fields.sequence, roc);
    // Must precede admit, or a new source would be judged by the indexes of the old one.
    noteSsrc(kRecvRtp, fields.ssrc, &m_recv_rtp_window);
    if (!m_recv_rtp_window.admit(index)) {
        return 0;
    }
    applyCounterMode(*m_recv.rtp_cipher, m_recv.srtp_salt.data(), fields.ssrc, index,
                     packet + kRtpHeaderBytes, plain_length - kRtpHeaderBytes);
    m_recv_roc = roc;
    m_recv_index = index;
    return plain_length;
}

uint32_t SRTP_OBJ::encryptSendRtcp(uint8_t* packet, uint32_t length, uint32_t capacity) {
    if (capacity < length || capacity - length < RTP_SRTP_RTCP_OVERHEAD) {
        return 0;
    }
    if (!parseRtcpPacket(packet, length)) {
        return 0;
    }
    const uint8_t* ssrc = packet + 4;
    noteSsrc(kSendRtcp, ssrc, nullptr);
    applyCounterMode(*m_send.rtcp_cipher, m_send.srtcp_salt.data(), ssrc, m_send_rtcp_index,
                     packet + kRtcpHeaderBytes, length - kRtcpHeaderBytes);
    rtp_bytes::store32(packet + length, m_send_rtcp_index | kRtcpEncryptedFlag);
    std::array<uint8_t, 20> mac{};
    // The tag covers header, ciphertext and the index word, so it is computed after both are in
    // place. Only the first 10 of the 20 bytes are sent.
    m_send.mac->update(packet, length + 4);
    m_send.mac->final(mac.data());
    std::memcpy(packet + length + 4, mac.data(), kRtcpTagBytes);
    // Advances after use, so the first packet has index 0, and wraps within 31 bits because the
    // top bit of the word is the encryption flag.
    m_send_rtcp_index = (m_send_rtcp_index + 1) & kRtcpIndexMask;
    return length + RTP_SRTP_RTCP_OVERHEAD;
}

uint32_t SRTP_OBJ::decryptRecvRtcp(uint8_t* packet, uint32_t length) {
    if (length < kRtcpHeaderBytes + RTP_SRTP_RTCP_OVERHEAD) {
        return 0;
    }
    const uint32_t plain_length = length - RTP_SRTP_RTCP_OVERHEAD;
    if (!parseRtcpPacket(packet, plain_length)) {
        return 0;
    }
    const uint32_t word = rtp_bytes::load32(packet + plain_length);
    if ((word & kRtcpEncryptedFlag) == 0) {
        return 0;
    }
    const uint32_t index = word & kRtcpIndexMask;
    std::array<uint8_t, 20> mac{};
    m_recv.mac->update(packet, length - kRtcpTagBytes);
    m_recv.mac->final(mac.data());
    // The tag is checked before the SSRC, the replay window or the payload is touched, so a packet
    // that fails here leaves all three unchanged.
    if (!Botan::constant_time_compare(mac.data(), packet + length - kRtcpTagBytes, kRtcpTagBytes)) {
        return 0;
    }
    const uint8_t* ssrc = packet + 4;
    noteSsrc(kRecvRtcp, ssrc, &m_recv_rtcp_window);
    if (!m_recv_rtcp_window.admit(index)) {
        return 0;
    }
    applyCounterMode(*m_recv.rtcp_cipher, m_recv.srtcp_salt.data(), ssrc, index, packet + kRtcpHeaderBytes,
                     plain_length - kRtcpHeaderBytes);
    m_recv_rtcp_index = index;
    return plain_length;
}

}  // namespace rtp_srtp
