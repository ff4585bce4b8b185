#pragma once

#include <cstdint>

/*
 * G.711 lookup tables, filled once by rtp_aud_g711_init. The encode tables are indexed by the sample's
 * top bits taken as unsigned: mu-law by (uint16_t)sample >> 2, A-law by (uint16_t)sample >> 3.
 */
extern uint8_t encode_table_ulaw[16384];
extern uint8_t encode_table_alaw[8192];
extern int16_t decode_table_ulaw[256];
extern int16_t decode_table_alaw[256];

/** The ITU-T G.191 reference compression and expansion of one sample or code. */
uint8_t rtp_aud_g711_ulaw_compress(int16_t sample);
uint8_t rtp_aud_g711_alaw_compress(int16_t sample);
int16_t rtp_aud_g711_ulaw_expand(uint8_t code);
int16_t rtp_aud_g711_alaw_expand(uint8_t code);
