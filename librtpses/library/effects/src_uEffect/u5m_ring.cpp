/*
 * Converts the parameters of two ring modulators into register words, table uploads and LFO
 * settings, and sends them through the block. Local type 0 moves its carrier with an LFO, while
 * local type 1 lets the input level drive it through attack, release, sensitivity and direction.
 * Setup uploads the sine table and then replays the user handlers; afterwards a changed parameter
 * runs just its own handler. The block carries the shared state: hold tells handlers that a setup
 * is running, and a timer of the block finishes a direction change made while sound is playing.
 */
#include "u5m_ring.h"

#include <up_cnv.h>
#include <up_family_tables.h>
#include <up_filter_design.h>
#include <up_lfo_words.h>
#include <up_timer.h>

#include <algorithm>
#include <cmath>

// One sine cycle in 256 steps, with entry 256 repeating entry 0 to close it. The cycle starts 22
// steps in: the peak 32767 is at 42, the falling zero at 106, and entry 128 is the first entry
// negated.
const int16_t sin_table2[257] = {
    16845,  17530,  18204,  18867,  19519,  20159,  20787,  21402,  22004,  22594,  23169,  23731,  24278,
    24811,  25329,  25831,  26318,  26789,  27244,  27683,  28105,  28510,  28897,  29268,  29621,  29955,
    30272,  30571,  30851,  31113,  31356,  31580,  31785,  31970,  32137,  32284,  32412,  32520,  32609,
    32678,  32727,  32757,  32767,  32757,  32727,  32678,  32609,  32520,  32412,  32284,  32137,  31970,
    31785,  31580,  31356,  31113,  30851,  30571,  30272,  29955,  29621,  29268,  28897,  28510,  28105,
    27683,  27244,  26789,  26318,  25831,  25329,  24811,  24278,  23731,  23169,  22594,  22004,  21402,
    20787,  20159,  19519,  18867,  18204,  17530,  16845,  16150,  15446,  14732,  14009,  13278,  12539,
    11792,  11038,  10278,  9511,   8739,   7961,   7179,   6392,   5601,   4807,   4011,   3211,   2410,
    1607,   804,    0,      -804,   -1607,  -2410,  -3211,  -4011,  -4807,  -5601,  -6392,  -7179,  -7961,
    -8739,  -9511,  -10278, -11038, -11792, -12539, -13278, -14009, -14732, -15446, -16150, -16845, -17530,
    -18204, -18867, -19519, -20159, -20787, -21402, -22004, -22594, -23169, -23731, -24278, -24811, -25329,
    -25831, -26318, -26789, -27244, -27683, -28105, -28510, -28897, -29268, -29621, -29955, -30272, -30571,
    -30851, -31113, -31356, -31580, -31785, -31970, -32137, -32284, -32412, -32520, -32609, -32678, -32727,
    -32757, -32767, -32757, -32727, -32678, -32609, -32520, -32412, -32284, -32137, -31970, -31785, -31580,
    -31356, -31113, -30851, -30571, -30272, -29955, -29621, -29268, -28897, -28510, -28105, -27683, -27244,
    -26789, -26318, -25831, -25329, -24811, -24278, -23731, -23169, -22594, -22004, -21402, -20787, -20159,
    -19519, -18867, -18204, -17530, -16845, -16150, -15446, -14732, -14009, -13278, -12539, -11792, -11038,
    -10278, -9511,  -8739,  -7961,  -7179,  -6392,  -5601,  -4807,  -4011,  -3211,  -2410,  -1607,  -804,
    0,      804,    1607,   2410,   3211,   4011,   4807,   5601,   6392,   7179,   7961,   8739,   9511,
    10278,  11038,  11792,  12539,  13278,  14009,  14732,  15446,  16150,  16845};

// Has 144 entries, not 128, because Frequency also reads 16 places above its index: 127 + 16 = 143
// is the last one.
const uint16_t tb_cfreq_fact[144] = {
    1,     2,     3,     4,     5,     6,     7,     8,     9,    10,   11,   12,   13,   14,    15,
    16,    17,    18,    19,    20,    21,    22,    23,    24,   25,   26,   27,   29,   31,    32,
    34,    36,    38,    40,    43,    45,    48,    50,    53,   56,   59,   63,   66,   70,    74,
    78,    83,    88,    93,    98,    104,   109,   116,   122,  129,  137,  144,  153,  161,   171,
    180,   191,   202,   213,   225,   238,   252,   266,   281,  297,  314,  332,  351,  371,   392,
    415,   438,   463,   490,   518,   547,   579,   612,   647,  683,  722,  764,  807,  853,   902,
    954,   1008,  1066,  1126,  1191,  1259,  1330,  1406,  1487, 1571, 1661, 1756, 1856, 1962,  2074,
    2192,  2317,  2450,  2590,  2737,  2894,  3059,  3233,  3418, 3613, 3819, 4037, 4267, 4511,  4768,
    5040,  5328,  5632,  5954,  6293,  6653,  7032,  7434,  7858, 8306, 8780, 9281, 9811, 10371, 10963,
    11589, 12250, 12949, 13688, 14469, 15295, 16168, 17091, 18066};

const uint16_t u5m_RingInputSteps[8] = {0, 8, 87, 92};

namespace {

// Type 0 keeps the 8192 given here to registers 7, 15, 89 and 94, since only the handlers of type
// 1 send to them.
constexpr UP_CoefInit tc_ring_coef[23] = {
    {37, 32767}, {40, 32767}, {25, 0},     {43, 1024}, {63, 128},  {0, 8192},  {8, 8192},   {7, 8192},
    {15, 8192},  {86, 0},     {91, 0},     {87, 0},    {92, 0},    {89, 8192}, {94, 8192},  {38, 0},
    {34, 0},     {60, 0},     {61, 32767}, {29, 0},    {26, 2047}, {27, 2047}, {28, 16384},
};

constexpr uint16_t taam_ring_carrier[3] = {81, 57, 60};
constexpr uint16_t taam_ring_curve[2] = {45, 48};
constexpr uint16_t taam_ring_sine[2] = {66, 69};
// Coefficient and address registers are numbered apart: 81 here is not the 81 of
// taam_ring_carrier.
constexpr uint16_t tacm_ring_eq8[2] = {81, 80};
constexpr uint16_t tacm_ring_eq9[2] = {84, 83};
constexpr uint16_t tacm_ring_ladj[3] = {60, 61, 29};
constexpr uint16_t tacm_ring_freq[1] = {34};
constexpr uint16_t tacm_ring_loft[1] = {38};
constexpr uint16_t tacm_ring_pmd[1] = {55};
// The first word of a design goes to the highest register and the other four follow in ascending
// order; the three tables below keep the same pattern.
constexpr uint16_t tacm_ring_eq4[5] = {49, 45, 46, 47, 48};
constexpr uint16_t tacm_ring_eq6[5] = {71, 67, 68, 69, 70};
constexpr uint16_t tacm_ring_eq5[5] = {54, 50, 51, 52, 53};
constexpr uint16_t tacm_ring_eq7[5] = {76, 72, 73, 74, 75};
constexpr uint16_t tacm_ring_wet[2] = {85, 90};
constexpr uint16_t tacm_ring_dry[2] = {88, 93};
constexpr uint16_t tacm_ring_eq0[3] = {3, 1, 2};
constexpr uint16_t tacm_ring_eq2[3] = {11, 9, 10};
constexpr uint16_t tacm_ring_eq1[3] = {6, 4, 5};
constexpr uint16_t tacm_ring_eq3[3] = {14, 12, 13};
constexpr uint16_t tacm_ring_lsen[4] = {16, 17, 18, 19};
constexpr uint16_t tacm_ring_att[2] = {22, 23};
constexpr uint16_t tacm_ring_rr[2] = {31, 32};
constexpr uint16_t tacm_ring_gr[1] = {30};
constexpr uint16_t tacm_ring_out[2] = {89, 94};
constexpr uint16_t tacm_ring_thsh[1] = {21};
constexpr uint16_t tacm_ring_wetin[2] = {7, 15};
constexpr uint16_t tacm_ring_ldir[2] = {42, 41};

// Indexed by local type and not ascending: type 0 has 0x7100 and type 1 has 0x7000.
constexpr uint16_t kTypeIds[2] = {0x7100, 0x7000};
constexpr uint16_t tUsrPrmID[2][16] = {
    {217, 218, 219, 40, 39, 6, 7, 163, 163, 8, 163, 163, 21, 22, 28, 29},
    {212, 6, 7, 247, 248, 214, 215, 216, 213, 8, 163, 163, 21, 22, 28, 29},
};
// Besides being reported to callers, these limits are the clamp U applies before a table is read.
// Widening one therefore requires a table long enough for the new maximum.
constexpr uint16_t tUsrPrmLimit[2][16][2] = {
    {{0, 127},
     {0, 127},
     {0, 1},
     {0, 127},
     {0, 127},
     {0, 52},
     {34, 60},
     {0, 127},
     {0, 127},
     {1, 127},
     {0, 127},
     {0, 127},
     {4, 40},
     {52, 76},
     {28, 58},
     {52, 76}},
    {{0, 127},
     {0, 52},
     {34, 60},
     {0, 127},
     {0, 127},
     {0, 127},
     {0, 1},
     {0, 127},
     {0, 127},
     {1, 127},
     {0, 127},
     {0, 127},
     {4, 40},
     {52, 76},
     {28, 58},
     {52, 76}},
};
constexpr uint16_t tUsrPrmLimitTblSel[2] = {0, 1};
constexpr uint16_t tUsrHidPrmID[1] = {251};
constexpr uint16_t tUsrHidPrm2ID[7] = {251, 268, 269, 272, 273, 270, 271};
// Entry for entry in the order of tUsrHidPrm2ID. The 40 at index 1 is also the offset DynaHidden
// subtracts, and the 7 at index 2 matches the number of curves.
constexpr uint16_t tUsrHidPrm2Limit[7][2] = {{52, 76}, {40, 88}, {0, 7},  {0, 127},
                                             {0, 127}, {0, 127}, {0, 127}};

constexpr const uint16_t* kCurves[7] = {up_tDynaEf0, up_tDynaEf1, up_tDynaEf2, up_tDynaEf3,
                                        up_tDynaEf4, up_tDynaEf5, up_tDynaEf6};
/** Sensitivity factors by `config`: {direction 1, direction 0}. */
constexpr float kSens[2][2] = {{115.362f, 94.572f}, {62.667221f, 18.870001f}};
constexpr uint16_t kLfo0[1] = {0};
// Half a cycle into the 256-step sine table.
constexpr uint32_t kSineOffset = 128;
// The sine table fills offsets 0 to 256, so a curve upload starting here leaves it intact.
constexpr uint32_t kCurveOffset = 258;

int Row(const UP_CBlock_s* b) {
    // A local type above 1 reads row 0, which keeps both table lookups in range.
    return tUsrPrmLimitTblSel[b->localType > 1 ? 0 : b->localType];
}

// Parameters held to their limits: a record whose values the block did not clamp still never reads past a
// table.
int U(const UP_CBlock_s* b, int i) {
    const uint16_t(&limit)[2] = tUsrPrmLimit[Row(b)][i];
    return std::clamp<int>(b->uprm[i], limit[0], limit[1]);
}

int H(const UP_CBlock_s* b, int i) {
    // Type 0 has a single hidden parameter, so the index is ignored and the wet level comes back
    // whatever was asked for.
    if (b->localType != 1) {
        return std::clamp<int>(b->hprm[0], 52, 76);
    }
    return std::clamp<int>(b->hprm[i], tUsrHidPrm2Limit[i][0], tUsrHidPrm2Limit[i][1]);
}

template <size_t N>
void Send(UP_CBlock_s* b, const int16_t (&words)[N], const uint16_t (&slots)[N]) {
    b->SendCoef(b, static_cast<int>(N), words, slots);
}

int16_t Word(float v) {
    // Drops the fraction towards zero, then saturates: 1.9 gives 1 and 40000 gives 32767. Clamping
    // before the cast matters, since converting an out-of-range float is undefined.
    return static_cast<int16_t>(std::clamp(std::trunc(v), -32768.0f, 32767.0f));
}

void CarrierTable(UP_CBlock_s* b) {
    const uint32_t t = b->tableBase;
    // The halt brackets the upload, so the table is not read while it is half replaced.
    b->SendHalt(b, 1);
    b->SendBlockTbl(b, t, 257, sin_table2);
    b->SendHalt(b, 0);
    if (b->localType == 0) {
        // The carrier is written at 1 and read 4096 frames later, around which the vibrato swings.
        const uint32_t a[3] = {1, 4097, 4097};
        b->SendAdrs(b, 3, a, taam_ring_carrier);
    } else {
        // Type 1 has no vibrato, so the carrier is read one address after its write instead of
        // 4096.
        const uint32_t a[3] = {0, 1, 1};
        const uint32_t c[2] = {t + kCurveOffset, t + kCurveOffset};
        b->SendAdrs(b, 3, a, taam_ring_carrier);
        b->SendAdrs(b, 2, c, taam_ring_curve);
    }
    const uint32_t s[2] = {t + kSineOffset, t + kSineOffset};
    b->SendAdrs(b, 2, s, taam_ring_sine);
    int16_t fir[2] = {};
    up_SetFIR(0, 0, 10, 64, fir);
    // One design serves two filters, which therefore stay identical.
    const int16_t w[2] = {fir[0], fir[1]};
    Send(b, w, tacm_ring_eq8);
    Send(b, w, tacm_ring_eq9);
}

void Mix(UP_CBlock_s* b) {
    const bool full = b->mode == 1;
    // Status records whether the block is forced fully wet, and it is refreshed whenever the mix
    // is sent.
    b->status = full ? 1 : 0;
    const int v = full ? 127 : U(b, 9);
    // At the forced 127 the dry index is 1. U9 starts at 1, so the two indices stay within 1 to
    // 127.
    const int16_t d = up_GetWetCoe(0, 128 - v, 64, 2);
    const int16_t w = up_GetWetCoe(0, v, static_cast<uint16_t>(H(b, 0)), 2);
    const int16_t dry[2] = {d, d};
    const int16_t wet[2] = {w, w};
    Send(b, dry, tacm_ring_dry);
    Send(b, wet, tacm_ring_wet);
}

void Shelf(UP_CBlock_s* b, bool low) {
    int16_t w[5] = {};
    if (low) {
        up_SetIIR(b->sampleRate, 1, 1, 1, 2, U(b, 12), U(b, 13), 7, w);
    } else {
        up_SetIIR(b->sampleRate, 1, 2, 2, 3, U(b, 14), U(b, 15), 7, w);
    }
    // Only three of the five design words have registers here, and Send needs an array of exactly
    // that length.
    const int16_t s[3] = {w[0], w[1], w[2]};
    Send(b, s, low ? tacm_ring_eq0 : tacm_ring_eq1);
    Send(b, s, low ? tacm_ring_eq2 : tacm_ring_eq3);
}

void BandLimit(UP_CBlock_s* b, bool high, int code) {
    int16_t w[5] = {};
    // The flag selects the filter kind and the registers together: kind 1 goes to eq4 and eq6,
    // kind 4 to eq5 and eq7.
    up_SetIIR(b->sampleRate, 2, 2, 2, high ? 1 : 4, code, 64, 7, w);
    Send(b, w, high ? tacm_ring_eq4 : tacm_ring_eq5);
    Send(b, w, high ? tacm_ring_eq6 : tacm_ring_eq7);
}

/** The indices both types read alike: dry/wet and the shelving EQ. */
void Shared(UP_CBlock_s* b, int index) {
    if (index == 9) {
        Mix(b);
    } else if (index >= 12 && index <= 15) {
        Shelf(b, index < 14);
    }
}

void Frequency(UP_CBlock_s* b) {
    const int a = tb_cfreq_fact[U(b, 0)];
    const int c = tb_cfreq_fact[U(b, 0) + 16];
    // Interpolates between two entries 16 apart. With U0 at 100 and U1 at 64, a is 1661 and c is
    // 4037, so the word is 1661 + 2376 * 64 / 127 = 2858. The largest entry, 18066, still fits the
    // signed word.
    const int16_t w[1] = {static_cast<int16_t>(a + (c - a) * U(b, 1) / 127)};
    Send(b, w, tacm_ring_freq);
}

void Depth(UP_CBlock_s* b) {
    // A rate of 0 switches the depth off as well. The largest depth is 127 * 32 = 4064, below the
    // 4096 frames CarrierTable puts between the carrier's write and read.
    const int16_t w[1] = {static_cast<int16_t>(U(b, 4) != 0 ? U(b, 3) * 32 : 0)};
    Send(b, w, tacm_ring_pmd);
}

void RingUser(UP_CBlock_s* b, int index) {
    switch (index) {
        case 0:
        case 1:
            Frequency(b);
            break;
        case 2:
            // The LFO record in the block is filled first and then sent, so the order of the two
            // calls matters. U2 acts as a switch: 0 gives 0 and 1 gives 4.
            up_SetLfo(3, U(b, 2) != 0 ? 4 : 0, 0, b->lfo);
            b->SendLfo(b, 2, 1, kLfo0);
            break;
        case 3:
            Depth(b);
            break;
        case 4:
            up_SetLfo(1, U(b, 4), 0, b->lfo);
            b->SendLfo(b, 1, 1, kLfo0);
            // Depth tests whether U4 is zero, so a new rate can turn the vibrato on or off and the
            // depth word must follow.
            Depth(b);
            break;
        case 5:
        case 6:
            BandLimit(b, index == 5, U(b, index));
            break;
        default:
            Shared(b, index);
            break;
    }
}

void Sensitivity(UP_CBlock_s* b) {
    // Inverted on purpose of the lookup: U6 at 0 gives d = 1, which selects the second factor of
    // kSens and hidden parameter 5; U6 at 1 selects the first factor and hidden parameter 6.
    const int d = U(b, 6) == 0 ? 1 : 0;
    const float k = kSens[b->config == 1 ? 1 : 0][d];
    const int16_t w = Word(up_tDynaEfAdj[H(b, d != 0 ? 5 : 6)] * k * 127.0f * up_tDynaEfSens[U(b, 0)]);
    const int16_t words[4] = {w, w, w, w};
    Send(b, words, tacm_ring_lsen);
}

void DirectionTimer(void* block) {
    // The timer passes back the pointer given when it was attached, so the block must outlive a
    // pending tick.
    u5m_DRingEfDir(static_cast<UP_CBlock_s*>(block));
}

void DynaUser(UP_CBlock_s* b, int index) {
    switch (index) {
        case 0:
            Sensitivity(b);
            break;
        case 1:
        case 2:
            BandLimit(b, index == 1, U(b, index));
            break;
        case 3: {
            const uint32_t a = up_tEfAtk[U(b, 3)];
            // The table packs two words into 32 bits. The low half is shifted down by one to stay
            // non-negative in a signed word, the high half is taken as it is: 0x18001 gives 16384
            // and 1.
            const int16_t w[2] = {static_cast<int16_t>((a & 0xFFFFu) >> 1), static_cast<int16_t>(a >> 16)};
            Send(b, w, tacm_ring_att);
            break;
        }
        case 4: {
            const uint32_t r = up_tEfRel[U(b, 4)];
            // Split at bit 15 here, not at bit 16 as for the attack: 0x18001 gives 1 and 3, and 3
            // * 32768 + 1 restores the value.
            const int16_t w[2] = {static_cast<int16_t>(r & 0x7FFFu),
                                  static_cast<int16_t>((r >> 15) & 0xFFFFu)};
            Send(b, w, tacm_ring_rr);
            break;
        }
        case 5: {
            const int16_t w[1] = {static_cast<int16_t>(U(b, 5))};
            Send(b, w, tacm_ring_gr);
            break;
        }
        case 6:
            // During setup the direction is set at once, with no muting and no timer, so the block
            // is complete when setup returns.
            if (b->hold == 1) {
                u5m_DRingEfDir(b);
            } else {
                // The output is muted now; the switch completes one timer tick later.
                const int16_t silent[2] = {0, 0};
                Send(b, silent, tacm_ring_out);
                up_TimerAttach(&b->timers[1], DirectionTimer, b, 1, 0);
            }
            break;
        case 7: {
            const int16_t w[1] = {Word(up_tDynaEfSens[U(b, 7)] * 32767.0f)};
            Send(b, w, tacm_ring_thsh);
            break;
        }
        case 8: {
            // Spreads 0 to 127 over 0 to 16383, since 127 * 129 = 16383.
            const int16_t w[1] = {static_cast<int16_t>(U(b, 8) * 129)};
            Send(b, w, tacm_ring_loft);
            break;
        }
        default:
            Shared(b, index);
            break;
    }
}

void DynaHidden(UP_CBlock_s* b, int index) {
    switch (index) {
        case 0:
            Mix(b);
            break;
        case 1: {
            // The level word is halved unless config is 1, then scaled by a table whose first
            // entry belongs to parameter value 40. The range 40 to 88 thus reads entries 0 to 48.
            const int lvl = up_GetLvlCoe(static_cast<int16_t>(b->level), 2) >> (b->config == 1 ? 0 : 1);
            const int16_t w = Word(static_cast<float>(lvl) * up_tPowFil[static_cast<size_t>(H(b, 1) - 40)]);
            const int16_t words[2] = {w, w};
            Send(b, words, tacm_ring_wetin);
            break;
        }
        case 2:
        case 3:
        case 4: {
            // The factor stretches 0 to 127 over 0 to 32767. With H3 at 100 and H4 at 40, upper is
            // 25800, lower is 10320 and span is 15480.
            const auto upper = static_cast<int>(static_cast<float>(H(b, 3)) * 258.00787f);
            const auto lower = static_cast<int>(static_cast<float>(H(b, 4)) * 258.00787f);
            // A lower limit above the upper one gives span 0, so the carrier rests at the lower
            // value instead of sweeping backwards.
            const auto span = static_cast<int16_t>(std::max(upper - lower, 0));
            const int curve = H(b, 2);
            const int16_t l = static_cast<int16_t>(lower);
            if (curve == 0) {
                // The span goes to register 61 when no curve is chosen and to register 60 when one
                // is; the other is cleared so that both are not active together.
                const int16_t w[3] = {0, span, l};
                Send(b, w, tacm_ring_ladj);
            } else {
                // A curve selects the block table's curve scale, which no kernel of the family reads: the
                // carrier stays at the lower value.
                const int16_t w[3] = {span, 0, l};
                Send(b, w, tacm_ring_ladj);
                b->SendHalt(b, 1);
                // Curve numbers start at 1 because 0 means none, hence the minus one. The cast
                // only relabels the words as signed and leaves their bits unchanged.
                b->SendBlockTbl(b, b->tableBase + kCurveOffset, 1025,
                                reinterpret_cast<const int16_t*>(kCurves[curve - 1]));
                b->SendHalt(b, 0);
            }
            break;
        }
        case 5:
        case 6:
            Sensitivity(b);
            break;
        default:
            break;
    }
}

}  // namespace

void u5m_RingGetConstPrm(UP_CBlock_s* /*block*/, UP_ConstPrm* out) {
    up_MakeConstPrm(out, sizeof tc_ring_coef, tc_ring_coef, 0, nullptr, 0, nullptr, 0, nullptr);
}

void u5m_RingPrmInfo(UP_CBlock_s* block, int which, UP_PrmInfo_s* out) {
    if (which == 0) {
        out->count = 16;
        out->ids = tUsrPrmID[Row(block)];
    } else if (which == 1) {
        const bool dyna = block->localType == 1;
        out->count = dyna ? 7 : 1;
        out->ids = dyna ? tUsrHidPrm2ID : tUsrHidPrmID;
    } else {
        // Any other request clears both fields, so the caller never sees values left from an
        // earlier query.
        out->count = 0;
        out->ids = nullptr;
    }
}

uint16_t u5m_RingVarPrmInfo(UP_CBlock_s* block, int what, int index) {
    if (index < 0) {
        return 0;
    }
    const int side = what == UP_PRM_USER_MAX || what == UP_PRM_HIDDEN_MAX ? 1 : 0;
    switch (what) {
        case UP_PRM_USER_MAX:
        case UP_PRM_USER_MIN:
            return index > 15 ? uint16_t{0} : tUsrPrmLimit[Row(block)][index][side];
        case UP_PRM_HIDDEN_MAX:
        case UP_PRM_HIDDEN_MIN:
            if (block->localType == 1) {
                return index > 6 ? uint16_t{0} : tUsrHidPrm2Limit[index][side];
            }
            // Type 0 knows hidden index 0 alone; its limits 52 and 76 repeat the clamp in H and
            // must change with it.
            return index == 0 ? (side == 1 ? uint16_t{76} : uint16_t{52}) : uint16_t{0};
        default:
            return 0;
    }
}

uint16_t u5m_RingTypInfo(UP_CBlock_s* block, int what) {
    return what == 0 && block->localType < 2 ? kTypeIds[block->localType] : uint16_t{0};
}

void u5m_Ring(UP_CBlock_s* block, int mode, int index) {
    if (block->localType == 0) {
        // Narrowing turns a negative index into a large one: -1 arrives as 255, which no handler
        // acts on.
        u5m_RingMod(block, mode, static_cast<uint8_t>(index));
    } else if (block->localType == 1) {
        u5m_DynaRingMod(block, mode, static_cast<uint8_t>(index));
    }
}

void u5m_RingMod(UP_CBlock_s* block, int mode, int index) {
    if (mode == UP_ENTRY_SETUP) {
        block->hold = 1;
        CarrierTable(block);
        block->SendBlockIpr(block, 32);
        // Clears the two span registers that type 1 uses, overriding the 32767 that tc_ring_coef
        // gives register 61.
        const int16_t none[2] = {0, 0};
        const uint16_t sweep[2] = {60, 61};
        Send(block, none, sweep);
        // Indices 7, 8, 10 and 11 are left out because RingUser does nothing for them.
        for (const int i : {0, 1, 2, 3, 4, 5, 6, 9, 12, 13, 14, 15}) {
            RingUser(block, i);
        }
        Mix(block);
        block->hold = 0;
    } else if (mode == UP_ENTRY_USER) {
        RingUser(block, index);
    } else if (mode == UP_ENTRY_HIDDEN && index == 0) {
        Mix(block);
    }
}

void u5m_DynaRingMod(UP_CBlock_s* block, int mode, int index) {
    if (mode == UP_ENTRY_SETUP) {
        // Must come before the replay, because the handler of index 6 reads hold to decide between
        // an immediate and a timed switch.
        block->hold = 1;
        CarrierTable(block);
        // Index 12 also covers 13, and 14 covers 15, since each shelf reads its frequency and gain
        // together. Index 9 sends the wet level of hidden 0, and index 0 the sensitivity of hidden
        // 5 and 6.
        for (const int i : {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 12, 14}) {
            DynaUser(block, i);
        }
        DynaHidden(block, 1);
        // Sends span and lower limit together, so hidden 3 and 4 need no calls of their own.
        DynaHidden(block, 2);
        block->hold = 0;
    } else if (mode == UP_ENTRY_USER) {
        DynaUser(block, index);
    } else if (mode == UP_ENTRY_HIDDEN) {
        DynaHidden(block, index);
    }
}

void u5m_DRingEfDir(UP_CBlock_s* block) {
    const bool up = U(block, 6) == 0;
    const int16_t dir[2] = {static_cast<int16_t>(up ? 0x7FFF : 0), static_cast<int16_t>(up ? 0 : 0x7FFF)};
    Send(block, dir, tacm_ring_ldir);
    // The sensitivity factor depends on the direction, so it must be renewed with every switch.
    Sensitivity(block);
    // Opened last, once direction and sensitivity are in place, so the change itself stays muted.
    // 0x2000 is 8192, the value tc_ring_coef gives the same two registers.
    const int16_t out[2] = {0x2000, 0x2000};
    Send(block, out, tacm_ring_out);
}

const UP_EffectList u5m_RingList = {
    2,       u5m_RingGetConstPrm, u5m_RingVarPrmInfo, u5m_Ring,
    nullptr, u5m_RingPrmInfo,     u5m_RingTypInfo,    u5m_RingInputSteps,
};
