#pragma once

#include <up_record.h>

#include <cstdint>

/*
 * The compressor-distortion-delay family's parameter side: distortion, amp simulator, compressor with
 * distortion, and those with a free or tempo-derived feedback delay, twelve local types over the kernel
 * McdU5mCdd. Local types 12 to 15 exist only as table rows; the entry ignores them.
 */

inline constexpr uint16_t U5M_CDD_TYPES = 16;

/** The constant words of every type (slots 0, 1, 12). */
void u5m_CddGetConstPrm(UP_CBlock_s* block, UP_ConstPrm* out);
/** which 0: the 16 user parameter ids of the type's layout row; 1: the 5 hidden ids; else no list and the
 *  count left as it was. */
void u5m_CddPrmInfo(UP_CBlock_s* block, int which, UP_PrmInfo_s* out);
/** Limits of the type's user parameters (indexes 0-15) or of the hidden ones (0-4); a delay time's
 *  maximum is the longest delay the memory holds at the record's rate, in 0.1 ms. Anything else 0. */
uint16_t u5m_CddVarPrmInfo(UP_CBlock_s* block, int what, int index);
/** what 0: the local type's type number; anything else 0. */
uint16_t u5m_CddTypInfo(UP_CBlock_s* block, int what);

/** The entry: the routine of the block's local type (mode and index taken as 8-bit values); local types
 *  12 to 15 do nothing. */
void u5m_Cdd(UP_CBlock_s* block, int mode, int index);
/** The per-type routines: mode 0 initialises, 1 and 2 handle a user or hidden parameter's change; the
 *  tempo-delay routines also take the tempo event (mode 20, index 11). Distortion (local types 0, 1), amp
 *  simulator (2; named apart from the amp simulator family's entry), compressor-distortion (3), with a free
 * delay (4, 5 and 6, 7) or a tempo delay (8, 9 and 10, 11). */
void u5m_Dst(UP_CBlock_s* block, int mode, int index);
void u5m_CddAsim(UP_CBlock_s* block, int mode, int index);
void u5m_CmpDst(UP_CBlock_s* block, int mode, int index);
void u5m_CmpDstDly(UP_CBlock_s* block, int mode, int index);
void u5m_DstDly(UP_CBlock_s* block, int mode, int index);
void u5m_CmpDstTDly(UP_CBlock_s* block, int mode, int index);
void u5m_DstTDly(UP_CBlock_s* block, int mode, int index);
/** The amp voicing of P1 and the input's return (also the deferred amp type change's timer callback). */
void u5m_AsimAmpType(UP_CBlock_s* block);
/** The tempo delay's read addresses and the input's return (also the deferred change's timer callback). */
void u5m_SetCddTempoDelay(UP_CBlock_s* block);

/** Layout row and distortion voicing of each local type. */
extern const uint8_t tUsrPrmLimitTblSel[U5M_CDD_TYPES];
extern const uint8_t tDstType[U5M_CDD_TYPES];

// Slot lists the per-type routines send through (coefficient lists tacm_, address lists tadm_).
extern const uint16_t tacm_cdd_in[8];
extern const uint16_t tacm_cdd_out[8];
extern const uint16_t tacm_cdd_tbl[3];
extern const uint16_t tacm_cdd_eq0[5];
extern const uint16_t tacm_cdd_eq1[3];
extern const uint16_t tacm_cdd_eq2[5];
extern const uint16_t tacm_cdd_eq3[5];
extern const uint16_t tacm_cdd_eq4[5];
extern const uint16_t tacm_cdd_eq5[5];
extern const uint16_t tacm_cdd_eq6[5];
extern const uint16_t tacm_cdd_eq7[3];
extern const uint16_t tacm_cdd_cmp[8];
extern const uint16_t tacm_cdd_clp[9];
extern const uint16_t tacm_cdd_sc[10];
extern const uint16_t tacm_cdd_sel[3];
extern const uint16_t tacm_cdd_dly[7];
extern const uint16_t tadm_cdd_tbl[4];
extern const uint16_t tadm_cdd_dly[5];
