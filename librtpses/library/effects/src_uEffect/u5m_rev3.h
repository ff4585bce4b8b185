#pragma once

#include "u5m_lists.h"

#include <cstdint>

/*
 * The reverb-3 family: the parameter side of the reverb the application runs (local types 0-7, eight
 * reverbs) and of four room simulations (local types 8-11). Its routines turn the block's user and
 * hidden parameters and rate into the reverb kernel's coefficient words and delay addresses and send
 * them through the block; they keep no state and never touch audio.
 */

/** The family's record fields that the block does not read: the processor image (kept as opaque data,
 * the kernel runs the network itself), the input-step table and the processor's block number. */
extern const uint8_t u5m_Rev3_tm[1152];
extern const uint16_t u5m_Rev3_input_step[8];
inline constexpr int u5m_Rev3_number = 2;

/** Row of the layout table by local type, and the type's fixed set. */
extern const uint8_t tCnvAdrsOfsTblSel[12];
extern const uint8_t tCnvRev3TypToRev3FixPrm[12];
/** Line bases (all-pass, comb or combs 0-3, pre-delay) as the 44.1 kHz class places them. */
extern const uint16_t tAdrsOfsTbl[8][6];

void u5m_Rev3GetConstPrm(UP_CBlock_s* block, UP_ConstPrm* out);
/** which 0: count 16 and the user parameter ids of the block's type; 1: count 7 and the hidden ids. */
const uint16_t* u5m_Rev3PrmInfo(UP_CBlock_s* block, int which, int* count);
uint16_t u5m_Rev3VarPrmInfo(UP_CBlock_s* block, int which, int index);
/** which 0: the type id (MSB x 256 + LSB) of the block's local type; otherwise 0. */
uint16_t u5m_Rev3TypInfo(UP_CBlock_s* block, int which);
/** Mode 0 recomputes everything, 1 the user parameter `index` changed, 2 the hidden one. */
void u5m_Rev3(UP_CBlock_s* block, int mode, int index);
void u5m_Reverb3(UP_CBlock_s* block, int mode, int index);
void u5m_Rsim3(UP_CBlock_s* block, int mode, int index);

/**
 * The line bases of a local type at a rate: the all-passes from 0, the combs one after, the pre-delay
 * one after the combs, each line as long as its rate class makes it (room simulations with every
 * dimension at its maximum). At the 44.1 kHz class these are the rows of tAdrsOfsTbl; at higher rates
 * the lines grow and the bases move so that no line runs into the next.
 */
void u5m_Rev3Layout(int localType, uint32_t rate, uint32_t* bases);
