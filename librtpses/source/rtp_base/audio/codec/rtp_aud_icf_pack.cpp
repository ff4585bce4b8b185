#include "rtp_aud_icf_internal.h"

#include <algorithm>

namespace {

uint8_t low_byte(int32_t value) {
    return static_cast<uint8_t>(value & 0xFF);
}

/** Sign-extends the low `bits` bits of `raw`. */
int16_t sign_extend(uint32_t raw, uint32_t bits) {
    const uint32_t sign = 1u << (bits - 1u);
    const uint32_t masked = raw & ((1u << bits) - 1u);
    return static_cast<int16_t>(static_cast<int32_t>(masked ^ sign) - static_cast<int32_t>(sign));
}

}  // namespace

// The packers write whole pairs (4 and 12 bits) or whole values (8 and 16 bits) while they fit.

uint32_t wx_4bit(uint8_t* out, uint32_t capacity, const int16_t* values, uint32_t count) {
    const uint32_t pairs = std::min(count / 2u, capacity);
    for (uint32_t i = 0; i < pairs; ++i) {
        out[i] = static_cast<uint8_t>(((values[2 * i] & 0x0F) << 4) | (values[2 * i + 1] & 0x0F));
    }
    return pairs;
}

uint32_t wx_8bit(uint8_t* out, uint32_t capacity, const int16_t* values, uint32_t count) {
    const uint32_t n = std::min(count, capacity);
    for (uint32_t i = 0; i < n; ++i) {
        out[i] = low_byte(values[i]);
    }
    return n;
}

uint32_t wx_12bit(uint8_t* out, uint32_t capacity, const int16_t* values, uint32_t count) {
    const uint32_t pairs = std::min(count / 2u, capacity / 3u);
    for (uint32_t i = 0; i < pairs; ++i) {
        const int32_t first = values[2 * i];
        const int32_t second = values[2 * i + 1];
        out[3 * i] = low_byte(first >> 4);
        out[3 * i + 1] = static_cast<uint8_t>(((first & 0x0F) << 4) | ((second >> 8) & 0x0F));
        out[3 * i + 2] = low_byte(second);
    }
    return 3u * pairs;
}

uint32_t wx_16bit(uint8_t* out, uint32_t capacity, const int16_t* values, uint32_t count) {
    const uint32_t n = std::min(count, capacity / 2u);
    for (uint32_t i = 0; i < n; ++i) {
        out[2 * i] = low_byte(values[i] >> 8);
        out[2 * i + 1] = low_byte(values[i]);
    }
    return 2u * n;
}

uint32_t rd_4bit(int16_t* out, uint32_t capacity, const uint8_t* in, uint32_t count) {
    const uint32_t n = std::min(count, capacity);
    for (uint32_t i = 0; i < n; ++i) {
        const uint32_t byte = in[i / 2];
        out[i] = sign_extend((i % 2 == 0) ? (byte >> 4) : byte, 4);
    }
    return n;
}

uint32_t rd_8bit(int16_t* out, uint32_t capacity, const uint8_t* in, uint32_t count) {
    const uint32_t n = std::min(count, capacity);
    for (uint32_t i = 0; i < n; ++i) {
        out[i] = sign_extend(in[i], 8);
    }
    return n;
}

uint32_t rd_12bit(int16_t* out, uint32_t capacity, const uint8_t* in, uint32_t count) {
    const uint32_t n = std::min(count, capacity);
    for (uint32_t i = 0; i < n; ++i) {
        const uint8_t* pair = in + 3 * (i / 2);
        const uint32_t raw = (i % 2 == 0) ? ((static_cast<uint32_t>(pair[0]) << 4) | (pair[1] >> 4))
                                          : ((static_cast<uint32_t>(pair[1] & 0x0F) << 8) | pair[2]);
        out[i] = sign_extend(raw, 12);
    }
    return n;
}

uint32_t rd_16bit(int16_t* out, uint32_t capacity, const uint8_t* in, uint32_t count) {
    const uint32_t n = std::min(count, capacity);
    for (uint32_t i = 0; i < n; ++i) {
        out[i] = sign_extend((static_cast<uint32_t>(in[2 * i]) << 8) | in[2 * i + 1], 16);
    }
    return n;
}

const RTP_AUD_ICF_WX_FUNC wx_funcs[4] = {wx_4bit, wx_8bit, wx_12bit, wx_16bit};
const RTP_AUD_ICF_RD_FUNC rd_funcs[4] = {rd_4bit, rd_8bit, rd_12bit, rd_16bit};
