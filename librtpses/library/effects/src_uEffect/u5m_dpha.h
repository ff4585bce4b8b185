#pragma once

#include "u5m_lists.h"

#include <up_record.h>

#include <cstdint>

/*
 * The dynamic phaser's parameter side (`u5m_DPhaList`): one local type over the kernel McdU5mDPha, two
 * parallel all-pass chains whose common coefficient follows the input level through the level-driven
 * sweep.
 */

void u5m_DPhaGetConstPrm(UP_CBlock_s* block, UP_ConstPrm* out);
void u5m_DPhaPrmInfo(UP_CBlock_s* block, int which, UP_PrmInfo_s* out);
uint16_t u5m_DPhaVarPrmInfo(UP_CBlock_s* block, int what, int index);
uint16_t u5m_DPhaTypInfo(UP_CBlock_s* block, int what);
void u5m_DPha(UP_CBlock_s* block, int mode, int index);
void u5m_DynaPhaser(UP_CBlock_s* block, int mode, int index);
/** Sends the direction words, the sensitivity and the output trims; also the deferred change's callback. */
void u5m_DPhaEfDir(UP_CBlock_s* block);
