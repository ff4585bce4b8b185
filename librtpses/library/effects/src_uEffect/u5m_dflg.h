#pragma once

#include "u5m_lists.h"

#include <up_record.h>

#include <cstdint>

/*
 * The dynamic flanger's parameter side (`u5m_DFlgList`): one local type over the kernel McdU5mDFlg, a
 * feedback delay per channel whose length is a base delay plus up to 112 frames the level-driven sweep
 * adds.
 */

void u5m_DFlgGetConstPrm(UP_CBlock_s* block, UP_ConstPrm* out);
void u5m_DFlgPrmInfo(UP_CBlock_s* block, int which, UP_PrmInfo_s* out);
uint16_t u5m_DFlgVarPrmInfo(UP_CBlock_s* block, int what, int index);
uint16_t u5m_DFlgTypInfo(UP_CBlock_s* block, int what);
void u5m_DFlg(UP_CBlock_s* block, int mode, int index);
void u5m_DynaFlanger(UP_CBlock_s* block, int mode, int index);
/** Sends the direction words, the sensitivity and the output trims; also the deferred change's callback. */
void u5m_DFlgEfDir(UP_CBlock_s* block);
