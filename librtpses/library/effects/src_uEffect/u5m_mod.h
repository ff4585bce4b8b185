#pragma once

#include "u5m_lists.h"

#include <up_record.h>

#include <cstdint>

/*
 * The modulation and delay family's parameter side (`u5m_ModList`): no effect, through, chorus, celeste,
 * flanger, symphonic, delays, echoes, rotary speakers, tremolo, auto pan, ambience and vibe, forty local
 * types over the kernel McdU5mMod.
 */

inline constexpr uint16_t U5M_MOD_TYPES = 40;

void u5m_ModGetConstPrm(UP_CBlock_s* block, UP_ConstPrm* out);
/** which 0: the 16 user parameter ids of the type's layout; 1: the hidden id; else count 16, no list. */
void u5m_ModPrmInfo(UP_CBlock_s* block, int which, UP_PrmInfo_s* out);
/** Limits of the requested type; the delay maxima follow the record's rate and the tempo option `config`. */
uint16_t u5m_ModVarPrmInfo(UP_CBlock_s* block, int what, int index);
/** what 0: the local type's type number (group x 256 + variation). */
uint16_t u5m_ModTypInfo(UP_CBlock_s* block, int what);
/** Dispatches on the local type: 0 nothing, 1 status 0, the others their type's routine. */
void u5m_Mod(UP_CBlock_s* block, int mode, int index);

extern const uint16_t u5m_ModInputSteps[8];

/** The tempo delays' mute before a length change: feedback and wet levels to 0. */
void u5m_tdly_mute_on(UP_CBlock_s* block);
/** The deferred length setters of the tempo delay, echo and cross delay (timer callbacks: the block). */
void u5m_tdly_delay_setting(void* block);
void u5m_techo_delay_setting(void* block);
void u5m_tcrs_delay_setting(void* block);

// Slot lists: IIR sections 1-3 left (f0-f2) and right (f3-f5), feedback filters of taps 0 and 1, depths,
// feedback matrix, write and read addresses, delay-input matrix, dry/wet levels, amplitude depths, offsets.
extern const uint16_t tacm_mod_f0[5];
extern const uint16_t tacm_mod_f3[5];
extern const uint16_t tacm_mod_f1[5];
extern const uint16_t tacm_mod_f4[5];
extern const uint16_t tacm_mod_f2[5];
extern const uint16_t tacm_mod_f5[5];
extern const uint16_t tacm_mod_f6[3];
extern const uint16_t tacm_mod_f7[3];
extern const uint16_t tacm_mod_lpd[7];
extern const uint16_t tacm_mod_fbm[6];
extern const uint16_t tadm_mod_cho[10];
extern const uint16_t tacm_mod_rwm[3];
extern const uint16_t tacm_mod_dywt[12];
extern const uint16_t tacm_mod_lad[4];
extern const uint16_t tacm_mod_lof[4];
