#pragma once

#include "u5m_lists.h"

#include <up_record.h>

#include <cstdint>

/*
 * The ring modulator family's parameter side (`u5m_RingList`, over the kernel McdU5mRing): the input,
 * equalised and band-limited, is multiplied by a sine carrier read from the block table. Local type 0
 * sets the carrier from its frequency parameters with an LFO vibrato; local type 1 sweeps it with the
 * input's envelope between two hidden range values.
 */

/** One period of 32767 cos(2 pi (k - 42) / 256), truncated, and its closing value. */
extern const int16_t sin_table2[257];
/** Carrier frequency words by coarse value (and coarse value + 16): a word w gives w x rate / 65536 Hz. */
extern const uint16_t tb_cfreq_fact[144];
extern const uint16_t u5m_RingInputSteps[8];

void u5m_RingGetConstPrm(UP_CBlock_s* block, UP_ConstPrm* out);
/** which 0: the 16 user ids of the local type; 1: its hidden ids; else a null list. */
void u5m_RingPrmInfo(UP_CBlock_s* block, int which, UP_PrmInfo_s* out);
uint16_t u5m_RingVarPrmInfo(UP_CBlock_s* block, int what, int index);
uint16_t u5m_RingTypInfo(UP_CBlock_s* block, int what);
void u5m_Ring(UP_CBlock_s* block, int mode, int index);
void u5m_RingMod(UP_CBlock_s* block, int mode, int index);
void u5m_DynaRingMod(UP_CBlock_s* block, int mode, int index);
/** Sends the direction words and the sensitivity, then restores the output masters; also the deferred
 *  direction change's callback. */
void u5m_DRingEfDir(UP_CBlock_s* block);
