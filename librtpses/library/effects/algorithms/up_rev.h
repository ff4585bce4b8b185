#pragma once

#include <cstdint>

/*
 * Reverb design: stateless helpers that turn reverb parameters into the register words and delay
 * addresses of the reverb kernel's combs, all-passes and early taps. Words are signed 16-bit (Q15
 * unless said otherwise); addresses are delay-memory positions. Every helper fills a caller-supplied
 * output and reads only constant tables and its arguments; indexes beyond a table are the caller's to
 * avoid (families clamp parameters to their limits first).
 */

/** A helper's output: words and addresses, each numbered from 0 as the helper describes. */
struct UP_RevOut {
    int16_t word[72] = {};
    uint32_t adrs[40] = {};
};

/** One comb class's loop gain and matching input gain (Q15). */
struct UP_RevGain {
    uint16_t gain;
    uint16_t input;
};

extern const uint16_t up_tRevFixPrm[12][6];
extern const uint8_t up_tRecTC[112];
extern const uint8_t up_tRecTC_Quenby[112];
extern const UP_RevGain up_tRevGain[256];
extern const uint16_t up_tRevGain2[256];
extern const uint8_t up_tRevCombG30[4][6];
extern const uint8_t up_tRevCombG[8][5];
extern const uint8_t up_tHd4[11];
extern const uint8_t up_tHd3[11];
extern const uint8_t up_tHd3_Quenby[11];
extern const uint8_t up_tRevRatio[25];
/** Pairs tap, loop (10 us units). */
extern const uint16_t up_tRevCombDly3[4][6][2];
/** Pairs loop, tap. */
extern const uint16_t up_tRevCombDly[8][5][2];
extern const uint16_t up_tRevCombDly2[4][5][2];
extern const uint16_t up_tRevDif[11];
/** Pairs time, Q15 gain. */
extern const uint16_t up_tRevApfTbl3[4][6][2];
/** Triples a, b, time. */
extern const uint16_t up_tRevApfTbl[10][6][3];
extern const uint16_t up_tErApfTbl[6][4][3];
extern const uint8_t up_tRevApfCor[12][7];
extern const uint8_t up_t6ApfDensity[5];
extern const uint8_t up_t4ApfDensity[5];
extern const uint8_t up_t2ApfDensity[5];

extern const int16_t up_tRevEr[7][18];
extern const uint8_t up_tRoom[128];
extern const uint8_t up_tLiv[11];
extern const uint16_t up_tErFixPrm[4][7];
/** Pairs time (10 us units), gain class (negative inverts the tap). */
extern const int16_t up_tEr[10][18][2];
extern const uint16_t up_tRsimFixprm[4][6];
extern const uint16_t up_tRevT[128];
extern const uint8_t up_tRsimCode[200];
extern const uint16_t up_tRsimDly[200];

/** Comb gains of n (at most 6) reverb-3 combs: words 3k to 3k+2 stage 1 (b0, b1, a1) of comb k, 18+k input
 * gains; `out` holds 18 + n words. */
void up_SetCombg3(int rt, int hd, int n, int f, uint32_t rate, int16_t* out);
/** Two groups of n combs: stage 1 at 3k, stage 2 at 15+3k, input gain at 30+k; the second at 35+. */
void up_SetCombg(int rt, int hd, int lr, int n, int f, uint32_t rate, int16_t* out);
void up_SetCombg_Quenby(int rt, int hd, int lr, int n, int f, uint32_t rate, int16_t* out);
/** A comb's first-order shelf with the loop gain below and the damped gain above frequency index fi. */
void GetCombHigCoe(int16_t* out, int fi, int tc, int cg, int hr, uint32_t rate);
/** A comb's first-order shelf around 400 Hz, gain ratio below, unity above. */
void GetCombLowCoe(int16_t* out, int tc, int cg, int lr, uint32_t rate);

/** Comb lines of n combs from `base`: write adrs[k], loop read adrs[10+k], taps adrs[20+k] and adrs[30+k]. */
void up_SetCombd3(int dif, int n, int f, uint32_t base, uint32_t rate, UP_RevOut* out);
void up_SetCombd(int dif, int n, int f, uint32_t base, uint32_t rate, UP_RevOut* out);

/** n all-passes from `base`: words 4k to 4k+3, write adrs[16+k], read adrs[24+k]. */
void up_SetApf3(int dn, int dif, int f, int n, uint32_t base, uint32_t rate, UP_RevOut* out);
/** As up_SetApf3 with the gain-class tables; n of 7 or more adds two all-passes (words 24+4j, adrs 22+j
 * and 30+j). */
void up_SetApf(int dn, int dif, int rt, int f, int n, uint32_t base, uint32_t rate, UP_RevOut* out);
void up_SetApfC(int16_t c, int16_t d, int16_t* out);

/** Early taps of the reverbs: left gains word[0..n-1], right word[6..]; adrs[6] left base, adrs[7+k] left
 * tap k, adrs[13] right base, adrs[14+k] right tap k, adrs[20] and adrs[21] the reverb taps. */
void up_SetRevEr(int id, int rd, int dif, int f, int n, uint32_t b, uint32_t e, uint32_t rate,
                 UP_RevOut* out);
void up_SetRevEr3(int id, int rd, int dif, int f, int n, uint32_t b, uint32_t e, uint32_t rate,
                  UP_RevOut* out);
/** Eighteen early-reflection taps: word[0..17] gains (Q14), adrs[9] base, adrs[10+k] taps, adrs[28] the last.
 */
void up_SetEr(int id, int f, int s, int lv, int rs, uint32_t b, uint32_t m, uint32_t rate, UP_RevOut* out);
/** Ten of up_SetEr's taps: word[0..9], adrs[9] base, adrs[10..19], adrs[20] the last tap. */
void up_SetEr2(int id, int f, int s, int lv, int rs, uint32_t b, uint32_t m, uint32_t rate, UP_RevOut* out);
void up_SetErRevCoe(int bal, int f, int16_t* out);
/** One room-simulation comb group: stage 1 at 3k, stage 2 at 6+3k, input gain at 12+k. */
void up_SetRsimCombg(int rt, int dm, int va, int hd, int lr, int n, int sc, uint32_t rate, int16_t* out);
/** Form 1: adrs[0] write, [4] loop read, [8] left tap, [12] right tap; form 2: two combs in two passes. */
void up_SetRsimCombd(int dif, int k, int dm, int va, int fm, uint32_t b, uint32_t rate, uint32_t* out);
void up_SetRsimCombd_Revd2(int dif, int k, int dm, int, int, uint32_t b, uint32_t rate, uint32_t* out);
