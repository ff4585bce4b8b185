#pragma once

#include "up_record.h"

#include <cstdint>

/*
 * The tables the emulated processor keeps in its table memory: nine fixed tables placed end to end,
 * their common float copy (each word x 2^-15) for the table shaper, and the shaper itself. The words are
 * the gain curves 0 to 9 of comp_gain_table; those of the other tables are 0 until a family reads them.
 */

inline constexpr uint32_t UP_FIX_TABLE_SIZE = 28156;

struct UP_FixedTable {
    const char* name;
    uint32_t start;
    uint32_t length;
};
extern const UP_FixedTable up_tFixedTables[9];
/** The 28156 fixed words. */
extern const int16_t up_tFixWords[UP_FIX_TABLE_SIZE];

uint32_t up_GetFixTableSize();
/** Start of a fixed table section (0 for an unknown index); also written to `out` when not null. */
uint32_t up_GetTableAddress(int index, uint32_t* out);
/** Sends the nine fixed tables to the block table at their start indexes. */
void up_SetFixedTable(UP_CBlock_s* record);
inline constexpr uint32_t UP_SPECIAL_TABLE_SIZE = 8192;
/** Builds special table `kind` (ramps 0-2 at resolution 2^n, curves 3-7; other kinds send zeros) and sends it
 * to the block table between halts. */
void up_SetSpecialTable(UP_CBlock_s* record, int kind, int n);
/*
 * The curves of special tables 3 to 7. The odd ones (gate, compressor, exponential) keep their positive
 * half, x = word - 4096 >= 0: an entry every 32 words, each serving the 32 words around it, and a fine zone
 * for x = 0 to 16. The analog curve is 16384 + its entry, likewise every 32 words from word 0 to 7679 and
 * fine for words 4080 to 4112.
 */
extern const int16_t up_tSpGate[33];
extern const int16_t up_tSpGateFine[17];
extern const int16_t up_tSpAnalog[241];
extern const int16_t up_tSpAnalogFine[33];
extern const int16_t up_tSpComp[129];
extern const int16_t up_tSpCompFine[17];
extern const int16_t up_tSpExp[129];
extern const int16_t up_tSpExpFine[17];
/** The common float copy of the fixed words. */
const float* up_GetCommonTable();

// Vector constants: four equal lanes each.
alignas(16) extern const float s_v4TwoPowM31[4];
alignas(16) extern const float s_v4TwoPow31[4];
alignas(16) extern const float s_v4X16F[4];
alignas(16) extern const float s_v4Fx2048[4];
alignas(16) extern const float s_v4OVmax[4];
alignas(16) extern const float s_v4OVmin[4];
alignas(16) extern const float s_v4Zero[4];
alignas(16) extern const float s_v4One[4];
alignas(16) extern const float s_v4MinusOne[4];

double up_CalSqrt(double x);
double up_CalLog(double x);
double up_CalLog10(double x);
double up_CalExp(double x);
double up_CalPow10(double x);
double up_CalPow(double x, double y);
double up_CalSin(double x);
double up_CalCos(double x);
double up_CalTan(double x);
double up_CalAtan(double x);
double up_CalFabs(double x);
double up_CalAbs(int x);
/** 0 when x or y is 0, else the remainder with the sign of x. */
double up_CalFmod(double x, double y);
double up_CalLdExp(double x, int n);
/** The binary exponent of x, less 1022. */
int up_CalFrExp(double x);

namespace heff::dmi::up::sef {

/** Reads a table at x x 32768 with linear interpolation; indexes outside the table are clamped. */
class TblNrm {
public:
    TblNrm(const float* table, uint32_t size);
    void ProcessNormal(const float* in, float* out, int n);
    void ProcessMsat(const float* in, float* out, int n);

    const float* table;
    uint32_t size;
    uint32_t base = 0;
    uint32_t upperBase = 0;
    float gain1 = 0.0f;
    float gain2 = 0.0f;
    float gain3 = 0.0f;
};

/** A shaper over the common table. */
class TblCmn : public TblNrm {
public:
    TblCmn();
};

}  // namespace heff::dmi::up::sef
