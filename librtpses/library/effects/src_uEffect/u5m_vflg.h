#pragma once

#include "u5m_lists.h"

#include <up_record.h>

#include <cstdint>

/*
 * The vintage flanger's parameter side (`u5m_VFlgList`): one local type over the kernel McdU5mVFlg. Its own
 * LFO (triangle, smoothed triangle or sample-and-hold noise) reads a fixed sweep curve that the set-up loads
 * into the block table; the curve gives the delay, whose feedback passes damping, an all-pass the LFO moves
 * (the feel) and a fixed filter.
 */

/** The sweep curve, position -> delay word (the delay is the word / 8 frames). */
extern const int16_t flang_table[2144];
/** The LFO frequency word by speed. */
extern const uint16_t FlangModFreq[128];
/** The smoothed triangle's smoothing word by speed. */
extern const uint16_t FlngSineLpfCoef[128];
/** 32768 x 2^(-(i + 1) / 1024). */
extern const uint16_t EfExptbl[1024];
/** i x 32767 / 100. */
extern const uint16_t LevelConvertNorm[101];
/** The right channel's LFO phase against the left, in sixteenths of the cycle. */
extern const int16_t vflg_phase_table[17];
extern const uint16_t HighDumpTable[10];
/** The feel's all-pass centre and amount by P15. */
extern const uint16_t FlangFeelCntTbl[11];
extern const uint16_t FlangFeelAmpTbl[11];

void u5m_VFlgGetConstPrm(UP_CBlock_s* block, UP_ConstPrm* out);
void u5m_VFlgPrmInfo(UP_CBlock_s* block, int which, UP_PrmInfo_s* out);
uint16_t u5m_VFlgVarPrmInfo(UP_CBlock_s* block, int what, int index);
uint16_t u5m_VFlgTypInfo(UP_CBlock_s* block, int what);
void u5m_VFlg(UP_CBlock_s* block, int mode, int index);
void u5m_VFlanger(UP_CBlock_s* block, int mode, int index);
