#pragma once

#include "u5m_lists.h"

#include <up_record.h>

#include <cstdint>

/*
 * The phaser family's parameter side (`u5m_PhaList`): four local types over the kernel McdU5mPha, two
 * all-pass chains swept by one LFO. Local types 0 and 3 run the chains in series on a mono sum, 1 and 2
 * in parallel, one per channel; 2 and 3 take their LFO rate as a note length of the tempo.
 */

/** Tap masks {chain A, chain B} by stage count: bit k taps chain state 11 - k. */
extern const uint16_t up_tPha1Stage[23][2];
extern const uint16_t up_tPha2Stage[12][2];

void u5m_PhaGetConstPrm(UP_CBlock_s* block, UP_ConstPrm* out);
void u5m_PhaPrmInfo(UP_CBlock_s* block, int which, UP_PrmInfo_s* out);
uint16_t u5m_PhaVarPrmInfo(UP_CBlock_s* block, int what, int index);
uint16_t u5m_PhaTypInfo(UP_CBlock_s* block, int what);
void u5m_Pha(UP_CBlock_s* block, int mode, int index);
/** The series phaser (local types 0 and 3). */
void u5m_Phaser1(UP_CBlock_s* block, int mode, int index);
/** The parallel phaser (local types 1 and 2). */
void u5m_Phaser2(UP_CBlock_s* block, int mode, int index);
