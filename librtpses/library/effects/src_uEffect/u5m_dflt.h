#pragma once

#include "u5m_lists.h"

#include <up_record.h>

#include <cstdint>

/*
 * The dynamic filter's parameter side (`u5m_DFltList`): one local type over the kernel McdU5mDFlt, an
 * envelope-controlled four-pole filter whose selected response is mixed with the dry signal.
 */

extern const uint16_t tb_reso[128];
extern const uint16_t tb_notch[128];

void u5m_DFltGetConstPrm(UP_CBlock_s* block, UP_ConstPrm* out);
void u5m_DFltPrmInfo(UP_CBlock_s* block, int which, UP_PrmInfo_s* out);
uint16_t u5m_DFltVarPrmInfo(UP_CBlock_s* block, int what, int index);
uint16_t u5m_DFltTypInfo(UP_CBlock_s* block, int what);
void u5m_DFlt(UP_CBlock_s* block, int mode, int index);
void u5m_DynaFilter(UP_CBlock_s* block, int mode, int index);
/** Sends the direction words, the sensitivity and the output levels; also the deferred change's callback. */
void u5m_DFltEfDir(UP_CBlock_s* block);
