/*
 * Moves bytes through a ring in caller-owned storage and converts packed little-endian samples to
 * and from 32-bit integers. Stores advance wr and reads advance rd, each splitting its copy where
 * the storage ends. Equal positions are ambiguous, so a store clears the empty flag and a read
 * that catches up with wr sets it. InitDSPBuf must come before SetBufConfig, because it zeroes the
 * whole record.
 */
#include "aud_dsp.h"

#include <algorithm>
#include <cstring>

namespace {

// The first part runs from `pos` to the end of the storage, the rest continues at position 0.
uint32_t first_part(const AUD_DSP_BUF* r, uint32_t pos, uint32_t n) {
    return std::min(n, r->size - pos);
}

// Needs n no larger than the ring; callers limit it to the free space first. Without a wrap the
// second copy has length 0.
void copy_into_ring(AUD_DSP_BUF* r, uint32_t pos, const unsigned char* src, uint32_t n) {
    const uint32_t first = first_part(r, pos, n);
    std::memcpy(r->buf + pos, src, first);
    std::memcpy(r->buf, src + first, n - first);
}

void copy_from_ring(const AUD_DSP_BUF* r, uint32_t pos, unsigned char* dst, uint32_t n) {
    const uint32_t first = first_part(r, pos, n);
    std::memcpy(dst, r->buf + pos, first);
    std::memcpy(dst + first, r->buf, n - first);
}

uint32_t advance(const AUD_DSP_BUF* r, uint32_t pos, uint32_t n) {
    // The sum is 64-bit so that it cannot wrap before the modulo: size 10, position 8 and 5 bytes
    // give 3.
    const uint64_t next = static_cast<uint64_t>(pos) + n;
    return static_cast<uint32_t>(next % r->size);
}

}  // namespace

void aud_dsp_InitDSPBuf(AUD_DSP_BUF* r, unsigned char* storage, unsigned int size) {
    std::memset(r, 0, sizeof(*r));
    r->buf = storage;
    r->size = size;
    r->empty = 1;
}

int aud_dsp_SetBufConfig(AUD_DSP_BUF* r, unsigned int rate, unsigned int bits, unsigned int channels) {
    if (bits % 8u != 0u || bits > 32u) {
        return -1;
    }
    r->rate = rate;
    r->sample_bytes = bits / 8u;
    r->channels = channels;
    return 0;
}

unsigned int aud_dsp_GetDataSize(const AUD_DSP_BUF* r) {
    if (r->wr == r->rd) {
        return r->empty != 0u ? 0u : r->size;
    }
    // Once wr has wrapped, the gap is subtracted: size 10, rd 7 and wr 2 hold 5 bytes.
    return r->wr > r->rd ? r->wr - r->rd : r->size - (r->rd - r->wr);
}

unsigned int aud_dsp_GetFreeSize(const AUD_DSP_BUF* r) {
    return r->size - aud_dsp_GetDataSize(r);
}

unsigned int aud_dsp_StoreDSPBuf(AUD_DSP_BUF* r, const unsigned char* src, unsigned int n) {
    const uint32_t stored = std::min(n, aud_dsp_GetFreeSize(r));
    r->overflow_bytes += n - stored;
    // Going on with 0 bytes would clear the empty flag and make an empty ring look full; with size
    // 0 it would also divide by zero in advance.
    if (stored == 0u) {
        return 0u;
    }
    copy_into_ring(r, r->wr, src, stored);
    r->wr = advance(r, r->wr, stored);
    r->empty = 0;
    return stored;
}

unsigned int aud_dsp_ReadDSPBuf(unsigned char* dst, AUD_DSP_BUF* r, unsigned int n) {
    const uint32_t taken = std::min(n, aud_dsp_GetDataSize(r));
    if (taken == 0u) {
        return 0u;
    }
    copy_from_ring(r, r->rd, dst, taken);
    r->rd = advance(r, r->rd, taken);
    if (r->rd == r->wr) {
        r->empty = 1;
    }
    return taken;
}

void aud_dsp_StoreDSPBuf_16(AUD_DSP_BUF* r, const unsigned char* sample) {
    // Unlike StoreDSPBuf, this takes the whole sample or nothing, so one free byte never receives
    // half a sample.
    if (aud_dsp_GetFreeSize(r) < 2u) {
        r->overflow_bytes += 2u;
        return;
    }
    r->buf[r->wr] = sample[0];
    r->buf[r->wr + 1u == r->size ? 0u : r->wr + 1u] = sample[1];
    r->wr = advance(r, r->wr, 2u);
    r->empty = 0;
}

void aud_dsp_ReadDSPBuf_16(unsigned char* sample, AUD_DSP_BUF* r) {
    if (aud_dsp_GetDataSize(r) < 2u) {
        return;
    }
    sample[0] = r->buf[r->rd];
    sample[1] = r->buf[r->rd + 1u == r->size ? 0u : r->rd + 1u];
    r->rd = advance(r, r->rd, 2u);
    if (r->rd == r->wr) {
        r->empty = 1;
    }
}

int aud_dsp_GetValueTo32(const unsigned char* p, int bytes, int shift) {
    if (bytes <= 0) {
        return 0;
    }
    const int used = std::min(bytes, 4);
    uint32_t raw = 0;
    for (int k = 0; k < used; ++k) {
        // The last byte used lands in bits 24 to 31 and so carries the sign: bytes 34 12 (hex)
        // become 0x12340000, and a shift of 2 then gives 0x048D0000.
        raw |= static_cast<uint32_t>(p[k]) << (8 * (4 - used + k));
    }
    return static_cast<int32_t>(raw) >> shift;
}

void aud_dsp_SetValueFrom32(unsigned char* p, size_t bytes, int value, int shift) {
    if (bytes == 0u) {
        return;
    }
    const size_t used = std::min<size_t>(bytes, 4u);
    // Restore the left-aligned 32-bit value first, then drop the bits the sample cannot hold: the
    // other order would throw away `shift` bits of every narrow sample.
    const int32_t aligned = static_cast<int32_t>(static_cast<uint32_t>(value) << shift);
    // 0x048D0000 with shift 2 returns to 0x12340000, and two bytes keep 0x1234. The early return
    // for 0 bytes avoids a shift by 32 here.
    const int32_t sample = aligned >> (32 - 8 * static_cast<int>(used));
    for (size_t k = 0; k < used; ++k) {
        p[k] = static_cast<unsigned char>(static_cast<uint32_t>(sample) >> (8 * k));
    }
}

int aud_dsp_GetShortValue(const short* p) {
    return *p;
}

// Keeps the low 16 bits without clamping, so 40000 is stored as -25536.
void aud_dsp_SetShortValue(short* p, int v) {
    *p = static_cast<short>(static_cast<uint16_t>(v & 0xFFFF));
}
