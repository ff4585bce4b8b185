#pragma once

#include <up_filter_design.h>
#include <up_lfo_words.h>
#include <up_record.h>

#include <cstdint>

/*
 * Stateless conversions from effect parameters to register words and delay lengths, shared by every
 * algorithm family. Words are signed 16-bit (Q15 unless said otherwise); delay lengths are samples.
 * Indexes beyond a table are the caller's to avoid: families clamp parameters to their limits first.
 */

extern const int16_t up_tWet[136];
extern const int16_t up_tWet2[136];
extern const float up_tVol[128];
extern const uint16_t up_tDly200[128];
extern const uint16_t up_tDly400[128];
extern const int16_t up_tAttack_new[60];
extern const int16_t up_tRelease_new[48];
extern const int16_t up_tb_coth[49];
extern const float up_tNote[20];
extern const float TempoNoteCount[30];
/** Microcode fields: byte 0 = word index x 16 + shift, byte 1 = width. */
extern const uint8_t c_mcode_reg_info[26][2];

/** The seven rate classes, 0 (50 kHz) to 6 (11.025 kHz). */
int up_GetRateClass(uint32_t rate);

/** Samples of `v` x 0.1 ms; times past the class's limit are halved until they fit. */
uint32_t up_CalDly10(uint32_t rate, uint32_t v);
/** Samples of `v` x 10 us. */
uint32_t up_CalDly100(uint32_t rate, uint32_t v);
int16_t up_CalFb(int step, int p);
int16_t up_GetLvlCoe(int16_t g, int shift);
int16_t up_GetWetCoe(int table, int index, uint16_t g, int shift);
int16_t up_GetOutCoe(int form, int value, uint16_t g, int shift);
void up_SetDstDrive(int drive, int level, int form, uint16_t g, int16_t* out);
void up_SetDstSc(int p, int16_t* out);
void up_SetCmpAttack(uint32_t rate, int index, int16_t* out);
void up_SetCmpRelease(uint32_t rate, int index, int16_t* out);
void up_SetCmpThreshold(int p, int16_t* out);
void up_SetCmpNsGtThreshold(int p, int16_t* out);
uint32_t up_SetCmpRatio(int index);
/** The length of a tempo note in 0.1 ms (tempo in 0.1 beats per minute). */
int32_t up_TempoNoteBase(int tempo, int note);
/** Three delay lengths of a tempo note with two fine offsets, each below `limit`. */
void up_SetTempoDelay(uint32_t rate, int tempo, uint32_t limit, int note, int fine1, int fine2,
                      uint32_t* out);
/** The 10-bit sweep register value of a frequency. */
uint16_t up_FreqToSwpRegHz(float f);
uint16_t up_CnvTempoNoteToSwpRegHz(int tempo, int note);

/** Rewrites one field of a microcode word through the block's read-back and `SendMcode16bitData`. */
void up_ModDsp16bitMcode(UP_CBlock_s* block, uint16_t address, int field, uint16_t value);
