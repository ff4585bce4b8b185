#pragma once

#include "u5m_lists.h"

#include <up_record.h>

#include <cstdint>

/*
 * The wah-distortion-delay family's parameter side (`u5m_WddList`): an envelope wah, a distortion or
 * overdrive that drive 0 switches off, and a feedback delay with a free time (local types 0 and 1) or a
 * tempo note value (2 and 3), over the kernel McdU5mWdd. Local types 4 and 5 have parameter rows only.
 */

inline constexpr uint16_t U5M_WDD_TYPES = 6;

void u5m_WddGetConstPrm(UP_CBlock_s* block, UP_ConstPrm* out);
void u5m_WddPrmInfo(UP_CBlock_s* block, int which, UP_PrmInfo_s* out);
uint16_t u5m_WddVarPrmInfo(UP_CBlock_s* block, int what, int index);
uint16_t u5m_WddTypInfo(UP_CBlock_s* block, int what);
void u5m_Wdd(UP_CBlock_s* block, int mode, int index);

void u5m_WahDstDly(UP_CBlock_s* block, int mode, int index);
void u5m_WahDstTDly(UP_CBlock_s* block, int mode, int index);
/** Restores the delay input (wet and dry words). */
void u5m_SetWddDelayMuteOff(UP_CBlock_s* block);
/** Moves the taps to the tempo note with its offsets, then restores the delay input; also the deferred
 *  change's callback. */
void u5m_SetWddTempoDelay(UP_CBlock_s* block);
