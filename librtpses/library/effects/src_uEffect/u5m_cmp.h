#pragma once

#include <up_record.h>

#include <cstdint>

/*
 * The dynamics family's parameter side: stereo compressor, enhancer and noise gate, their mono-summing
 * compressor and enhancer, and the noise gate with hold, six local types over the kernel McdU5mCmp.
 */

inline constexpr uint16_t U5M_CMP_TYPES = 6;

/** The constant words (slots 18, 10, 53). */
void u5m_CmpGetConstPrm(UP_CBlock_s* block, UP_ConstPrm* out);
/** which 0: the 16 user parameter ids of the type's table; 1: the one hidden id; else no list. */
void u5m_CmpPrmInfo(UP_CBlock_s* block, int which, UP_PrmInfo_s* out);
/** User limits (indexes 0-15) of the type's table, the hidden output trim's limits (index 0); else 0. */
uint16_t u5m_CmpVarPrmInfo(UP_CBlock_s* block, int what, int index);
/** what 0: the local type's type number; anything else 0. */
uint16_t u5m_CmpTypInfo(UP_CBlock_s* block, int what);

/** The entry: the routine of the block's local type (mode and index as 8-bit values); above 5 nothing. */
void u5m_Cmp(UP_CBlock_s* block, int mode, int index);
/** The per-type routines: mode 0 sends every word, 1 and 2 a user or hidden parameter's change. */
void u5m_Comp(UP_CBlock_s* block, int mode, int index);
void u5m_Enhancer(UP_CBlock_s* block, int mode, int index);
void u5m_NsGate(UP_CBlock_s* block, int mode, int index);
void u5m_MonoComp(UP_CBlock_s* block, int mode, int index);
void u5m_MonoEnhancer(UP_CBlock_s* block, int mode, int index);
void u5m_NsGate2(UP_CBlock_s* block, int mode, int index);
/** The gate with hold's control: reads the detector (52), holds the gate open while it reports signal
 *  and for the hold time after, then lets it close at the release's rate; re-arms itself in the work
 *  record's timer every 10 ticks. Its count lives in the block's work record. */
void u5m_GetInputLevelAndOutputControl(UP_CBlock_s* block);

/** The interpolation rate the gate with hold closes at, by release parameter. */
extern const uint8_t t_RelTime[16];

// Slot lists the routines send through.
extern const uint16_t tacm_cmp_in[5];
extern const uint16_t tacm_cmp_out[7];
extern const uint16_t tacm_cmp_tbl[6];
extern const uint16_t tacm_cmp_sel[8];
extern const uint16_t tacm_cmp_eq0[5];
extern const uint16_t tacm_cmp_eq1[5];
extern const uint16_t tacm_cmp_eq2[3];
extern const uint16_t tacm_cmp_eq3[3];
extern const uint16_t tacm_cmp_eq4[3];
extern const uint16_t tacm_cmp_cmp[9];
extern const uint16_t tacm_cmp_rls[1];
extern const uint16_t tadm_cmp_tbl[2];
