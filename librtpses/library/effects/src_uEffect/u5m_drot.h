#pragma once

#include "u5m_lists.h"

#include <up_record.h>

#include <cstdint>

/*
 * The distortion-with-rotary-speaker parameter side (`u5m_DrotList`): six local types over the kernel
 * McdU5mDrot, a distortion, overdrive or amp voicing around the clipper feeding a single rotary speaker
 * (four modulated taps on one feed) or a two-way one (a crossover into a rotor and a horn feed, two taps
 * each). One LFO speed for all four taps, no ramps.
 */

void u5m_DrotGetConstPrm(UP_CBlock_s* block, UP_ConstPrm* out);
void u5m_DrotPrmInfo(UP_CBlock_s* block, int which, UP_PrmInfo_s* out);
uint16_t u5m_DrotVarPrmInfo(UP_CBlock_s* block, int what, int index);
uint16_t u5m_DrotTypInfo(UP_CBlock_s* block, int what);
void u5m_Drot(UP_CBlock_s* block, int mode, int index);
void u5m_dst_rot(UP_CBlock_s* block, int mode, int index);
void u5m_ovd_rot(UP_CBlock_s* block, int mode, int index);
void u5m_asim_rot(UP_CBlock_s* block, int mode, int index);
void u5m_dst_2wrot(UP_CBlock_s* block, int mode, int index);
void u5m_ovd_2wrot(UP_CBlock_s* block, int mode, int index);
void u5m_asim_2wrot(UP_CBlock_s* block, int mode, int index);
