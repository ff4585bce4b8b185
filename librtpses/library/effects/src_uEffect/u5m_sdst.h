#pragma once

#include "u5m_lists.h"

#include <up_record.h>

#include <cstdint>

/*
 * The stereo distortion family's parameter side (`u5m_SdstList`, over the kernel McdU5mSdst): two
 * identical chains sharing every word, input level, two first-order filters, a free filter set by the
 * hidden parameters, the five-stage clipper, a low-pass and two further filters, then dry/wet per side.
 * Local types 0 (distortion) and 1 (overdrive) differ in their pre-filters; local type 2 is a stereo amp
 * simulator whose amp change silences the output for four block ticks while its filters are rebuilt.
 */

void u5m_SdstGetConstPrm(UP_CBlock_s* block, UP_ConstPrm* out);
/** which 0: the 16 user ids of the local type's row; 1: the 5 hidden ids; else a null list. */
void u5m_SdstPrmInfo(UP_CBlock_s* block, int which, UP_PrmInfo_s* out);
uint16_t u5m_SdstVarPrmInfo(UP_CBlock_s* block, int what, int index);
/** what 0: the local type's effect type number; else 0. */
uint16_t u5m_SdstTypInfo(UP_CBlock_s* block, int what);
void u5m_Sdst(UP_CBlock_s* block, int mode, int index);
void u5m_StDst(UP_CBlock_s* block, int mode, int index);
void u5m_StAsim(UP_CBlock_s* block, int mode, int index);
/** The amp type's four filters, then the low-pass and the mix (which lifts the change's mute). */
void u5m_StAsimAmpType(UP_CBlock_s* block);
/** The free filter S2 from hidden parameters 1 to 4 (indices 1 to 4 only); the wah family has its own. */
void SdstCommonHideParameter(UP_CBlock_s* block, int index);

extern const uint16_t u5m_SdstInputSteps[8];
