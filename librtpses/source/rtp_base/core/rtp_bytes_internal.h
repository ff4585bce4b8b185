/*
 * Assembles and splits integers one byte at a time, so neither host byte order nor pointer
 * alignment matters; the caller guarantees two or four accessible bytes.
 */
#pragma once

#include <cstdint>

// Big-endian field access for RTP, RTCP and SRTP headers.
namespace rtp_bytes {

inline uint16_t load16(const uint8_t* p) {
    return static_cast<uint16_t>((p[0] << 8) | p[1]);
}

inline uint32_t load32(const uint8_t* p) {
    return (static_cast<uint32_t>(p[0]) << 24) | (static_cast<uint32_t>(p[1]) << 16) |
           (static_cast<uint32_t>(p[2]) << 8) | static_cast<uint32_t>(p[3]);
}

// Only the low 16 bits survive: 0x12345 is written as 0x23 0x45.
inline void store16(uint8_t* p, uint32_t v) {
    p[0] = static_cast<uint8_t>(v >> 8);
    p[1] = static_cast<uint8_t>(v);
}

inline void store32(uint8_t* p, uint32_t v) {
    p[0] = static_cast<uint8_t>(v >> 24);
    p[1] = static_cast<uint8_t>(v >> 16);
    p[2] = static_cast<uint8_t>(v >> 8);
    p[3] = static_cast<uint8_t>(v);
}

}  // namespace rtp_bytes
