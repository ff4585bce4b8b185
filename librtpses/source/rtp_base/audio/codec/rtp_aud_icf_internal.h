#pragma once

#include <cstdint>

/*
 * ICF packers and unpackers, one per width, indexed by the run header's width code
 * (0: 4 bits, 1: 8 bits, 2: 12 bits, 3: 16 bits). All values are two's complement, most significant
 * bits first; counts are multiples of four.
 */

/** Writes `count` values at the width; returns the bytes written, never more than `capacity`. */
typedef uint32_t (*RTP_AUD_ICF_WX_FUNC)(uint8_t* out, uint32_t capacity, const int16_t* values,
                                        uint32_t count);
/** Reads `count` values of the width, keeps at most `capacity` of them sign-extended to 16 bits and
 *  returns how many it kept. */
typedef uint32_t (*RTP_AUD_ICF_RD_FUNC)(int16_t* out, uint32_t capacity, const uint8_t* in, uint32_t count);

uint32_t wx_4bit(uint8_t* out, uint32_t capacity, const int16_t* values, uint32_t count);
uint32_t wx_8bit(uint8_t* out, uint32_t capacity, const int16_t* values, uint32_t count);
uint32_t wx_12bit(uint8_t* out, uint32_t capacity, const int16_t* values, uint32_t count);
uint32_t wx_16bit(uint8_t* out, uint32_t capacity, const int16_t* values, uint32_t count);
uint32_t rd_4bit(int16_t* out, uint32_t capacity, const uint8_t* in, uint32_t count);
uint32_t rd_8bit(int16_t* out, uint32_t capacity, const uint8_t* in, uint32_t count);
uint32_t rd_12bit(int16_t* out, uint32_t capacity, const uint8_t* in, uint32_t count);
uint32_t rd_16bit(int16_t* out, uint32_t capacity, const uint8_t* in, uint32_t count);

extern const RTP_AUD_ICF_WX_FUNC wx_funcs[4];
extern const RTP_AUD_ICF_RD_FUNC rd_funcs[4];

/** Bytes that one group of four values takes at a width code. */
inline constexpr uint32_t rtp_aud_icf_group_bytes(uint32_t width_code) {
    return 2u * (width_code + 1u);
}

/** The smallest width code whose range holds `value` (-8..7, -128..127, -2048..2047, else 16 bits). */
inline constexpr uint32_t rtp_aud_icf_width_code(int32_t value) {
    if (value >= -8 && value <= 7) {
        return 0;
    }
    if (value >= -128 && value <= 127) {
        return 1;
    }
    if (value >= -2048 && value <= 2047) {
        return 2;
    }
    return 3;
}

/** The run header byte: width code in bits 7-6, groups in bits 5-0 (header 0 is the channel separator). */
inline constexpr uint32_t RTP_AUD_ICF_MAX_RUN_GROUPS = 63;
