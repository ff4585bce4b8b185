#pragma once

#include "u5m_lists.h"

#include <up_record.h>

#include <cstdint>

/*
 * The talk modulator's parameter side (`u5m_TkmList`, over the kernel McdU5mTkm): one local type that
 * imposes a vowel on the mono sum of the input through four formant filters, which glide to a new vowel's
 * formants at the move speed; a high-frequency part of the input, shaped by its envelope, is added first.
 */

/** Five vowels of four formants: centre coefficient, gain and damping each. */
extern const float up_tVowel[5][12];
extern const uint16_t u5m_TkmInputSteps[8];

void u5m_TkmGetConstPrm(UP_CBlock_s* block, UP_ConstPrm* out);
void u5m_TkmPrmInfo(UP_CBlock_s* block, int which, UP_PrmInfo_s* out);
uint16_t u5m_TkmVarPrmInfo(UP_CBlock_s* block, int what, int index);
uint16_t u5m_TkmTypInfo(UP_CBlock_s* block, int what);
void u5m_Tkm(UP_CBlock_s* block, int mode, int index);
void u5m_TalkMod(UP_CBlock_s* block, int mode, int index);
