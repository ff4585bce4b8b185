#pragma once

#include <cstdint>

/*
 * Engine tables that several algorithm families read, indexed by a parameter value. Written by
 * tools/effects_tables.py where only their shape is known.
 */

/** Delay times in tenths of a millisecond: 0 to 10 ms in steps of 0.1, then up to 50 ms. */
extern const uint16_t up_tDly50[128];
/** Modulation depths for the triangle (to 1025) and the sine (to 657), about linear in the parameter. */
extern const uint16_t up_tTriDepthCh3[128];
extern const uint16_t up_tSineDepthCh3[128];
/** Envelope attack (value x 2^-31, lowest bit clear) and release (value x 2^-30) coefficients, falling. */
extern const uint32_t up_tEfAtk[128];
extern const uint32_t up_tEfRel[128];
/** Sensitivity curves (i / 127)^4 and a flatter second form; an adjustment about i / 127. */
extern const float up_tDynaEfSens[128];
extern const float up_tDynaEfSens2[128];
extern const float up_tDynaEfAdj[128];
/** Ten curves of 1025 words from 0 to 65535 for the dynamic filters. */
extern const uint16_t up_tDynaEf0[1025];
extern const uint16_t up_tDynaEf1[1025];
extern const uint16_t up_tDynaEf2[1025];
extern const uint16_t up_tDynaEf3[1025];
extern const uint16_t up_tDynaEf4[1025];
extern const uint16_t up_tDynaEf5[1025];
extern const uint16_t up_tDynaEf6[1025];
extern const uint16_t up_tDynaEf7[1025];
extern const uint16_t up_tDynaEf8[1025];
extern const uint16_t up_tDynaEf9[1025];
extern const uint16_t* const up_tDynaEf[10];
/** Two distortion voicings, six bytes apart: pre high-pass, pre-clip low-pass, post low-pass, low shelf and
 * peaking frequency codes, then the edge value. */
extern const uint8_t up_tb_dst[12];

struct UP_AsimFilter {
    int32_t kind;
    uint8_t gain;
    uint8_t frequency;
    uint8_t q;
};
/** Four amp types of four filter entries each. */
extern const UP_AsimFilter up_tb_asim[4][4];
/** Smoothing coefficients by index 0 to 19 and release coefficients by index 0 to 15. */
extern const int16_t up_tAttack[20];
extern const uint16_t up_tRelease[16];
