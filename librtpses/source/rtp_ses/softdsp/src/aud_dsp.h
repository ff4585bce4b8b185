#pragma once

#include <cstddef>
#include <cstdint>

#include "iir.h"

/*
 * Byte ring for interleaved integer PCM, packed-sample accessors and a rational-factor rate
 * converter. Everything lives in the caller's records; nothing allocates or locks, so a converter
 * and its two rings must be used by one thread at a time.
 */

#define AUD_DSP_MAX_BLOCK 5120u
#define AUD_DSP_MAX_CHANNELS 2u
#define AUD_DSP_HISTORY 4u
#define AUD_DSP_WORK_SIZE (AUD_DSP_MAX_BLOCK + AUD_DSP_HISTORY)
#define AUD_DSP_TAPS 4u
#define AUD_DSP_WEIGHT_SHIFT 14
#define AUD_DSP_INTERNAL_SHIFT 2
#define AUD_DSP_INTERNAL_MAX 536870911
#define AUD_DSP_INTERNAL_MIN (-536870912)

struct AUD_DSP_BUF {
    unsigned char* buf;
    uint32_t size;  // capacity in bytes
    uint32_t rd;
    uint32_t wr;
    uint32_t empty;  // 1 while nothing is held: rd == wr means empty or full
    uint32_t rate;
    uint32_t sample_bytes;
    uint32_t channels;
    uint64_t overflow_bytes;  // bytes refused because the ring was full
};

struct AUD_DSP_TAP {
    int32_t index;   // position in a work area
    int32_t weight;  // Q14
};

struct AUD_DSP_PHASE {
    AUD_DSP_TAP tap[AUD_DSP_TAPS];
};

struct AUD_DSP_CONV;
typedef int (*AUD_DSP_PROCESS)(AUD_DSP_CONV* c, AUD_DSP_BUF* in, AUD_DSP_BUF* out);

struct AUD_DSP_CONV {
    IIR_SECTION iir[AUD_DSP_MAX_CHANNELS][2];
    int32_t hist[AUD_DSP_MAX_CHANNELS][AUD_DSP_HISTORY];
    AUD_DSP_PHASE table[AUD_DSP_MAX_BLOCK];
    uint32_t in_block;   // L input frames per block
    uint32_t out_block;  // M output frames per block
    AUD_DSP_PROCESS process;
    int32_t wbuf[2 * AUD_DSP_MAX_CHANNELS][AUD_DSP_WORK_SIZE];
};

/** Makes `r` an empty ring over `storage` of `size` bytes (owned by the caller for the ring's life). */
void aud_dsp_InitDSPBuf(AUD_DSP_BUF* r, unsigned char* storage, unsigned int size);

/** Stores rate, sample width and channel count. 0; -1 (nothing stored) when bits is not 8, 16, 24 or 32. */
int aud_dsp_SetBufConfig(AUD_DSP_BUF* r, unsigned int rate, unsigned int bits, unsigned int channels);

/** Bytes held. */
unsigned int aud_dsp_GetDataSize(const AUD_DSP_BUF* r);

/** Bytes that can still be stored. */
unsigned int aud_dsp_GetFreeSize(const AUD_DSP_BUF* r);

/**
 * Appends up to `n` bytes of `src`. Unread data is never overwritten: only the free space is used and
 * the rest is added to `overflow_bytes`. Returns the bytes stored.
 */
unsigned int aud_dsp_StoreDSPBuf(AUD_DSP_BUF* r, const unsigned char* src, unsigned int n);

/** Removes up to `n` bytes into `dst` (at most what is held). Returns the bytes read. */
unsigned int aud_dsp_ReadDSPBuf(unsigned char* dst, AUD_DSP_BUF* r, unsigned int n);

/** Appends one 2-byte sample; refused (counted as overflow) when fewer than 2 bytes are free. */
void aud_dsp_StoreDSPBuf_16(AUD_DSP_BUF* r, const unsigned char* sample);

/** Removes one 2-byte sample; does nothing when fewer than 2 bytes are held. */
void aud_dsp_ReadDSPBuf_16(unsigned char* sample, AUD_DSP_BUF* r);

/** The little-endian signed sample of `bytes` (1..4) bytes, left-aligned in 32 bits, then >> shift. */
int aud_dsp_GetValueTo32(const unsigned char* p, int bytes, int shift);

/** Inverse of aud_dsp_GetValueTo32: writes `value` as a `bytes`-byte little-endian sample. */
void aud_dsp_SetValueFrom32(unsigned char* p, size_t bytes, int value, int shift);

int aud_dsp_GetShortValue(const short* p);
void aud_dsp_SetShortValue(short* p, int v);

/**
 * Prepares `c` for the rates and channel count of the configured rings.
 * Returns 0; -1 (converter unusable) when the reduced block sizes fall outside 1..5120, the channel
 * count is not 1 or 2, or the two rings differ in channel count or sample width.
 */
int aud_dsp_src_Init(AUD_DSP_CONV* c, AUD_DSP_BUF* in, AUD_DSP_BUF* out);

/** Converts every whole block waiting in `in` while `out` has room. Always 0. */
int aud_dsp_src_DownSampling(AUD_DSP_CONV* c, AUD_DSP_BUF* in, AUD_DSP_BUF* out);

/** As aud_dsp_src_DownSampling, for a rising or equal rate. Always 0. */
int aud_dsp_src_OverSampling(AUD_DSP_CONV* c, AUD_DSP_BUF* in, AUD_DSP_BUF* out);
