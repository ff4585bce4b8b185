#pragma once

#include <up_record.h>

#include <cstdint>

/*
 * The three-band isolator's parameter side: one local type over the kernel McdU5mIsol. Band levels and
 * kills, an on/off switch between the band sum and the dry input, and the band sum's gain code.
 */

void u5m_IsolGetConstPrm(UP_CBlock_s* block, UP_ConstPrm* out);
void u5m_IsolPrmInfo(UP_CBlock_s* block, int which, UP_PrmInfo_s* out);
uint16_t u5m_IsolVarPrmInfo(UP_CBlock_s* block, int what, int index);
uint16_t u5m_IsolTypInfo(UP_CBlock_s* block, int what);
/** The entry: local type 0 only. */
void u5m_Isol(UP_CBlock_s* block, int mode, int index);
void u5m_Isolator(UP_CBlock_s* block, int mode, int index);

/** The band level factor by level value. */
extern const float tb_iso_vol[128];
