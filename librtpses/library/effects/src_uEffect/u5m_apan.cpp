/*
 * Turns a block's active values into coefficient, LFO and delay address words and sends them
 * through function pointers held in the block; no audio passes through here. Set-up, parameter
 * changes and events enter by u5m_APan, and User picks the handler that rebuilds the words a
 * changed value affects. Handlers reread the parameters on every call, while the LFO words stay in
 * the block, so one handler can alter part of a word another has written. Each filter is designed
 * once and sent to both channels.
 */
#include "u5m_apan.h"

#include <up_cnv.h>
#include <up_filter_design.h>
#include <up_lfo_words.h>

#include <algorithm>

// Indexed by P4, so the 29 entries must match its limit of 28. Wave computes kPulseBase + 32 *
// entry: the last entry gives 2730 + 32 * 750 = 26730, and an entry above 938 would overflow the
// signed 16-bit word.
const uint16_t up_tTransLfoWave[29] = {1,  3,  5,  7,  9,  11, 13, 15, 17,  19,  21,  23,  25,  27, 29,
                                       31, 33, 35, 45, 50, 65, 80, 95, 110, 130, 150, 170, 200, 750};

const uint16_t u5m_APanInputSteps[8] = {1, 19, 54, 58};

namespace {

// Pairs of slot and word. Slots 62, 66 and 63 are those of tacm_apan_mixin, so Input replaces
// their words during set-up; 1, 19, 57 and 61 are in no slot list below and keep the words given
// here.
constexpr UP_CoefInit tc_apan_coef[7] = {{1, 8192},  {19, 8192}, {57, 8192}, {61, 8192},
                                         {62, 8192}, {66, 8192}, {63, 0}};
// The same layout as the mono branch of Input, listed in the slot order of tadm_apan_dly.
constexpr UP_AdrsInit tc_apan_adrs[6] = {{63, 1}, {3, 2}, {6, 2}, {66, 0}, {21, 2}, {24, 2}};

// Ordered as the words in Mix: two wet slots, then two pairs for the dry signal.
constexpr uint16_t tacm_apan_mixout[6] = {56, 60, 54, 58, 55, 59};
constexpr uint16_t tacm_apan_amd[2] = {37, 38};
constexpr uint16_t tacm_apan_pmd[2] = {0, 18};
constexpr uint16_t tacm_apan_st[2] = {43, 45};
constexpr uint16_t tacm_apan_ofst[2] = {44, 46};
constexpr uint16_t tacm_apan_wvvol[6] = {40, 39, 47, 48, 49, 50};
// Sections 0 to 2 are the left chain and 3 to 5 the right. The slot order follows the word order
// of up_SetIIR, whose first word goes to the highest slot of a section, so these lists must not be
// sorted.
constexpr uint16_t tacm_apan_eq0[5] = {6, 2, 3, 4, 5};
constexpr uint16_t tacm_apan_eq3[5] = {24, 20, 21, 22, 23};
constexpr uint16_t tacm_apan_eq1[5] = {11, 7, 8, 9, 10};
constexpr uint16_t tacm_apan_eq4[5] = {29, 25, 26, 27, 28};
constexpr uint16_t tacm_apan_eq2[5] = {16, 12, 13, 14, 15};
constexpr uint16_t tacm_apan_eq5[5] = {34, 30, 31, 32, 33};
constexpr uint16_t tacm_apan_mixin[3] = {62, 66, 63};
constexpr uint16_t tadm_apan_dly[6] = {63, 3, 6, 66, 21, 24};

constexpr uint16_t kTypeIds[2] = {0x4701, 0x7901};
// Limit 65533: the LFO restart selection, offered only in configuration 1.
constexpr uint16_t kRestart = 65533;
// One row per local type. The rows differ only in entry 0, the rate, and entry 15, the LFO restart
// choice.
constexpr uint16_t tUsrPrmID[2][16] = {
    {39, 59, 60, 61, 220, 21, 22, 28, 29, 164, 24, 25, 27, 163, 46, 163},
    {304, 59, 60, 61, 220, 21, 22, 28, 29, 164, 24, 25, 27, 163, 46, 305},
};
// Indexed by row, parameter and then 0 for the minimum or 1 for the maximum. P clamps with these
// cells, so widening one also widens the index into the table that the parameter reads.
constexpr uint16_t tUsrPrmLimit[2][16][2] = {
    {{0, 127},
     {0, 127},
     {0, 127},
     {0, 5},
     {0, 28},
     {4, 40},
     {52, 76},
     {28, 58},
     {52, 76},
     {0, 127},
     {14, 54},
     {52, 76},
     {1, 120},
     {0, 0},
     {0, 1},
     {0, 0}},
    {{5, 29},
     {0, 127},
     {0, 127},
     {0, 5},
     {0, 28},
     {4, 40},
     {52, 76},
     {28, 58},
     {52, 76},
     {0, 127},
     {14, 54},
     {52, 76},
     {1, 120},
     {0, 0},
     {0, 1},
     {0, kRestart}},
};
constexpr uint16_t tUsrPrmLimitTblSel[2] = {0, 1};
constexpr uint16_t tUsrHidPrmID[1] = {251};

constexpr uint16_t kLfos[4] = {0, 1, 2, 3};
/** The pulse shape's base gain: 2047.9375 x sqrt(1.7778199911117554), truncated. */
constexpr int kPulseBase = 2730;

// A local type above 1 falls back to row 0, which keeps the table reads in bounds.
int Row(const UP_CBlock_s* b) {
    return tUsrPrmLimitTblSel[b->localType > 1 ? 0 : b->localType];
}

/** The active value, held inside the type's limits so that every table read stays in its table. */
int P(const UP_CBlock_s* b, int i) {
    // kRestart is a marker and not a bound, so it is swapped for the real top value 2 before
    // clamping.
    const uint16_t(&limit)[2] = tUsrPrmLimit[Row(b)][i];
    const uint16_t top = limit[1] == kRestart ? uint16_t{2} : limit[1];
    return std::clamp<int>(b->uprm[i], limit[0], top);
}

// N is deduced from both arrays, so a word list and a slot list of different lengths do not
// compile.
template <size_t N>
void Send(UP_CBlock_s* b, const int16_t (&words)[N], const uint16_t (&slots)[N]) {
    b->SendCoef(b, static_cast<int>(N), words, slots);
}

uint16_t* LfoWords(UP_CBlock_s* b, int k) {
    return b->lfo + 2 * k;
}

void Section(UP_CBlock_s* b, int shift, int kind, int f, int g, int q, const uint16_t (&left)[5],
             const uint16_t (&right)[5]) {
    int16_t w[5] = {};
    up_SetIIR(b->sampleRate, 2, shift, shift, kind, f & 0xFF, g & 0xFF, q & 0xFF, w);
    Send(b, w, left);
    Send(b, w, right);
}

void Rate(UP_CBlock_s* b) {
    if (b->localType == 1) {
        const uint16_t code = up_CnvTempoNoteToSwpRegHz(b->tempo, P(b, 0)) & 0x03FFu;
        for (int k = 0; k < 4; ++k) {
            uint16_t* w = LfoWords(b, k);
            // Keeps bit 10 of the stored word and replaces the ten rate bits: a word of 0x0412
            // with code 0x123 becomes 0x0523. The remaining high bits are cleared.
            w[0] = static_cast<uint16_t>((w[0] & 0x0400u) | code);
        }
    } else {
        for (int k = 0; k < 4; ++k) {
            up_SetLfo(1, P(b, 0), 0, LfoWords(b, k));
        }
    }
    b->SendLfo(b, 1, 4, kLfos);
}

void GainDepth(UP_CBlock_s* b) {
    // The negative sign lets full depth fit: 127 gives -32768, whose positive counterpart would
    // overflow int16_t. A value of 64 gives -16513.
    const auto g = static_cast<int16_t>(-(P(b, 1) * 32768 / 127));
    const int16_t w[2] = {g, g};
    Send(b, w, tacm_apan_amd);
}

void DelayDepth(UP_CBlock_s* b) {
    const int p3 = P(b, 3);
    // Only directions 3 and 4 modulate the delay; the others send 0. The mask drops the two low
    // bits, so the depth moves in steps of four: 3 gives 0, and 127 becomes 124 * 128 / 127 = 124.
    const auto d = static_cast<int16_t>(
        p3 == 3 || p3 == 4 ? (static_cast<unsigned>(P(b, 2)) & 0x3FCu) * 128u / 127u : 0u);
    const int16_t w[2] = {d, d};
    Send(b, w, tacm_apan_pmd);
}

void Wave(UP_CBlock_s* b) {
    const int p4 = P(b, 4);
    // Direction 5: the sine, scaled and offset into a pulse; else the triangle clipped to a trapezoid.
    const bool pulse = P(b, 3) == 5;
    // For the trapezoid P4 gives 2048 to 2496, a far narrower range than the pulse gains.
    const auto shaping =
        static_cast<int16_t>(pulse ? kPulseBase + 32 * up_tTransLfoWave[p4] : 2048 + 16 * p4);
    const auto scale = static_cast<int16_t>(pulse ? 15360 : 32767);
    const auto offset = static_cast<int16_t>(pulse ? -14336 : 0);
    const int16_t scales[2] = {scale, scale};
    const int16_t offsets[2] = {offset, offset};
    // The first two weights switch between the wave sources, with one of them always 0; the other
    // four carry the same shaping gain.
    const int16_t weights[6] = {static_cast<int16_t>(pulse ? 0 : 16383),
                                static_cast<int16_t>(pulse ? 32767 : 0),
                                shaping,
                                shaping,
                                shaping,
                                shaping};
    Send(b, scales, tacm_apan_st);
    Send(b, offsets, tacm_apan_ofst);
    Send(b, weights, tacm_apan_wvvol);
}

/** Phase values of the left (LFOs 0, 1) and right (LFOs 2, 3) pairs for each direction. */
constexpr int kPhases[6][2] = {{64, 124}, {84, 64}, {64, 84}, {94, 64}, {64, 94}, {64, 124}};

// DelayDepth and Wave both depend on the direction, so a new direction has to resend their words
// too. Set-up relies on this and leaves parameters 1, 2 and 4 out of its list.
void Direction(UP_CBlock_s* b) {
    const int* phase = kPhases[P(b, 3)];
    for (int k = 0; k < 4; ++k) {
        // LFOs of one channel share a phase value, so sine and triangle stay aligned. Direction 1
        // gives 84 to the left pair and 64 to the right, and direction 2 swaps them.
        up_SetLfo(4, phase[k < 2 ? 0 : 1], 0, LfoWords(b, k));
    }
    b->SendLfo(b, 3, 4, kLfos);
    GainDepth(b);
    DelayDepth(b);
    Wave(b);
}

void Input(UP_CBlock_s* b) {
    if (P(b, 14) == 0) {
        // Mono sum on the left chain; each right write lands where the next left write goes, so the one
        // line holds the sum and both sides read it.
        const int16_t mix[3] = {0x4000, 0, 0x4000};
        const uint32_t a[6] = {1, 2, 2, 0, 2, 2};
        Send(b, mix, tacm_apan_mixin);
        b->SendAdrs(b, 6, a, tadm_apan_dly);
    } else {
        // Each channel gets half of the memory, with the right addresses equal to the left ones
        // plus h. With 1000 samples the right side uses 501, 502 and 502. The third mix word, the
        // right input's share in the left chain, is 0 here.
        const uint32_t h = b->GetMemSize(b) / 2;
        const int16_t mix[3] = {32767, 32767, 0};
        const uint32_t a[6] = {1, 2, 2, h + 1, h + 2, h + 2};
        Send(b, mix, tacm_apan_mixin);
        b->SendAdrs(b, 6, a, tadm_apan_dly);
    }
}

/** Fully wet: the wet level from H0, nothing of the dry signal before or after the EQ. */
void Mix(UP_CBlock_s* b) {
    const auto h0 = static_cast<uint16_t>(std::clamp<int>(b->hprm[0], 52, 76));
    const int16_t w = up_GetWetCoe(0, 127, h0, 2);
    const int16_t d = up_GetWetCoe(0, 1, 64, 2);
    const int16_t words[6] = {w, w, 0, 0, d, d};
    Send(b, words, tacm_apan_mixout);
}

// A filter is designed from all its values at once, so each of its parameters leads to the same
// Section call. Parameter 15 has no branch because it is read when an event arrives.
void User(UP_CBlock_s* b, int index) {
    switch (index) {
        case 0:
            Rate(b);
            break;
        case 1:
            GainDepth(b);
            break;
        case 2:
            DelayDepth(b);
            break;
        case 3:
            Direction(b);
            break;
        case 4:
            Wave(b);
            break;
        case 5:
        case 6:
            Section(b, 1, 2, P(b, 5), P(b, 6), 7, tacm_apan_eq0, tacm_apan_eq3);
            break;
        case 7:
        case 8:
            Section(b, 4, 3, P(b, 7), P(b, 8), 7, tacm_apan_eq2, tacm_apan_eq5);
            break;
        case 10:
        case 11:
        case 12:
            Section(b, 2, 10, P(b, 10), P(b, 11), P(b, 12), tacm_apan_eq1, tacm_apan_eq4);
            break;
        case 14:
            Input(b);
            break;
        default:
            break;
    }
}

}  // namespace

void u5m_APanGetConstPrm(UP_CBlock_s* /*block*/, UP_ConstPrm* out) {
    // The table sizes are passed in bytes, not in entries.
    up_MakeConstPrm(out, sizeof tc_apan_coef, tc_apan_coef, sizeof tc_apan_adrs, tc_apan_adrs, 0, nullptr, 0,
                    nullptr);
}

void u5m_APanPrmInfo(UP_CBlock_s* block, int which, UP_PrmInfo_s* out) {
    if (which == 0) {
        out->count = 16;
        out->ids = tUsrPrmID[Row(block)];
    } else if (which == 1) {
        out->count = 1;
        out->ids = tUsrHidPrmID;
    } else {
        out->count = 0;
        out->ids = nullptr;
    }
}

// An index outside the list, or an unknown request, returns 0. The hidden range of 52 to 76 must
// agree with the clamp in Mix.
uint16_t u5m_APanVarPrmInfo(UP_CBlock_s* block, int what, int index) {
    if (index < 0) {
        return 0;
    }
    switch (what) {
        case UP_PRM_USER_MAX:
        case UP_PRM_USER_MIN: {
            if (index > 15) {
                return 0;
            }
            const uint16_t v = tUsrPrmLimit[Row(block)][index][what == UP_PRM_USER_MAX ? 1 : 0];
            // The restart choice reports a maximum of 2 in configuration 1 and 0 elsewhere, which
            // leaves a range of 0 to 0.
            return v == kRestart ? (block->config == 1 ? uint16_t{2} : uint16_t{0}) : v;
        }
        case UP_PRM_HIDDEN_MAX:
            return index == 0 ? uint16_t{76} : uint16_t{0};
        case UP_PRM_HIDDEN_MIN:
            return index == 0 ? uint16_t{52} : uint16_t{0};
        default:
            return 0;
    }
}

uint16_t u5m_APanTypInfo(UP_CBlock_s* block, int what) {
    return what == 0 && block->localType < 2 ? kTypeIds[block->localType] : uint16_t{0};
}

void u5m_APan(UP_CBlock_s* block, int mode, int index) {
    if (block->localType <= 1) {
        u5m_AutoPan2(block, mode, index);
    }
}

void u5m_AutoPan2(UP_CBlock_s* block, int mode, int index) {
    if (mode == UP_ENTRY_SETUP) {
        block->hold = 1;
        for (const int k : {0, 2}) {
            up_SetLfo(3, 4, 0, LfoWords(block, k));  // sine
        }
        for (const int k : {1, 3}) {
            up_SetLfo(3, 0, 0, LfoWords(block, k));  // triangle
        }
        block->SendLfo(block, 2, 4, kLfos);
        Mix(block);
        // One index per handler is enough: 5 stands for 5 and 6, 7 for 7 and 8, 10 for 10 to 12,
        // and 3 also covers 1, 2 and 4.
        for (const int i : {0, 3, 5, 7, 10, 14}) {
            User(block, i);
        }
        block->hold = 0;
    } else if (mode == UP_ENTRY_USER) {
        User(block, index);
    } else if (mode == UP_ENTRY_HIDDEN && index == 0) {
        // A wet level change takes effect at once, as in every other family.
        Mix(block);
    } else if (mode == UP_ENTRY_EVENT && block->localType == 1) {
        // Event 11 recomputes the rate from the block's current tempo. Events 12 and 13 reset the
        // LFOs only when the restart choice is 1 or 2 respectively; with 0 neither does.
        const int restart = P(block, 15);
        if (index == 11) {
            Rate(block);
        } else if ((index == 12 && restart == 1) || (index == 13 && restart == 2)) {
            block->SendLfoReset(block);
        }
    }
}

const UP_EffectList u5m_APanList = {
    2,       u5m_APanGetConstPrm, u5m_APanVarPrmInfo, u5m_APan,
    nullptr, u5m_APanPrmInfo,     u5m_APanTypInfo,    u5m_APanInputSteps,
};
