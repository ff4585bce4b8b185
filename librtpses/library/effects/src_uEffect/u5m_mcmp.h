#pragma once

#include <up_record.h>

#include <cstdint>

/*
 * The multiband compressor's parameter side: four local types over the kernel McdU5mMCmp. Two preset
 * forms pick one of the band preset rows (the second with ratio, attack and release offsets), a full
 * edit form sets every band word, and a compact form shares one release and sets both crossovers.
 */

inline constexpr uint16_t U5M_MCMP_TYPES = 4;

void u5m_MCmpGetConstPrm(UP_CBlock_s* block, UP_ConstPrm* out);
/** which 0: the 16 user parameter ids of the type's table; 1: the 6 hidden ids; else no list. */
void u5m_MCmpPrmInfo(UP_CBlock_s* block, int which, UP_PrmInfo_s* out);
/** User limits (indexes 0-15) of the type's table, hidden limits (indexes 0-5); else 0. */
uint16_t u5m_MCmpVarPrmInfo(UP_CBlock_s* block, int what, int index);
/** what 0: the local type 0's type number; anything else 0. */
uint16_t u5m_MCmpTypInfo(UP_CBlock_s* block, int what);

/** The entry: the routine of the block's local type (mode and index as 8-bit values); above 3 nothing. */
void u5m_MCmp(UP_CBlock_s* block, int mode, int index);
/** Preset forms (local types 0 and 3), full edit (1), compact edit (2). */
void u5m_MCmp1(UP_CBlock_s* block, int mode, int index);
void u5m_MCmp2(UP_CBlock_s* block, int mode, int index);
void u5m_MCmp3(UP_CBlock_s* block, int mode, int index);
/** Applies the preset row of the preset forms: band attack, release, ratio, crossovers, thresholds, gains. */
void u5m_SetMCmp1Type(UP_CBlock_s* block);
/** The display routine: band 1-3 gains and the two output levels (ReadValue 51, 58, 64, 94, 95), the upper
 *  16 bits of each into the five 16-bit words at `out`. */
void u5m_MCmpGetGainReductionData(UP_CBlock_s* block, void* out);

/** Band presets: per band attack, release, threshold, ratio, gain index; then the crossover index. */
extern const int16_t up_tMcmpType[23][16];
/** Crossover index to {low, high} indexes into up_tDcf. */
extern const uint8_t up_tDivideFrq[90][2];
/** One-pole crossover coefficients, rising with frequency. */
extern const float up_tDcf[61];
extern const float up_tDcf2[125];
/** Band gains by gain index: 0, then -60 dB to -24 dB in 3 dB steps, then to +18 dB in 1 dB steps. */
extern const float up_tPowComp[56];

// Slot lists the routines send through.
extern const uint16_t tacm_mcmp_mix[10];
extern const uint16_t tacm_mcmp_eflvl[3];
extern const uint16_t tacm_mcmp_efvin[6];
extern const uint16_t tadm_mcmp_tbl[6];
