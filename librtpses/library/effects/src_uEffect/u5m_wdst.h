#pragma once

#include "u5m_lists.h"

#include <up_record.h>

#include <cstdint>

/*
 * The wah family's parameter side (`u5m_WdstList`): auto, touch and pedal wahs, each plain or with a
 * distortion or overdrive behind the wah, thirteen local types over the kernel McdU5mWdst. Local types 7
 * to 12 (tempo-synchronised auto wahs and the pedal wahs) have no base type and are reached only through
 * a record that selects them.
 */

inline constexpr uint16_t U5M_WDST_TYPES = 13;

void u5m_WdstGetConstPrm(UP_CBlock_s* block, UP_ConstPrm* out);
void u5m_WdstPrmInfo(UP_CBlock_s* block, int which, UP_PrmInfo_s* out);
uint16_t u5m_WdstVarPrmInfo(UP_CBlock_s* block, int what, int index);
uint16_t u5m_WdstTypInfo(UP_CBlock_s* block, int what);
void u5m_Wdst(UP_CBlock_s* block, int mode, int index);

void u5m_Awah(UP_CBlock_s* block, int mode, int index);
void u5m_AwahDst(UP_CBlock_s* block, int mode, int index);
void u5m_Twah(UP_CBlock_s* block, int mode, int index);
void u5m_TwahOvd(UP_CBlock_s* block, int mode, int index);
void u5m_Pwah(UP_CBlock_s* block, int mode, int index);
void u5m_PwahDst(UP_CBlock_s* block, int mode, int index);
/** Hidden 1 to 4: the extra EQ section. */
void CommonHideParameter(UP_CBlock_s* block, int hidden);
/** Hidden 5: the envelope smoothing filter; hidden 6: the touch types' fixed envelope words. */
void CommonHideAttackRelease(UP_CBlock_s* block, int hidden);
/** Stores the upper halves of the kernel's live values 37 and 40 as two unsigned 16-bit values. */
void u5m_WdstGetModPositionData(UP_CBlock_s* block, void* out);
