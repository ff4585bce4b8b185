#pragma once

#include "u5m_lists.h"

#include <up_record.h>

#include <cstdint>

/*
 * The dual rotary speaker's parameter side (`u5m_DlrotList`): five local types over the kernel McdU5mDlrot.
 * A mono sum is split into a rotor and a horn band, each read by four taps whose delay and level follow
 * LFOs 0-2 (rotor) and 3-5 (horn). Each element turns at a slow or a fast speed; a change moves the speed
 * toward its new target in steps run by the family's repeating timer. The two current speeds live in the
 * first eight bytes of the family's work record: speed indices for local types 0, 1, 2 and 4, Hz for 3.
 */

/** The rate in Hz at 44.1 kHz of each LFO speed index. */
extern const float tLfoFreq[128];

void u5m_DlrotGetConstPrm(UP_CBlock_s* block, UP_ConstPrm* out);
void u5m_DlrotPrmInfo(UP_CBlock_s* block, int which, UP_PrmInfo_s* out);
uint16_t u5m_DlrotVarPrmInfo(UP_CBlock_s* block, int what, int index);
uint16_t u5m_DlrotTypInfo(UP_CBlock_s* block, int what);
void u5m_Dlrot(UP_CBlock_s* block, int mode, int index);
void u5m_dlrotsp1(UP_CBlock_s* block, int mode, int index);
void u5m_dlrotsp2(UP_CBlock_s* block, int mode, int index);
void u5m_dlrotsp3(UP_CBlock_s* block, int mode, int index);
/** One step of both speeds toward their targets (speed indices); repeats on the work timer until settled. */
void DualRotorTimer(void* block);
/** The same in Hz, for local type 3: the rotor steps linearly, the horn approaches exponentially. */
void DualRotorTimer2(void* block);
/** Local type 3's post-initialisation: the kernel exchanges horn taps 2 and 3 between the sides. */
void setHornTurning(UP_CBlock_s* block);

/** The current rotor (0) and horn (1) speeds kept in the work record. */
float u5m_DlrotSpeed(const UP_CBlock_s* block, int element);
