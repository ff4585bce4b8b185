#pragma once

#include "u5m_lists.h"

#include <cstdint>

/*
 * The second reverb family: the reverb kernel's other parameter side, with the reverb-3 family's local
 * types, parameters and registers. Its combs get a low shelf set by hidden parameter H4, its all-pass
 * gains follow the reverb time, it sends left + right at full level and returns the wet signal once.
 * Blocks of this family run the block's first reverb kernel instance.
 */

extern const uint8_t u5m_Rev_tm[1152];
extern const uint16_t u5m_Rev_input_step[8];
inline constexpr int u5m_Rev_number = 2;

extern const uint8_t tCnvRevTypToRevFixPrm[12];
/** This family's line bases at the 44.1 kHz class (rows as tCnvAdrsOfsTblSel selects them). */
extern const uint16_t tRevAdrsOfsTbl[8][6];

void u5m_RevGetConstPrm(UP_CBlock_s* block, UP_ConstPrm* out);
const uint16_t* u5m_RevPrmInfo(UP_CBlock_s* block, int which, int* count);
uint16_t u5m_RevVarPrmInfo(UP_CBlock_s* block, int which, int index);
uint16_t u5m_RevTypInfo(UP_CBlock_s* block, int which);
/** Local types 0-7 go to u5m_Reverb, 8-11 to u5m_Rsim. */
void u5m_Rev(UP_CBlock_s* block, int mode, int index);
void u5m_Reverb(UP_CBlock_s* block, int mode, int index);
void u5m_Rsim(UP_CBlock_s* block, int mode, int index);

/** The line bases of a local type at a rate, placed end to end as u5m_Rev3Layout places the reverb-3
 * family's; at 44.1 kHz the reverb types' rows of tRevAdrsOfsTbl. */
void u5m_RevLayout(int localType, uint32_t rate, uint32_t* bases);
