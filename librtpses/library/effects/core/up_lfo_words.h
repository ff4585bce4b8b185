#pragma once

#include <cstdint>

/*
 * The parameter sides' LFO register words: a pair per LFO, the frequency word first and the wave word
 * second (Lfo reads them). Each routine edits one field in place and keeps the others.
 */

extern const uint16_t up_tLfo[128];
extern const uint8_t up_tPha[128];

/** Field 0 flag bit, 1 frequency code (raised by `extra` octaves), 2 polarity, 3 waveform, 4 start phase, 5
 * smoothing. */
void up_SetLfo(int field, int value, int extra, uint16_t* words);
uint16_t up_SetLfoph(int v);
uint16_t up_SetLfopd(int v);
uint16_t up_SetLfopd2(int v);
uint16_t up_SetLfoad(int v);

struct UP_BitManip {
    uint8_t word;
    uint8_t shift;
    uint16_t mask;
};
/** Descriptor byte 0 = word index x 16 + shift, byte 1 = width. */
void up_GetBitManipInfo(const uint8_t* descriptor, UP_BitManip* out);
/** Writes `value`, limited to the field's maximum, into the field `descriptor` names. */
void up_SetLfoReg(const uint8_t* descriptor, int value, uint16_t* words);
