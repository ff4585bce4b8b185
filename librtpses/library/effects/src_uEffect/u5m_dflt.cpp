/*
 * Computes the dynamic filter's kernel words from the block's user and hidden parameters and sends
 * them to fixed slots. Each parameter index leads to a handler that reads all the values its words
 * depend on, so several indexes share one handler and setup needs to call it for just one of them.
 * The block's hold flag links setup with the direction change: while it is set the change is made
 * at once, otherwise the output is muted and a timer finishes the job. Nearly every word goes out
 * twice, to a pair of matching slots.
 */
#include "u5m_dflt.h"

#include <up_cnv.h>
#include <up_family_tables.h>
#include <up_filter_design.h>
#include <up_timer.h>

#include <algorithm>
#include <cmath>

// Resonance words: floor(32767 (1 - 2^(-i/16))).
const uint16_t tb_reso[128] = {
    0,     1389,  2719,  3993,  5213,  6381,  7500,  8571,  9597,  10579, 11520, 12421, 13283, 14109, 14900,
    15658, 16383, 17078, 17743, 18380, 18990, 19574, 20133, 20669, 21182, 21673, 22143, 22594, 23025, 23438,
    23833, 24212, 24575, 24922, 25255, 25573, 25878, 26170, 26450, 26718, 26974, 27220, 27455, 27680, 27896,
    28102, 28300, 28489, 28671, 28844, 29011, 29170, 29322, 29468, 29608, 29742, 29870, 29993, 30111, 30223,
    30331, 30434, 30533, 30628, 30719, 30805, 30889, 30968, 31044, 31117, 31187, 31254, 31318, 31380, 31439,
    31495, 31549, 31600, 31650, 31697, 31743, 31786, 31828, 31867, 31905, 31942, 31977, 32010, 32042, 32073,
    32103, 32131, 32158, 32183, 32208, 32232, 32255, 32276, 32297, 32317, 32336, 32354, 32372, 32388, 32404,
    32420, 32435, 32449, 32462, 32475, 32487, 32499, 32511, 32521, 32532, 32542, 32551, 32560, 32569, 32577,
    32585, 32593, 32601, 32608, 32614, 32621, 32627, 32633,
};
// High-cut zero words: 0 below 17, then half of floor(32767 (1 - 2^(-(i - 16)/8))), at most 16380.
const uint16_t tb_notch[128] = {
    0,     0,     0,     0,     0,     0,     0,     0,     0,     0,     0,     0,     0,     0,     0,
    0,     0,     1359,  2606,  3750,  4798,  5760,  6641,  7450,  8191,  8871,  9495,  10066, 10591, 11071,
    11512, 11916, 12287, 12627, 12939, 13225, 13487, 13727, 13948, 14150, 14335, 14505, 14661, 14804, 14935,
    15055, 15165, 15266, 15359, 15444, 15522, 15593, 15659, 15719, 15774, 15825, 15871, 15914, 15952, 15988,
    16021, 16051, 16079, 16104, 16127, 16148, 16168, 16186, 16202, 16217, 16231, 16243, 16255, 16266, 16275,
    16284, 16292, 16300, 16307, 16313, 16319, 16324, 16329, 16334, 16338, 16342, 16345, 16348, 16351, 16354,
    16356, 16358, 16360, 16362, 16364, 16366, 16367, 16368, 16370, 16371, 16372, 16373, 16373, 16374, 16375,
    16376, 16376, 16377, 16377, 16378, 16378, 16379, 16379, 16379, 16380, 16380, 16380, 16380, 16380, 16380,
    16380, 16380, 16380, 16380, 16380, 16380, 16380, 16380,
};

const uint8_t u5m_DFlt_tm[1152] = {};
const uint16_t u5m_DFlt_input_step[8] = {0, 8, 75, 85, 0, 0, 0, 0};

namespace {

// Slot and start value pairs. Some repeat what a handler sends later: slots 68 and 71 hold the
// 8192 that u5m_DFltEfDir restores, and slots 56 and 57 hold 0 and 32767, the layout for curve 0.
// Keep such pairs in step with the handlers.
constexpr UP_CoefInit tc_dflt_coef[25] = {
    {37, 32767}, {40, 32767},  {34, -32768}, {77, -32768}, {79, -32768}, {25, 0},    {67, 0},
    {43, 1024},  {69, -16384}, {80, 8192},   {84, -25095}, {8, 8192},    {15, 8192}, {68, 8192},
    {71, 8192},  {56, 0},      {57, 32767},  {29, 0},      {26, 2047},   {27, 2047}, {28, 16384},
    {66, 16384}, {58, -3277},  {0, 8192},    {7, 8192},
};

constexpr uint16_t taam_dflt[2] = {45, 48};
constexpr uint16_t tacm_dflt_mix2[4] = {75, 85, 52, 65};
// Six pairs, one per response position, with the two slots of a pair side by side. Mix fills words
// 2p and 2p + 1 for position p.
constexpr uint16_t tacm_dflt_mix1[12] = {51, 64, 50, 63, 49, 62, 48, 61, 47, 60, 46, 59};
constexpr uint16_t tacm_dflt_qlim[1] = {58};
constexpr uint16_t tacm_dflt_lsen[4] = {16, 17, 18, 19};
constexpr uint16_t tacm_dflt_loft[1] = {38};
constexpr uint16_t tacm_dflt_flt[1] = {66};
constexpr uint16_t tacm_dflt_notch[1] = {39};
constexpr uint16_t tacm_dflt_att[2] = {22, 23};
constexpr uint16_t tacm_dflt_rr[2] = {31, 32};
constexpr uint16_t tacm_dflt_gr[1] = {30};
constexpr uint16_t tacm_dflt_thsh[1] = {21};
constexpr uint16_t tacm_dflt_out[2] = {68, 71};
constexpr uint16_t tacm_dflt_ldir[2] = {42, 41};
constexpr uint16_t tacm_dflt_ladj[3] = {56, 57, 29};
constexpr uint16_t tacm_dflt_wetin[2] = {7, 15};
constexpr uint16_t tacm_dflt_eq0[3] = {3, 1, 2};
constexpr uint16_t tacm_dflt_eq2[3] = {11, 9, 10};
constexpr uint16_t tacm_dflt_eq1[3] = {6, 4, 5};
constexpr uint16_t tacm_dflt_eq3[3] = {14, 12, 13};

constexpr uint16_t tUsrPrmID[16] = {211, 212, 213, 342, 247, 248, 214, 215, 216, 8, 163, 163, 21, 22, 28, 29};
// Rows are minimum then maximum and share their index with tUsrPrmID. The minimum of 1 for
// parameter 9 keeps both mix arguments in Mix between 1 and 127.
constexpr uint16_t tUsrPrmLimit[16][2] = {{0, 5},   {0, 127}, {0, 127}, {0, 127}, {0, 127}, {0, 127},
                                          {0, 127}, {0, 1},   {0, 127}, {1, 127}, {0, 127}, {0, 127},
                                          {4, 40},  {52, 76}, {28, 58}, {52, 76}};
constexpr uint16_t tUsrHidPrmID[7] = {251, 268, 269, 272, 273, 270, 271};
constexpr uint16_t tUsrHidPrmLimit[7][2] = {{52, 76}, {40, 88}, {0, 7},  {0, 127},
                                            {0, 127}, {0, 127}, {0, 127}};

// Pair of response words each response selects, as positions in tacm_dflt_mix1: responses 0 to 5.
constexpr int kResponsePair[6] = {2, 1, 0, 4, 3, 5};

// Parameters held to their limits: the block clamps them already; a record that does not still never
// reaches past a table.
int U(const UP_CBlock_s* b, int i) {
    return std::clamp<int>(b->uprm[i], tUsrPrmLimit[i][0], tUsrPrmLimit[i][1]);
}

int H(const UP_CBlock_s* b, int i) {
    return std::clamp<int>(b->hprm[i], tUsrHidPrmLimit[i][0], tUsrHidPrmLimit[i][1]);
}

template <size_t N>
void Send(UP_CBlock_s* b, const int16_t* words, const uint16_t (&slots)[N]) {
    b->SendCoef(b, static_cast<int>(N), words, slots);
}

void Send1(UP_CBlock_s* b, int16_t word, const uint16_t (&slot)[1]) {
    Send(b, &word, slot);
}

void Sensitivity(UP_CBlock_s* b);

/** The dry and response words, the Q limit and the resonance (one handler for P0 and P9). */
void Mix(UP_CBlock_s* b);

void Resonance(UP_CBlock_s* b) {
    const int r = U(b, 3);
    Send1(b, static_cast<int16_t>(tb_reso[r]), tacm_dflt_flt);
    // Responses 0 and 1 get a zero here whatever the resonance is, which is why Mix has to call
    // this again when the response changes. With parameter 3 at 17 the words are 17078 and, for
    // responses 2 to 5, 1359.
    Send1(b, static_cast<int16_t>(U(b, 0) >= 2 ? tb_notch[r] : 0), tacm_dflt_notch);
}

void Mix(UP_CBlock_s* b) {
    const int16_t zero[2] = {0, 0};
    const uint16_t before[2] = {tacm_dflt_mix2[0], tacm_dflt_mix2[1]};
    Send(b, zero, before);
    // Block mode 1 overrides parameter 9 with the full wet value 127 and reports this as 1 in the
    // status field; other modes report 0.
    const bool full = b->mode == 1;
    b->status = full ? 1 : 0;
    const int w = full ? 127 : U(b, 9);
    // Dry and wet arguments add up to 128: a parameter 9 of 40 gives 88 for dry and 40 for wet.
    // Full wet still passes 1 for dry, not 0. The wet call also takes hidden parameter 0 where the
    // dry call has the fixed 64, so the trim affects the wet signal alone.
    const int16_t dry = up_GetWetCoe(0, 128 - w, 64, 2);
    const int16_t after[2] = {dry, dry};
    const uint16_t afterSlots[2] = {tacm_dflt_mix2[2], tacm_dflt_mix2[3]};
    Send(b, after, afterSlots);
    const int16_t wet = up_GetWetCoe(0, w, static_cast<uint16_t>(H(b, 0)), 2);
    const int response = U(b, 0);
    // All twelve words are sent, so the zeros switch off the pair of the previously selected
    // response in the same transfer.
    int16_t mix[12] = {};
    mix[2 * kResponsePair[response]] = wet;
    mix[2 * kResponsePair[response] + 1] = wet;
    Send(b, mix, tacm_dflt_mix1);
    Send1(b, static_cast<int16_t>(response == 3 || response == 5 ? 0 : -3277), tacm_dflt_qlim);
    Resonance(b);
}

void Sensitivity(UP_CBlock_s* b) {
    const bool down = U(b, 7) != 0;
    const float f = b->config == 1 ? (down ? 73.159f : 14.96f) : (down ? 134.676f : 74.976f);
    // The direction picks both the factor and the hidden trim, 6 for down and 5 for up, so this
    // must run again whenever parameter 7 changes.
    const float k = up_tDynaEfAdj[H(b, down ? 6 : 5)] * f * 127.0f * up_tDynaEfSens[U(b, 1)];
    // The clamp has to come before the cast, because converting a float outside the 16-bit range
    // to an integer is undefined in C++.
    const auto word = static_cast<int16_t>(std::clamp(std::trunc(k), -32768.0f, 32767.0f));
    const int16_t w[4] = {word, word, word, word};
    Send(b, w, tacm_dflt_lsen);
}

void Attack(UP_CBlock_s* b) {
    const uint32_t e = up_tEfAtk[U(b, 4)];
    // The 32-bit table entry is split into a 15-bit fraction, so that the low word never turns
    // negative, and the upper 16 bits. 0x00018000 gives 0x4000 and 1; the lowest bit of the entry
    // is dropped.
    const int16_t w[2] = {static_cast<int16_t>((e & 0xFFFFu) >> 1), static_cast<int16_t>(e >> 16)};
    Send(b, w, tacm_dflt_att);
}

void Release(UP_CBlock_s* b) {
    const uint32_t e = up_tEfRel[U(b, 5)];
    // Split at bit 15, unlike the attack: 0x00018000 gives 0 and 3 here. No bit is dropped from
    // the low part, but the high word stays positive only for entries below 0x40000000.
    const int16_t w[2] = {static_cast<int16_t>(e & 0x7FFFu), static_cast<int16_t>(e >> 15)};
    Send(b, w, tacm_dflt_rr);
}

void DirectionTimer(void* block) {
    u5m_DFltEfDir(static_cast<UP_CBlock_s*>(block));
}

/** A change while running silences the output now and completes at the next timer tick. */
void Direction(UP_CBlock_s* b) {
    if (b->hold == 1) {
        u5m_DFltEfDir(b);
        return;
    }
    const int16_t silent[2] = {0, 0};
    Send(b, silent, tacm_dflt_out);
    // The output stays at zero until the callback runs u5m_DFltEfDir, which reads parameter 7
    // afresh, so the value stored at that moment counts. The timer keeps the block pointer, so the
    // block must still exist when it fires.
    up_TimerAttach(&b->timers[1], DirectionTimer, b, 1, 0);
}

void Eq(UP_CBlock_s* b, bool low) {
    // up_SetIIR gets a buffer of five words, while each slot list takes the first three. Both
    // members of a parameter pair are read, so a change of either one recomputes the whole
    // section.
    int16_t w[5] = {};
    if (low) {
        up_SetIIR(b->sampleRate, 1, 1, 1, 2, U(b, 12), U(b, 13), 7, w);
        Send(b, w, tacm_dflt_eq0);
        Send(b, w, tacm_dflt_eq2);
    } else {
        up_SetIIR(b->sampleRate, 1, 2, 2, 3, U(b, 14), U(b, 15), 7, w);
        Send(b, w, tacm_dflt_eq1);
        Send(b, w, tacm_dflt_eq3);
    }
}

void User(UP_CBlock_s* b, int index) {
    switch (index) {
        case 0:
        case 9:
            Mix(b);
            break;
        case 1:
            Sensitivity(b);
            break;
        case 2:
            // The result runs from 0 to 127 * 129 = 16383.
            Send1(b, static_cast<int16_t>(U(b, 2) * 129), tacm_dflt_loft);
            break;
        case 3:
            Resonance(b);
            break;
        case 4:
            Attack(b);
            break;
        case 5:
            Release(b);
            break;
        case 6:
            Send1(b, static_cast<int16_t>(U(b, 6)), tacm_dflt_gr);
            break;
        case 7:
            Direction(b);
            break;
        case 8:
            Send1(b, static_cast<int16_t>(std::trunc(up_tDynaEfSens[U(b, 8)] * 32767.0f)), tacm_dflt_thsh);
            break;
        case 12:
        case 13:
            Eq(b, true);
            break;
        case 14:
        case 15:
            Eq(b, false);
            break;
        default:
            break;  // 10 and 11 are accepted and never read
    }
}

void Hidden(UP_CBlock_s* b, int index) {
    switch (index) {
        case 0:
            Mix(b);
            break;
        case 1: {
            // The level coefficient is halved unless the block's configuration is 1.
            const int s = b->config == 1 ? 0 : 1;
            const float g = static_cast<float>(up_GetLvlCoe(static_cast<int16_t>(b->level), 2) >> s);
            // Hidden parameter 1 runs from 40 to 88, so subtracting 40 gives table indexes 0 to
            // 48; a value of 64 reads entry 24. The limits and the table must change together.
            const auto word = static_cast<int16_t>(std::clamp(
                std::trunc(g * up_tPowFil[static_cast<size_t>(H(b, 1) - 40)]), -32768.0f, 32767.0f));
            const int16_t w[2] = {word, word};
            Send(b, w, tacm_dflt_wetin);
            break;
        }
        case 2:
        case 3:
        case 4: {
            const auto scale = static_cast<int32_t>(std::trunc(H(b, 3) * 258.00787));
            const auto offset = static_cast<int32_t>(std::trunc(H(b, 4) * 258.00787));
            // The range never goes below zero, even when the offset is the larger value. With
            // hidden parameters 3 and 4 at 100 and 20, scale is 25800, offset 5160 and d 20640;
            // swapped, d becomes 0 and the offset 25800.
            const int16_t d = std::max<int16_t>(static_cast<int16_t>(scale - offset), 0);
            const int curve = H(b, 2);
            // Curve 0 puts the range in the second word and any other curve in the first, with the
            // unused one zeroed so that the two paths are not added together.
            const int16_t w[3] = {curve == 0 ? int16_t{0} : d, curve == 0 ? d : int16_t{0},
                                  static_cast<int16_t>(offset)};
            Send(b, w, tacm_dflt_ladj);
            if (curve != 0) {
                // The chosen curve goes to the block table, which this kernel does not read: with a curve
                // the envelope then contributes only its offset.
                b->SendHalt(b, 1);
                // Curves 1 to 7 use tables 0 to 6, as curve 0 has none. The transfer sits between
                // the two halt calls, so an early exit added here would leave the halt on.
                b->SendBlockTbl(b, b->tableBase, 1025,
                                reinterpret_cast<const int16_t*>(up_tDynaEf[curve - 1]));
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

void u5m_DFltGetConstPrm(UP_CBlock_s* /*block*/, UP_ConstPrm* out) {
    up_MakeConstPrm(out, sizeof(tc_dflt_coef), tc_dflt_coef, 0, nullptr, 0, nullptr, 0, nullptr);
}

// Only which values 0 and 1 write the count; for other values a null ids pointer is the sign that
// there is no list.
void u5m_DFltPrmInfo(UP_CBlock_s* /*block*/, int which, UP_PrmInfo_s* out) {
    if (which == 0) {
        out->count = 16;
        out->ids = tUsrPrmID;
    } else if (which == 1) {
        out->count = 7;
        out->ids = tUsrHidPrmID;
    } else {
        out->ids = nullptr;
    }
}

// Limits are stored as minimum, maximum, so user parameter 12 answers 40 or 4. An unknown request
// or index answers 0, which is also a valid minimum, so a caller can't detect an error from the
// result.
uint16_t u5m_DFltVarPrmInfo(UP_CBlock_s* /*block*/, int what, int index) {
    if ((what == UP_PRM_USER_MAX || what == UP_PRM_USER_MIN) && index >= 0 && index <= 15) {
        return tUsrPrmLimit[index][what == UP_PRM_USER_MAX ? 1 : 0];
    }
    if ((what == UP_PRM_HIDDEN_MAX || what == UP_PRM_HIDDEN_MIN) && index >= 0 && index <= 6) {
        return tUsrHidPrmLimit[index][what == UP_PRM_HIDDEN_MAX ? 1 : 0];
    }
    return 0;
}

uint16_t u5m_DFltTypInfo(UP_CBlock_s* /*block*/, int what) {
    return what == 0 ? uint16_t{0x6D00} : uint16_t{0};
}

void u5m_DFlt(UP_CBlock_s* block, int mode, int index) {
    if (block->localType == 0) {
        // Mode and index are cut to their low 8 bits, so an index of 0x102 acts as 2.
        u5m_DynaFilter(block, mode & 0xFF, index & 0xFF);
    }
}

void u5m_DynaFilter(UP_CBlock_s* b, int mode, int index) {
    if (mode == UP_ENTRY_SETUP) {
        // Must be set before parameter 7 is handled: otherwise Direction would mute the output and
        // leave it to the timer instead of finishing during setup.
        b->hold = 1;
        const uint32_t table[2] = {b->tableBase, b->tableBase};
        b->SendAdrs(b, 2, table, taam_dflt);
        // Index 9 is left out because index 0 already runs Mix, 13 and 15 because 12 and 14 send
        // the complete Eq sections, and 10 and 11 because they carry nothing. Likewise, hidden 0
        // is read by Mix, 3 and 4 are covered by hidden 2, and 5 and 6 by Sensitivity.
        for (const int i : {0, 1, 2, 3, 4, 5, 6, 7, 8, 12, 14}) {
            User(b, i);
        }
        Hidden(b, 1);
        Hidden(b, 2);
        b->hold = 0;
    } else if (mode == UP_ENTRY_USER) {
        User(b, index);
    } else if (mode == UP_ENTRY_HIDDEN) {
        Hidden(b, index);
    }
}

void u5m_DFltEfDir(UP_CBlock_s* b) {
    // The raw value: one outside 0 and 1 leaves the direction as it was.
    if (b->uprm[7] == 0 || b->uprm[7] == 1) {
        const int16_t w[2] = {static_cast<int16_t>(b->uprm[7] == 0 ? 32767 : 0),
                              static_cast<int16_t>(b->uprm[7] == 0 ? 0 : 32767)};
        Send(b, w, tacm_dflt_ldir);
    }
    // The output is raised last, after the direction and sensitivity words, so that a muted change
    // is not heard half done.
    Sensitivity(b);
    const int16_t level[2] = {8192, 8192};
    Send(b, level, tacm_dflt_out);
}

const UP_EffectList u5m_DFltList = {
    1,           u5m_DFltGetConstPrm, u5m_DFltVarPrmInfo, u5m_DFlt,
    u5m_DFlt_tm, u5m_DFltPrmInfo,     u5m_DFltTypInfo,    u5m_DFlt_input_step};
