#pragma once

#include "u5m_lists.h"

#include <up_record.h>

#include <cstdint>

/*
 * The amp simulator family's parameter side (`u5m_AsimList`, one local type over the kernel McdU5mAsim):
 * drive and level words, the amplifier type's five filters, the tone low-pass, the dry/wet mix and the
 * input and output trims. An amplifier change while the effect runs mutes the wet path and rebuilds the
 * filters four block ticks later.
 */

/** The three drive curves of 101 words; this family reads the second (entries 101 to 201). */
extern const int16_t DriveTable[303];
/** Level make-up of the lowest drive settings (indices 0 to 6 are read). */
extern const int16_t DriveTableVintageTube[9];
/** 32767 i² / 10000, rounded, for i = 0 to 100. */
extern const int16_t LevelConvertSqu[101];

/** One filter of an amplifier type: an up_SetIIR kind, a gain code, a frequency code and a Q code. */
struct Asim2Filter {
    uint32_t kind;
    uint8_t gain;
    uint8_t freq;
    uint8_t q;
};
extern const Asim2Filter asim2_filt_type[7][5];

void u5m_AsimGetConstPrm(UP_CBlock_s* block, UP_ConstPrm* out);
/** which 0: the 16 user ids; 1: the 2 hidden ids; else a null list. */
void u5m_AsimPrmInfo(UP_CBlock_s* block, int which, UP_PrmInfo_s* out);
uint16_t u5m_AsimVarPrmInfo(UP_CBlock_s* block, int what, int index);
/** what 0: 19201 (group 75, variation 1); else 0. */
uint16_t u5m_AsimTypInfo(UP_CBlock_s* block, int what);
void u5m_Asim(UP_CBlock_s* block, int mode, int index);

void u5m_AmpSim2(UP_CBlock_s* block, int mode, int index);
/** Input trims from H1 and the output trim from the block level. */
void u5m_AmpSim2MuteOff(UP_CBlock_s* block);
/** The amplifier type's five filters, then the trims. */
void u5m_SetAmpSim2AmpType(UP_CBlock_s* block);

extern const uint16_t u5m_AsimInputSteps[8];
