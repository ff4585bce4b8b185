#pragma once

#include <array>
#include <cstdint>

/*
 * Filter designs for the effect families' parameter paths: a frequency index, a gain index and a
 * quality turned into the signed 16-bit coefficient words that a kernel loads into its filter
 * registers. Pure functions of their arguments and of constant tables; any thread, no blocking, no
 * allocation. Never called per sample.
 *
 * A section computes y = A0·x + A1·x1 + A2·x2 + B1·y1 + B2·y2 (B1, B2 are the negated denominator
 * coefficients). A word holds c / 2^shift in units of 2^-15; shifts 0 to 4 scale by 32768 ... 2048, any
 * other shift gives zero words. A word whose scaled value does not fit 16 bits saturates to -32768 or
 * 32767.
 */

/** tan(π·f_i / fs) for the 61 frequencies of the index table at the table's rate, at most 8.0 (also
 *  wherever f_i reaches fs/2); entries 61 to 63 are 0. Filled once, before main. */
extern const std::array<float, 64> up_tTanFc11025;
extern const std::array<float, 64> up_tTanFc22050;
extern const std::array<float, 64> up_tTanFc25000;
extern const std::array<float, 64> up_tTanFc32000;
extern const std::array<float, 64> up_tTanFc44100;
extern const std::array<float, 64> up_tTanFc48000;
extern const std::array<float, 64> up_tTanFc50000;
/** 10^((i - 24)/20) for i = 0 to 48 (-24 dB to +24 dB), then three zeros. */
extern const std::array<float, 52> up_tPowFil;
/** The square roots of up_tPowFil. */
extern const std::array<float, 52> up_tSqrtFil;

/**
 * The tangent table of a processing rate's class: below 11026 Hz the 11025 table, below 22051 the
 * 22050 table, below 25001 the 25000 table, below 32001 the 32000 table, below 44101 the 44100 table,
 * below 48001 the 48000 table, else the 50000 table.
 */
const std::array<float, 64>& up_TanTableForRate(uint32_t rateHz);

/**
 * The float coefficients {A0, A1, A2, B1, B2} of an up_SetIIR kind before quantisation: kinds 0 to 3
 * first order (A2 = B2 = 0), 4 to 10 second order, 11 a plain gain, 12 and above all zero. A frequency
 * index above 63 counts as 63 (and below 0 as 0); a gain index outside 40 to 88 is clamped to it; a
 * quality (in tenths) of 1 or less counts as 1.
 */
std::array<float, 5> up_DesignIIR(uint32_t rateHz, int kind, int freqIndex, int gainIndex, int quality);

/**
 * Designs one recursive section into five words: order 1 writes A0, A1, B1, 0, 0; order 2 writes A0,
 * A1, A2, B1, B2; any other order A0, A2, B1, B2, 0. Numerator words (A) take shiftA, denominator words
 * (B) shiftB; each is rounded half away from zero, and one word of a group moves by a unit when the
 * group's rounding errors sum beyond ±0.5, which keeps the section's gain at zero frequency within half
 * a unit. Arguments are clamped as in up_DesignIIR. `out` must hold five words. Returns 0.
 */
int up_SetIIR(uint32_t rateHz, int order, int shiftA, int shiftB, int kind, int freqIndex, int gainIndex,
              int quality, int16_t* out);

/**
 * Designs a two-tap section into two words from G = up_tPowFil[gain index - 40] (the index clamped to
 * 40 to 88) and x = (position + 8)/18: kind 0 G·x, G·(1 - x), the first limited to 0.99997 at shift 0;
 * kind 1 G·x, G·(x - 1); kind 2 G, 0; any other kind 0, 0. Rounded half away from zero, saturated, no
 * error compensation. `out` must hold two words.
 */
void up_SetFIR(int shift, int kind, int position, int gainIndex, int16_t* out);
