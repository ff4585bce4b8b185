#pragma once

#include "u5m_lists.h"

#include <up_record.h>

#include <cstdint>

/*
 * The lo-fi family's parameter side (`u5m_LofiList`, one local type over the kernel McdU5mLofi): the
 * pre low-pass, hold length and step limit of the sample-rate and word-length reduction, the make-up
 * gains, one of six filter sets, the emphasis pair and the stereo or mono mix. A filter-set change while
 * the effect runs silences the output for one block tick.
 */

/** Gain words about 1 dB apart. */
extern const int16_t dpcm_gain_tbl[55];

/** One up_SetIIR section of a filter set: shape, gain code, frequency code, Q code. */
struct DpcmSection {
    uint8_t shape;
    uint8_t gain;
    uint8_t freq;
    uint8_t q;
};
extern const DpcmSection dpcm_filt_type[6][3];

void u5m_LofiGetConstPrm(UP_CBlock_s* block, UP_ConstPrm* out);
void u5m_LofiPrmInfo(UP_CBlock_s* block, int which, UP_PrmInfo_s* out);
uint16_t u5m_LofiVarPrmInfo(UP_CBlock_s* block, int what, int index);
/** what 0: 0x5E00; else 0. */
uint16_t u5m_LofiTypInfo(UP_CBlock_s* block, int what);
void u5m_Lf(UP_CBlock_s* block, int mode, int index);
void u5m_Lofi(UP_CBlock_s* block, int mode, int index);
/** The filter set of p4, then the level words it silenced. */
void u5m_LofiFilterType(UP_CBlock_s* block);

extern const uint16_t u5m_LofiInputSteps[8];
