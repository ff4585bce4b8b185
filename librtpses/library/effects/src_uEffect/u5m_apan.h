#pragma once

#include "u5m_lists.h"

#include <up_record.h>

#include <cstdint>

/*
 * The auto pan family's parameter side (`u5m_APanList`, over the kernel McdU5mAPan): four LFOs, a sine
 * and a triangle per channel, shaped into a gain curve per channel and, for two of the six directions,
 * a small modulated delay; input EQ (low shelf, peak, high shelf), mono or stereo input, fully wet.
 * Local type 0 takes its LFO rate as a frequency code, local type 1 as a tempo note.
 */

/** The pulse shaping gain steps of wave shape P4 in direction 5. */
extern const uint16_t up_tTransLfoWave[29];

void u5m_APanGetConstPrm(UP_CBlock_s* block, UP_ConstPrm* out);
/** which 0: the 16 user ids of the local type; 1: the hidden id; else a null list. */
void u5m_APanPrmInfo(UP_CBlock_s* block, int which, UP_PrmInfo_s* out);
uint16_t u5m_APanVarPrmInfo(UP_CBlock_s* block, int what, int index);
/** what 0: the local type's type code; else 0. */
uint16_t u5m_APanTypInfo(UP_CBlock_s* block, int what);
void u5m_APan(UP_CBlock_s* block, int mode, int index);
void u5m_AutoPan2(UP_CBlock_s* block, int mode, int index);

extern const uint16_t u5m_APanInputSteps[8];
