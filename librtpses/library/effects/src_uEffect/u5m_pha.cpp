/*
 * Turns the phaser's user and hidden parameters into coefficient and LFO words and sends them
 * through the block's callbacks. u5m_Pha picks the series or parallel entry by local type, and
 * both run through Entry, which either sends a full setup or routes one changed parameter or event
 * to its handler. Handlers read the record through clamping helpers and recompute every word that
 * depends on the changed value, so a handler can be run again at any time. The LFO words live in
 * the block and are partly kept between calls.
 */
#include "u5m_pha.h"

#include <up_cnv.h>
#include <up_filter_design.h>
#include <up_lfo_words.h>

#include <algorithm>

// S <= 4: two stages on each chain; 5..13: chain A grows to 11 ahead of two on chain B; 14..22: chain A
// restarts at 3 and grows while chain B runs all 11.
const uint16_t up_tPha1Stage[23][2] = {
    {512, 512}, {512, 512}, {512, 512}, {512, 512}, {512, 512}, {256, 512}, {128, 512}, {64, 512},
    {32, 512},  {16, 512},  {8, 512},   {4, 512},   {2, 512},   {1, 512},   {256, 1},   {128, 1},
    {64, 1},    {32, 1},    {16, 1},    {8, 1},     {4, 1},     {2, 1},     {1, 1},
};
// S <= 3: three stages per chain, then one more per step up to 11.
const uint16_t up_tPha2Stage[12][2] = {
    {256, 256}, {256, 256}, {256, 256}, {256, 256}, {128, 128}, {64, 64},
    {32, 32},   {16, 16},   {8, 8},     {4, 4},     {2, 2},     {1, 1},
};

const uint8_t tmm_pha[1152] = {};
const uint16_t u5m_Pha_input_step[8] = {12, 19, 0, 0, 0, 0, 0, 0};

namespace {

constexpr UP_CoefInit tc_coef0[6] = {{12, 8192}, {19, 8192}, {66, 8192}, {53, 8192}, {9, 32766}, {11, 32766}};
// Must stay as long as tc_coef0, because u5m_PhaGetConstPrm reports tc_coef0's size for either
// table.
constexpr UP_CoefInit tc_coef1[6] = {{12, 8192}, {19, 8192}, {66, 8192}, {53, 8192}, {9, 32766}, {11, 32766}};
constexpr UP_LfoInit tc_lfo0[1] = {{0, 0xAC00, 0x0000}};

// Slot lists pair by position with the words their sender builds: Sweep's left offset, right
// offset, left depth and right depth go to slots 2, 5, 1 and 4. The compiler checks the lengths
// but not the order.
constexpr uint16_t tacm_pha_od[4] = {2, 5, 1, 4};
constexpr uint16_t tacm_pha_fbg[4] = {69, 70, 83, 84};
constexpr uint16_t tacm_pha_eq0[3] = {14, 13, 15};
constexpr uint16_t tacm_pha_eq2[3] = {21, 20, 22};
constexpr uint16_t tacm_pha_eq1[3] = {17, 16, 18};
constexpr uint16_t tacm_pha_eq3[3] = {24, 23, 25};
constexpr uint16_t tacm_pha_eq4[5] = {61, 59, 60, 62, 63};
constexpr uint16_t tacm_pha_eq5[5] = {48, 46, 47, 49, 50};
// Ten taps of chain A, then ten of chain B, each in mask bit order: bit 0 is slot 35 or 45, bit 9
// is slot 26 or 36.
constexpr uint16_t tacm_pha_tap[20] = {35, 34, 33, 32, 31, 30, 29, 28, 27, 26,
                                       45, 44, 43, 42, 41, 40, 39, 38, 37, 36};
constexpr uint16_t tacm_pha_mix[5] = {54, 55, 56, 57, 58};
constexpr uint16_t tacm_pha_dw[4] = {65, 64, 52, 51};
constexpr uint16_t tacm_pha_ig[3] = {67, 68, 82};
constexpr uint16_t tacm_pha_pha[2] = {0, 3};

constexpr uint8_t tUsrPrmLimitTblSel[4] = {0, 1, 2, 3};
constexpr uint8_t tConstPrmTblSel[4] = {0, 1, 1, 0};
constexpr uint16_t tTypeID[4] = {0x4800, 0x4808, 0x6C00, 0xA600};

// Columns are the parameter indexes that User switches on. Id 163 stands just where tUsrPrmLimit
// has {0, 0}, so U reads 0 there whatever the record holds.
constexpr uint16_t tUsrPrmID[4][16] = {
    {39, 40, 62, 13, 163, 21, 22, 28, 29, 8, 63, 3, 163, 163, 163, 163},
    {39, 40, 62, 13, 163, 21, 22, 28, 29, 8, 63, 163, 41, 163, 163, 163},
    {304, 40, 62, 13, 305, 21, 22, 28, 29, 8, 63, 163, 41, 163, 163, 163},
    {304, 40, 62, 13, 305, 21, 22, 28, 29, 8, 63, 3, 163, 163, 163, 163},
};
/** 65533 marks a maximum the list answers from `config`. */
constexpr uint16_t kSpecialMax = 65533;
// clang-format off
constexpr uint16_t tUsrPrmLimit[4][16][2] = {
    {{0, 127}, {0, 127}, {0, 127}, {1, 127}, {0, 0}, {4, 40}, {52, 76}, {28, 58}, {52, 76}, {1, 127}, {4, 22},
     {0, 1}, {0, 0}, {0, 0}, {0, 0}, {0, 0}},
    {{0, 127}, {0, 127}, {0, 127}, {1, 127}, {0, 0}, {4, 40}, {52, 76}, {28, 58}, {52, 76}, {1, 127}, {3, 11},
     {0, 0}, {4, 124}, {0, 0}, {0, 0}, {0, 0}},
    {{5, 29}, {0, 127}, {0, 127}, {1, 127}, {0, kSpecialMax}, {4, 40}, {52, 76}, {28, 58}, {52, 76}, {1, 127},
     {3, 11}, {0, 0}, {4, 124}, {0, 0}, {0, 0}, {0, 0}},
    {{5, 29}, {0, 127}, {0, 127}, {1, 127}, {0, kSpecialMax}, {4, 40}, {52, 76}, {28, 58}, {52, 76}, {1, 127},
     {4, 22}, {0, 1}, {0, 0}, {0, 0}, {0, 0}, {0, 0}},
};
// clang-format on
constexpr uint16_t tUsrHidPrmID[5] = {251, 250, 253, 254, 255};
constexpr uint16_t tUsrHidPrmLimit[5][2] = {{52, 76}, {52, 76}, {14, 54}, {52, 76}, {1, 120}};

// Local types above 3 use row 3, which keeps lookups inside the tables.
int Row(const UP_CBlock_s* b) {
    return tUsrPrmLimitTblSel[std::min<int>(b->localType, 3)];
}

uint16_t UserLimit(const UP_CBlock_s* b, int i, int k) {
    const uint16_t v = tUsrPrmLimit[Row(b)][i][k];
    if (v != kSpecialMax) {
        return v;
    }
    // Applies to parameter 4 of the tempo types. With any config but 1 its range is 0 to 0, so the
    // LFO resets in Event can't fire.
    return b->config == 1 ? uint16_t{2} : uint16_t{0};
}

// Parameters held to their limits: the block clamps them already; a record that does not still never
// reaches past a table.
int U(const UP_CBlock_s* b, int i) {
    return std::clamp<int>(b->uprm[i], UserLimit(b, i, 0), UserLimit(b, i, 1));
}

int H(const UP_CBlock_s* b, int i) {
    return std::clamp<int>(b->hprm[i], tUsrHidPrmLimit[i][0], tUsrHidPrmLimit[i][1]);
}

template <size_t N>
void Send(UP_CBlock_s* b, const int16_t (&words)[N], const uint16_t (&slots)[N]) {
    b->SendCoef(b, static_cast<int>(N), words, slots);
}

bool Series(const UP_CBlock_s* b) {
    return b->localType == 0 || b->localType == 3;
}

bool Tempo(const UP_CBlock_s* b) {
    return b->localType == 2 || b->localType == 3;
}

// For tempo types the low ten bits of LFO word 0 come from the note code, bit 10 keeps its present
// value and the rest are cleared: 0x0400 with code 0x0123 gives 0x0523.
void Rate(UP_CBlock_s* b) {
    uint16_t* w = b->lfo;
    if (Tempo(b)) {
        const uint16_t code = up_CnvTempoNoteToSwpRegHz(b->tempo, U(b, 0));
        w[0] = static_cast<uint16_t>((code & 0x03FFu) | (w[0] & 0x0400u));
    } else {
        up_SetLfo(1, U(b, 0), 0, w);
    }
    static constexpr uint16_t kLfo0[1] = {0};
    b->SendLfo(b, 1, 1, kLfo0);
}

/** Offset and depth per side; the right side's offset runs on a slightly smaller scale in parallel. */
void Sweep(UP_CBlock_s* b) {
    // Depth is scaled to the room left above the offset, so offset plus depth can't pass 32767.
    // Offset 64 gives 16512 on the left and leaves 16255; depth 127 uses all of that, depth 64
    // gives 8191. The top offset, 127, gives 32766, which still fits a word.
    const int depth = U(b, 1);
    const int offset = U(b, 2);
    const int wL = 258 * offset;
    const int wR = (Series(b) ? 258 : 242) * offset;
    const int16_t w[4] = {static_cast<int16_t>(wL), static_cast<int16_t>(wR),
                          static_cast<int16_t>(depth * (32767 - wL) / 127),
                          static_cast<int16_t>(depth * (32767 - wR) / 127)};
    Send(b, w, tacm_pha_od);
}

void Feedback(UP_CBlock_s* b) {
    const int16_t fb = up_CalFb(b->config == 1 ? 516 : 500, U(b, 3));
    // Series: chain B hears chain A at unity and the end of chain B feeds the input of chain A; parallel:
    // each chain feeds back on itself.
    const int16_t series[4] = {0, fb, 0, 32767};
    const int16_t parallel[4] = {fb, 0, fb, 0};
    Send(b, Series(b) ? series : parallel, tacm_pha_fbg);
}

// Each shelf depends on two parameters and the sample rate, so a change to either parameter redoes
// the whole section. Its first three words go to two slot lists.
void Shelf(UP_CBlock_s* b, bool low) {
    int16_t w[5] = {};
    if (low) {
        up_SetIIR(b->sampleRate, 1, 1, 0, 2, U(b, 5), U(b, 6), 0, w);
    } else {
        up_SetIIR(b->sampleRate, 1, 2, 0, 3, U(b, 7), U(b, 8), 0, w);
    }
    const int16_t words[3] = {w[0], w[1], w[2]};
    Send(b, words, low ? tacm_pha_eq0 : tacm_pha_eq1);
    Send(b, words, low ? tacm_pha_eq2 : tacm_pha_eq3);
}

// Mode 1 overrides parameter 9 with 127. The dry level mirrors the wet one: 64 gives 64 for both,
// and 127 leaves 1 for dry, never 0. Hidden parameter 0 affects only the wet word.
void DryWet(UP_CBlock_s* b) {
    const bool full = b->mode == 1;
    const int w = full ? 127 : U(b, 9);
    const int16_t dry = up_GetWetCoe(0, 128 - w, 64, 2);
    const int16_t wet = up_GetWetCoe(0, w, static_cast<uint16_t>(H(b, 0)), 2);
    // The series types' odd-stage mode turns the right side over.
    const bool invert = Series(b) && U(b, 11) != 0;
    const int16_t words[4] = {dry, wet, dry, static_cast<int16_t>(invert ? -wet : wet)};
    Send(b, words, tacm_pha_dw);
    if (Series(b)) {
        b->status = full ? 1 : 0;
    }
}

void OddStages(UP_CBlock_s* b) {
    int16_t mix[5] = {0, 0x4000, 0, 0, 0};  // the whole chain
    if (U(b, 11) != 0) {
        // One stage short of the right side's end: chain B's state 1 of two, or 10 of eleven.
        mix[1] = 0;
        // The limit of 13 has to follow up_tPha1Stage: row 13 is the last with chain B's mask at
        // 512, row 14 the first with it at 1.
        mix[U(b, 10) <= 13 ? 2 : 4] = 0x4000;
    }
    Send(b, mix, tacm_pha_mix);
    // The sign of the right wet word depends on parameter 11 too, so it has to be sent again here.
    DryWet(b);
}

// Each mask has one bit set, so each chain gets one open tap; sending all twenty words closes the
// previous one. Parallel value 6 has mask 32, bit 5, which opens slots 30 and 40. Only the top of
// the range is bounded here, since the rows below the user minimum repeat the minimum's row.
void Stages(UP_CBlock_s* b) {
    const uint16_t* masks = Series(b) ? up_tPha1Stage[std::min<int>(b->uprm[10], 22)]
                                      : up_tPha2Stage[std::min<int>(b->uprm[10], 11)];
    int16_t taps[20] = {};
    for (int bank = 0; bank < 2; ++bank) {
        for (int k = 0; k < 10; ++k) {
            taps[10 * bank + k] = static_cast<int16_t>((masks[bank] >> k & 1u) != 0 ? 0x4000 : 0);
        }
    }
    Send(b, taps, tacm_pha_tap);
    if (Series(b)) {
        OddStages(b);
    }
}

void PhaseDifference(UP_CBlock_s* b) {
    const int16_t w[1] = {static_cast<int16_t>(up_SetLfoph(U(b, 12)))};
    const uint16_t slot[1] = {tacm_pha_pha[1]};
    Send(b, w, slot);
}

// Parameters that feed the same words share a case, so a change to one is combined with the
// current value of the other.
void User(UP_CBlock_s* b, int index) {
    switch (index) {
        case 0:
            Rate(b);
            break;
        case 1:
        case 2:
            Sweep(b);
            break;
        case 3:
            Feedback(b);
            break;
        case 5:
        case 6:
            Shelf(b, true);
            break;
        case 7:
        case 8:
            Shelf(b, false);
            break;
        case 9:
            DryWet(b);
            break;
        case 10:
            Stages(b);
            break;
        case 11:
            // Parallel types must not reach OddStages: it would overwrite the mix words that
            // SetupParallel leaves in place.
            if (Series(b)) {
                OddStages(b);
            }
            break;
        case 12:
            if (!Series(b)) {
                PhaseDifference(b);
            }
            break;
        default:
            break;  // 4 is read on events; 13 to 15 carry nothing
    }
}

void Hidden(UP_CBlock_s* b, int index) {
    switch (index) {
        case 0:
            DryWet(b);
            break;
        case 1: {
            const int16_t c = up_GetLvlCoe(static_cast<int16_t>(H(b, 1)), 1);
            // Series: both inputs summed at half level into chain A; parallel: each input to its own chain.
            const auto half = static_cast<int16_t>(c >> 1);
            const int16_t series[3] = {half, half, 0};
            const int16_t parallel[3] = {c, 0, c};
            Send(b, Series(b) ? series : parallel, tacm_pha_ig);
            break;
        }
        case 2:
        case 3:
        case 4:
            if (H(b, 3) != 0) {
                int16_t w[5] = {};
                // Hidden parameters 2, 3 and 4 define one five-word section, so any of them
                // recomputes it, and both slot lists get the same words.
                up_SetIIR(b->sampleRate, 2, 2, 2, 10, H(b, 2), H(b, 3), H(b, 4), w);
                Send(b, w, tacm_pha_eq4);
                Send(b, w, tacm_pha_eq5);
            }
            break;
        default:
            break;
    }
}

// Matters only to the tempo types. Event 11 recomputes the rate from the block's current tempo;
// events 12 and 13 restart the LFO only if parameter 4 is 1 or 2 respectively.
void Event(UP_CBlock_s* b, int index) {
    if (!Tempo(b)) {
        return;
    }
    if (index == 11) {
        Rate(b);
    } else if ((index == 12 && U(b, 4) == 1) || (index == 13 && U(b, 4) == 2)) {
        b->SendLfoReset(b);
    }
}

// The hold flag is up for the whole of a setup and drops after its last send; single changes leave
// it alone. Other modes do nothing.
void Entry(UP_CBlock_s* b, int mode, int index, void (*setup)(UP_CBlock_s*)) {
    if (mode == UP_ENTRY_SETUP) {
        b->hold = 1;
        setup(b);
        b->hold = 0;
    } else if (mode == UP_ENTRY_USER) {
        User(b, index);
    } else if (mode == UP_ENTRY_HIDDEN) {
        Hidden(b, index);
    } else if (mode == UP_ENTRY_EVENT) {
        Event(b, index);
    }
}

void SetupSeries(UP_CBlock_s* b) {
    // One index per group is enough: 1 also covers 2, 5 covers 6, and 7 covers 8. Index 10 reaches
    // OddStages and DryWet, which covers 9 and 11 and sets the status.
    for (const int i : {0, 1, 3, 5, 7, 10}) {
        User(b, i);
    }
    Hidden(b, 1);
    Hidden(b, 2);
}

void SetupParallel(UP_CBlock_s* b) {
    // Stages stops after the taps for parallel types, so 9 has to be listed here, along with the
    // phase difference in 12.
    for (const int i : {0, 1, 3, 5, 7, 9, 10, 12}) {
        User(b, i);
    }
    Hidden(b, 1);
    Hidden(b, 2);
    // The one mix word this setup sends; OddStages, which sends all five, runs only for series
    // types.
    const int16_t sumA[1] = {0x4000};
    const uint16_t slot[1] = {tacm_pha_mix[0]};
    Send(b, sumA, slot);
    b->status = 0;
}

}  // namespace

void u5m_PhaGetConstPrm(UP_CBlock_s* block, UP_ConstPrm* out) {
    // Local types from 4 up get no coefficients but still receive the LFO initial words.
    const int sel = block->localType < 4 ? tConstPrmTblSel[block->localType] : -1;
    const UP_CoefInit* coef = sel == 0 ? tc_coef0 : sel == 1 ? tc_coef1 : nullptr;
    up_MakeConstPrm(out, coef != nullptr ? sizeof(tc_coef0) : 0, coef, 0, nullptr, sizeof(tc_lfo0), tc_lfo0,
                    0, nullptr);
}

void u5m_PhaPrmInfo(UP_CBlock_s* block, int which, UP_PrmInfo_s* out) {
    if (which == 0) {
        out->count = 16;
        out->ids = tUsrPrmID[Row(block)];
    } else if (which == 1) {
        out->count = 5;
        out->ids = tUsrHidPrmID;
    } else {
        // The count is not written in this case, so null ids are the sign that there is no list.
        out->ids = nullptr;
    }
}

// Answers with the same limits that U and H clamp to; an unknown query or index gives 0.
uint16_t u5m_PhaVarPrmInfo(UP_CBlock_s* block, int what, int index) {
    if ((what == UP_PRM_USER_MAX || what == UP_PRM_USER_MIN) && index >= 0 && index <= 15) {
        return UserLimit(block, index, what == UP_PRM_USER_MAX ? 1 : 0);
    }
    if ((what == UP_PRM_HIDDEN_MAX || what == UP_PRM_HIDDEN_MIN) && index >= 0 && index <= 4) {
        return tUsrHidPrmLimit[index][what == UP_PRM_HIDDEN_MAX ? 1 : 0];
    }
    return 0;
}

uint16_t u5m_PhaTypInfo(UP_CBlock_s* block, int what) {
    return what == 0 && block->localType < 4 ? tTypeID[block->localType] : uint16_t{0};
}

// Only the low bytes of mode and index are used, and local types above 3 are ignored.
void u5m_Pha(UP_CBlock_s* block, int mode, int index) {
    if (block->localType == 0 || block->localType == 3) {
        u5m_Phaser1(block, mode & 0xFF, index & 0xFF);
    } else if (block->localType == 1 || block->localType == 2) {
        u5m_Phaser2(block, mode & 0xFF, index & 0xFF);
    }
}

void u5m_Phaser1(UP_CBlock_s* block, int mode, int index) {
    Entry(block, mode, index, SetupSeries);
}

void u5m_Phaser2(UP_CBlock_s* block, int mode, int index) {
    Entry(block, mode, index, SetupParallel);
}

// The leading 4 matches the tables indexed by local type. Another type would also need a place in
// Series, Tempo and the dispatch in u5m_Pha.
const UP_EffectList u5m_PhaList = {4,       u5m_PhaGetConstPrm, u5m_PhaVarPrmInfo, u5m_Pha,
                                   tmm_pha, u5m_PhaPrmInfo,     u5m_PhaTypInfo,    u5m_Pha_input_step};
