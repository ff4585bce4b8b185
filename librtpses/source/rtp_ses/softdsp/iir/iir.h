#pragma once

#include <cstdint>

/*
 * First- and second-order filter sections designed by the bilinear transform.
 *
 * A section computes H(z) = (b0 + b1 z^-1 + b2 z^-2) / (1 + a1 z^-1 + a2 z^-2); the record keeps
 * c1 = -a1 and c2 = -a2 so the runner only adds. All records belong to the caller; nothing here
 * allocates, locks or keeps global state, so any thread may call any function on its own records.
 */

enum : unsigned int {
    IIR_TYPE_PEAKING = 1,
    IIR_TYPE_BANDPASS_NOTCH = 2,
    IIR_TYPE_LOW_SHELF2 = 3,
    IIR_TYPE_HIGH_SHELF2 = 4,
    IIR_TYPE_LOWPASS2 = 5,
    IIR_TYPE_HIGHPASS2 = 6,
    IIR_TYPE_LOWPASS1 = 7,
    IIR_TYPE_HIGHPASS1 = 8,
    IIR_TYPE_LOW_SHELF1 = 9,
    IIR_TYPE_HIGH_SHELF1 = 10,
    IIR_TYPE_LOW_SHELF1_UPPER = 11,
    IIR_TYPE_HIGH_SHELF1_MOVED = 12,
};

enum : int { IIR_COEF_B0 = 0, IIR_COEF_B1 = 1, IIR_COEF_B2 = 2, IIR_COEF_C1 = 3, IIR_COEF_C2 = 4 };

struct IIR_SECTION {
    float coef[5];       // b0, b1, b2, c1, c2
    float flt_state[2];  // s1, s2: the section's memory between calls
};

// Fixed-point first-order section: coefficients are fractions of 2^32.
struct IIR1_SECTION {
    int32_t c0;
    int32_t c1;
    int32_t c2;
    int32_t s;
    int32_t shift;
};

struct IIR_PARAM {
    float q;
    float f;     // Hz
    float gain;  // dB
    uint32_t type;
};

/**
 * Designs `s` for filter `type` at frequency `f` (Hz), quality `q` and gain `gain_db` for rate `fs`.
 * An invalid frequency, type or gain yields the identity section (still a success).
 * Returns 0 after writing `s`; 1 with nothing written when `s` is null or `q` <= 0.
 */
int iirCalCoefFS(unsigned int type, IIR_SECTION* s, float q, float f, float gain_db, double fs);

/** iirCalCoefFS at 44100 Hz. Same results. */
int iirCalCoef(unsigned int type, IIR_SECTION* s, float q, float f, float gain_db);

/** iirCalCoefFS(p->type, s, p->q, p->f, p->gain, 44100); 1 also when `p` is null. */
int iirCalCoef2(const IIR_PARAM* p, IIR_SECTION* s);

/** Runs `n` samples through `s`; `in` and `out` may be the same array. n <= 0 does nothing. */
void iir2Apply(const int* in, IIR_SECTION* s, int* out, int n);

/** Runs `n` samples through a fixed-point first-order section (sums wrap modulo 2^32). */
void iir1Apply(const int* in, IIR1_SECTION* s, int* out, int n);
