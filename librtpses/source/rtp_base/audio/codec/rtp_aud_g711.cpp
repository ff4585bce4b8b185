#include "rtp_aud_codec.h"
#include "rtp_aud_codec_internal.h"
#include "rtp_aud_g711_internal.h"

#include <cstring>

uint8_t encode_table_ulaw[16384];
uint8_t encode_table_alaw[8192];
int16_t decode_table_ulaw[256];
int16_t decode_table_alaw[256];

// The reference routines take the magnitude of a negative sample as its one's complement, so -1 codes
// as a negative zero; expansion gives the mid-point of each step.

uint8_t rtp_aud_g711_ulaw_compress(int16_t sample) {
    const int32_t magnitude = (sample < 0) ? (~static_cast<int32_t>(sample)) >> 2 : sample >> 2;
    int32_t biased = magnitude + 33;  // 33: the offset between the mu-law and A-law thresholds
    if (biased > 0x1FFF) {
        biased = 0x1FFF;
    }
    int32_t segment = 1;
    for (int32_t i = biased >> 6; i != 0; i >>= 1) {
        ++segment;
    }
    const int32_t high_nibble = 8 - segment;
    const int32_t low_nibble = 0x0F - ((biased >> segment) & 0x0F);
    int32_t code = (high_nibble << 4) | low_nibble;
    if (sample >= 0) {
        code |= 0x80;
    }
    return static_cast<uint8_t>(code);
}

int16_t rtp_aud_g711_ulaw_expand(uint8_t code) {
    const int32_t sign = (code < 0x80) ? -1 : 1;
    const int32_t inverted = ~static_cast<int32_t>(code);
    const int32_t exponent = (inverted >> 4) & 0x07;
    const int32_t mantissa = inverted & 0x0F;
    const int32_t step = 4 << (exponent + 1);
    return static_cast<int16_t>(sign * ((0x80 << exponent) + step * mantissa + step / 2 - 4 * 33));
}

uint8_t rtp_aud_g711_alaw_compress(int16_t sample) {
    int32_t value = (sample < 0) ? (~static_cast<int32_t>(sample)) >> 4 : sample >> 4;
    if (value > 15) {
        int32_t exponent = 1;
        while (value > 16 + 15) {
            value >>= 1;
            ++exponent;
        }
        value -= 16;
        value += exponent << 4;
    }
    if (sample >= 0) {
        value |= 0x80;
    }
    return static_cast<uint8_t>(value ^ 0x55);
}

int16_t rtp_aud_g711_alaw_expand(uint8_t code) {
    const int32_t toggled = (code ^ 0x55) & 0x7F;
    const int32_t exponent = toggled >> 4;
    int32_t mantissa = toggled & 0x0F;
    if (exponent > 0) {
        mantissa += 16;
    }
    mantissa = (mantissa << 4) + 0x08;
    if (exponent > 1) {
        mantissa <<= exponent - 1;
    }
    return static_cast<int16_t>(code > 127 ? mantissa : -mantissa);
}

uint32_t rtp_aud_g711_init() {
    for (uint32_t i = 0; i < 16384; ++i) {
        encode_table_ulaw[i] =
            rtp_aud_g711_ulaw_compress(static_cast<int16_t>(static_cast<uint16_t>(i << 2)));
    }
    for (uint32_t i = 0; i < 8192; ++i) {
        encode_table_alaw[i] =
            rtp_aud_g711_alaw_compress(static_cast<int16_t>(static_cast<uint16_t>(i << 3)));
    }
    for (uint32_t code = 0; code < 256; ++code) {
        decode_table_ulaw[code] = rtp_aud_g711_ulaw_expand(static_cast<uint8_t>(code));
        decode_table_alaw[code] = rtp_aud_g711_alaw_expand(static_cast<uint8_t>(code));
    }
    return RTP_AUD_CODEC_OK;
}

namespace {

uint32_t encode_with(RTP_AUD_CODEC_IO* io, const uint8_t* table, uint32_t index_shift) {
    if (!rtp_aud_codec_io_usable(io)) {
        return RTP_AUD_CODEC_ERR_CONTEXT;
    }
    uint32_t codes = 0;
    while (io->in_len - 2 * codes >= 2 && codes < io->out_cap) {
        uint16_t sample = 0;
        std::memcpy(&sample, io->in + 2 * codes, sizeof sample);
        io->out[codes] = table[sample >> index_shift];
        ++codes;
    }
    io->consumed = 2 * codes;
    io->produced = codes;
    return RTP_AUD_CODEC_OK;
}

uint32_t decode_with(RTP_AUD_CODEC_IO* io, const int16_t* table) {
    if (!rtp_aud_codec_io_usable(io)) {
        return RTP_AUD_CODEC_ERR_CONTEXT;
    }
    uint32_t codes = 0;
    while (codes < io->in_len && io->out_cap - 2 * codes >= 2) {
        const int16_t sample = table[io->in[codes]];
        std::memcpy(io->out + 2 * codes, &sample, sizeof sample);
        ++codes;
    }
    io->consumed = codes;
    io->produced = 2 * codes;
    return RTP_AUD_CODEC_OK;
}

}  // namespace

uint32_t rtp_aud_g711_ulaw_encode(RTP_AUD_CODEC_IO* io) {
    return encode_with(io, encode_table_ulaw, 2);
}

uint32_t rtp_aud_g711_ulaw_decode(RTP_AUD_CODEC_IO* io) {
    return decode_with(io, decode_table_ulaw);
}

uint32_t rtp_aud_g711_alaw_encode(RTP_AUD_CODEC_IO* io) {
    return encode_with(io, encode_table_alaw, 3);
}

uint32_t rtp_aud_g711_alaw_decode(RTP_AUD_CODEC_IO* io) {
    return decode_with(io, decode_table_alaw);
}

const RTP_AUD_CODEC_FUNCS rtp_aud_g711_ulaw_funcs = {rtp_aud_g711_ulaw_decode, rtp_aud_g711_ulaw_encode};
const RTP_AUD_CODEC_FUNCS rtp_aud_g711_alaw_funcs = {rtp_aud_g711_alaw_decode, rtp_aud_g711_alaw_encode};
