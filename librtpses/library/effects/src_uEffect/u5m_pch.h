#pragma once

#include "u5m_lists.h"

#include <up_record.h>

#include <array>
#include <cstdint>

/*
 * The pitch family's parameter side (`u5m_PchList`, over the kernel McdU5mPch): two delay lines, each
 * read by two crossfaded heads that a sawtooth LFO sweeps, behind four filter stages per channel with a
 * direct path to the outputs. The pitch change and detune types (local types 0, 1, 2, 6, 7) shift pitch
 * with the swept heads; the two- and three-band equalisers and the vocal canceller (3, 4, 5) use only
 * the filter stages and the direct path.
 */

/** LFO rate codes by semitone value - 40 (local type 0 has its own). */
extern const uint16_t up_tPcFq[49];
extern const uint16_t up_tPcFq1[49];
/** The LFO period in frames at 44.1 kHz of each `up_tPcFq` code. */
extern const std::array<float, 49> up_tPcTp;
/** up_tPcTp[i] x (2^((i - 24) / 12) - 1). */
extern const std::array<float, 49> up_tPcDp;
/** 2^((k - 50) / 1200) by fine value - 14. */
extern const std::array<float, 101> up_tPcFine;
/** Local type 0's depth words by semitone value - 40, rounded halves up. */
extern const std::array<int16_t, 49> up_tPcDp1;
/** Local type 0's fine-tune depth words by |fine - 64|; entries 12 to 16 repeat 7 to 11. */
extern const int16_t up_tPcFine1[51];
/** The vocal canceller's low-cut frequency codes. */
extern const uint8_t up_tVcanLow[27];

void u5m_PchGetConstPrm(UP_CBlock_s* block, UP_ConstPrm* out);
void u5m_PchPrmInfo(UP_CBlock_s* block, int which, UP_PrmInfo_s* out);
uint16_t u5m_PchVarPrmInfo(UP_CBlock_s* block, int what, int index);
uint16_t u5m_PchTypInfo(UP_CBlock_s* block, int what);
void u5m_Pch(UP_CBlock_s* block, int mode, int index);
void u5m_Pchange(UP_CBlock_s* block, int mode, int index);
void u5m_DePchange(UP_CBlock_s* block, int mode, int index);
void u5m_Detune(UP_CBlock_s* block, int mode, int index);
void u5m_DeDetune(UP_CBlock_s* block, int mode, int index);
void u5m_3eq(UP_CBlock_s* block, int mode, int index);
void u5m_2eq(UP_CBlock_s* block, int mode, int index);
void u5m_Vcancel(UP_CBlock_s* block, int mode, int index);
/**
 * The depth word of semitone value `p` (40..88) and fine value `f` (14..114): the frames by which a read
 * head's delay changes in one LFO period at 44.1 kHz; positive lowers the pitch. Values are clamped.
 */
int16_t u5m_CalPitch(UP_CBlock_s* block, int p, int f);
/** Local type 0's post-initialisation: both heads of a channel share one centre offset. */
void SetMcodeData(UP_CBlock_s* block);
