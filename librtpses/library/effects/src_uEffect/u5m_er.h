#pragma once

#include "u5m_lists.h"

#include <cstdint>

/*
 * The early-reflection and karaoke family: four reflection types (two early reflections, a gate reverb, a
 * reverse gate) and three karaoke echoes, all on the early-reflection kernel. Its routines turn the
 * block's parameters and rate into the kernel's coefficient words and delay addresses and send them
 * through the block; they keep no state and never touch audio.
 */

extern const uint8_t u5m_Er_tm[1152];
extern const uint16_t u5m_Er_input_step[8];

/** Cross-delay length by diffusion (0-10) and high-damping frequency index by slot 12 (0-10). */
extern const uint8_t up_tEdif[11];
extern const uint8_t up_tHd[11];
extern const uint8_t tCnvErTypToErFixPrm[7];
/** Delay-memory starts by pattern: all-pass chain, cross delays, reflection line. */
extern const uint16_t tAdrsOfsTbl_ER[6][3];
extern const uint16_t tAdrsOfsTbl_GateReverb[2][3];
extern const uint16_t tAdrsOfsTbl_ReverseGate[2][3];

void u5m_ErGetConstPrm(UP_CBlock_s* block, UP_ConstPrm* out);
/** which 0: count 16 and the type's user parameter kinds; 1: count 1 and the hidden kind; else null. */
const uint16_t* u5m_ErPrmInfo(UP_CBlock_s* block, int which, int* count);
uint16_t u5m_ErVarPrmInfo(UP_CBlock_s* block, int which, int index);
uint16_t u5m_ErTypInfo(UP_CBlock_s* block, int which);
/** Local types 0-3 go to u5m_ERef, 4-6 to u5m_Karaoke; others do nothing. */
void u5m_Er(UP_CBlock_s* block, int mode, int index);
void u5m_ERef(UP_CBlock_s* block, int mode, int index);
void u5m_Karaoke(UP_CBlock_s* block, int mode, int index);
