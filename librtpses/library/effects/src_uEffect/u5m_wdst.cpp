/*
 * Turns the wah-plus-distortion family's user and hidden parameters into coefficient words and LFO
 * settings, which it sends through the block's own callbacks. The effect list at the end exposes
 * the type tables and one dispatcher, which picks an auto, touch or pedal routine by local type.
 * Each routine takes a setup, user or hidden entry. Setup sends the fixed words first and then
 * replays its own user entries, so later edits take the same path as the initial load. The
 * distortion routines hand the wah's parameters to their plain partner and keep the drive, level
 * and tone filters. Block `config` 1 selects other limits, curves and fixed words throughout.
 */
#include "u5m_wdst.h"

#include <up_cnv.h>
#include <up_family_tables.h>
#include <up_filter_design.h>
#include <up_lfo_words.h>

#include <algorithm>
#include <cmath>

const uint8_t u5m_Wdst_tm[1152] = {};
const uint16_t u5m_Wdst_input_step[8] = {0, 7, 0, 0, 0, 0, 0, 0};

namespace {

// These lists give coefficient slots in the order the words are produced, not in ascending order.
// Word i goes to slot i of the list, so reordering a list moves values to the wrong slots. Some
// lists are sent in pieces, for example slots 0 and 7 as levels, 14 and 15 for the touch detector,
// and 30 and 31 as mixes.
constexpr uint16_t tacm_wdst_in[7] = {0, 7, 14, 15, 30, 31, 32};
constexpr uint16_t tacm_wdst_out[8] = {94, 95, 90, 93, 88, 91, 89, 92};
constexpr uint16_t tacm_wdst_flt[4] = {53, 57, 52, 56};
constexpr uint16_t tacm_wdst_eq0[3] = {3, 1, 2};
constexpr uint16_t tacm_wdst_eq2[3] = {10, 8, 9};
constexpr uint16_t tacm_wdst_eq1[3] = {6, 4, 5};
constexpr uint16_t tacm_wdst_eq3[3] = {13, 11, 12};
constexpr uint16_t tacm_wdst_eq4[3] = {18, 16, 17};
constexpr uint16_t tacm_wdst_eq11[3] = {28, 27, 29};
constexpr uint16_t tacm_wdst_env[4] = {20, 23, 25, 22};
constexpr uint16_t tacm_wdst_eq5[3] = {41, 42, 43};
constexpr uint16_t tacm_wdst_eq6[3] = {46, 44, 45};
constexpr uint16_t tacm_wdst_eq7[5] = {51, 47, 48, 49, 50};
constexpr uint16_t tacm_wdst_clp[3] = {60, 61, 72};
constexpr uint16_t tacm_wdst_sc[10] = {62, 63, 64, 65, 66, 67, 68, 69, 70, 71};
constexpr uint16_t tacm_wdst_eq8[5] = {77, 73, 74, 75, 76};
constexpr uint16_t tacm_wdst_eq9[5] = {82, 78, 79, 80, 81};
constexpr uint16_t tacm_wdst_eq10[5] = {87, 83, 84, 85, 86};

// Slots 52 and 56 keep these values, since the damping code rewrites only the first two slots of
// its list. Slot 34 stays at half scale for the auto and touch types, while the pedal routines
// overwrite it with the pedal position.
constexpr UP_CoefInit tc_coef0[3] = {{52, 32767}, {56, 32767}, {34, 16384}};
constexpr UP_LfoInit tc_lfo0[1] = {{0, 0, 0}};
// The pedal types' LFO starts a quarter cycle in and never moves: its page holds the positive peak.
constexpr UP_LfoInit tc_lfo1[1] = {{0, 0, 0x0400}};

// This table and the four after it are indexed by local type, so a new type needs an entry in
// each, in the same position, as well as one in the dispatcher's routine table.
constexpr uint16_t tTypeID[U5M_WDST_TYPES] = {0x4E00, 0x5200, 0x4E01, 0x4E02, 0x5201, 0x5202, 0x5208,
                                              0x4F00, 0x4F01, 0x4F02, 0x7A00, 0x7A01, 0x7A02};
constexpr uint8_t tUsrPrmLimitTblSel[U5M_WDST_TYPES] = {0, 1, 2, 2, 1, 3, 3, 4, 5, 5, 6, 7, 7};
// Differs from the standard selection only at local type 4, which moves from layout row 1 to row
// 3. That matches the dispatcher, which runs type 4 as the overdrive routine when `config` is 1.
constexpr uint8_t tDeUsrPrmLimitTblSel[U5M_WDST_TYPES] = {0, 1, 2, 2, 3, 3, 3, 4, 5, 5, 6, 7, 7};
// Picks the six-byte distortion row. Local types 3, 5, 9 and 12 take the second row.
constexpr uint8_t tDstType[U5M_WDST_TYPES] = {0, 0, 0, 1, 0, 1, 0, 0, 0, 1, 0, 0, 1};
constexpr uint8_t tConstPrmTblSel[U5M_WDST_TYPES] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1};

// Id of an empty parameter position. Its range is 0 to 0, so the clamped read of such a position
// gives 0 whatever the record holds.
constexpr uint16_t kNone = 163;
// Stands in a cell's maximum where the real limit depends on `config`. The limit query replaces it
// with 2 for `config` 1 and with 0 otherwise, so it must not be used as a range directly.
constexpr uint16_t kMarker = 65533;

struct Cell {
    uint16_t id, min, max;
};

// Indices 5 to 10 are the same in every row.
#define WDST_COMMON                                                       \
    {21, 4, 40}, {22, 52, 76}, {28, 28, 58}, {29, 52, 76}, {8, 1, 127}, { \
        51, 0, 127                                                        \
    }
#define WDST_DST                               \
    {23, 52, 76}, {26, 52, 76}, {7, 34, 60}, { \
        43, 0, 127                             \
    }
#define WDST_NONE4                                 \
    {kNone, 0, 0}, {kNone, 0, 0}, {kNone, 0, 0}, { \
        kNone, 0, 0                                \
    }
constexpr Cell tUsrPrm[8][16] = {
    {{39, 0, 127},
     {40, 0, 127},
     {70, 0, 127},
     {71, 10, 120},
     {kNone, 0, 0},
     WDST_COMMON,
     WDST_NONE4,
     {kNone, 0, 0}},
    {{72, 0, 127},
     {70, 0, 127},
     {71, 10, 120},
     {kNone, 0, 0},
     {kNone, 0, 0},
     WDST_COMMON,
     WDST_NONE4,
     {kNone, 0, 0}},
    {{39, 0, 127},
     {40, 0, 127},
     {70, 0, 127},
     {71, 10, 120},
     {kNone, 0, 0},
     WDST_COMMON,
     WDST_DST,
     {kNone, 0, 0}},
    {{72, 0, 127},
     {70, 0, 127},
     {71, 10, 120},
     {kNone, 0, 0},
     {kNone, 0, 0},
     WDST_COMMON,
     WDST_DST,
     {67, 52, 67}},
    {{304, 5, 29},
     {40, 0, 127},
     {70, 0, 127},
     {71, 10, 120},
     {kNone, 0, 0},
     WDST_COMMON,
     WDST_NONE4,
     {305, 0, kMarker}},
    {{304, 5, 29},
     {40, 0, 127},
     {70, 0, 127},
     {71, 10, 120},
     {kNone, 0, 0},
     WDST_COMMON,
     WDST_DST,
     {305, 0, kMarker}},
    {{526, 0, 127},
     {347, 0, 127},
     {70, 0, 127},
     {71, 10, 120},
     {kNone, 0, 0},
     WDST_COMMON,
     WDST_NONE4,
     {kNone, 0, 0}},
    {{526, 0, 127},
     {347, 0, 127},
     {70, 0, 127},
     {71, 10, 120},
     {kNone, 0, 0},
     WDST_COMMON,
     WDST_DST,
     {kNone, 0, 0}},
};
#undef WDST_COMMON
#undef WDST_DST
#undef WDST_NONE4

/** The `config` 1 layouts: the plain auto and touch rows lose the drive, row 3 the release. */
constexpr Cell DeCell(int row, int index) {
    // Index 10 is the drive and row 3's index 15 is the release. Emptying the cell here changes
    // both the reported id and the limits, because the id tables and the limit query both read
    // through this function.
    if (((row == 0 || row == 1) && index == 10) || (row == 3 && index == 15)) {
        return {kNone, 0, 0};
    }
    return tUsrPrm[row][index];
}

// The first five ids pair with the five common ranges below. The last two positions have no id,
// but they still have ranges and are still handled by the touch routines.
constexpr uint16_t tUsrHidPrmID[7] = {251, 252, 253, 254, 255, 0, 0};
constexpr uint16_t kHiddenCommon[5][2] = {{52, 76}, {0, 11}, {0, 60}, {40, 88}, {1, 120}};

/** Hidden 5 and 6 ranges by layout row. */
constexpr uint16_t HiddenMax(int row, int hidden) {
    if (hidden < 5) {
        return kHiddenCommon[hidden][1];
    }
    // Rows 4 and up belong to the tempo and pedal types, which have no attack or release handling,
    // so hidden 5 and 6 collapse to 0.
    if (row >= 4) {
        return 0;
    }
    return hidden == 5 ? 19 : (row == 2 ? 0 : 15);
}

// User parameter indices.
enum : int { P0 = 0, P1, P2, P3, P4, P5, P6, P7, P8, P9, P10, P11, P12, P13, P14, P15 };

// The values held to the type's limits: the block clamps them already, a record that does not still
// never reaches past a table.
int U(UP_CBlock_s* b, int i) {
    // The limits follow the local type and `config`, so the same stored value can read differently
    // after either changes. A resonance stored as 5 reads as 10, and a local type outside the
    // family gives limits 0 and 0, hence 0.
    return std::clamp<int>(b->uprm[i], u5m_WdstVarPrmInfo(b, UP_PRM_USER_MIN, i),
                           u5m_WdstVarPrmInfo(b, UP_PRM_USER_MAX, i));
}

// The hidden counterpart of `U`. Valid indices are 0 to 6; other indices have limits of 0 and read
// as 0.
int H(UP_CBlock_s* b, int i) {
    return std::clamp<int>(b->hprm[i], u5m_WdstVarPrmInfo(b, UP_PRM_HIDDEN_MIN, i),
                           u5m_WdstVarPrmInfo(b, UP_PRM_HIDDEN_MAX, i));
}

bool De(const UP_CBlock_s* b) {
    return b->config == 1;
}

// Sends `count` words from the start of `words` to the slots beginning at `regs[from]`. The offset
// applies to the slots only, and `from + count` must stay within the list.
template <size_t N>
void Coef(UP_CBlock_s* b, const int16_t* words, const uint16_t (&regs)[N], size_t count = N,
          size_t from = 0) {
    b->SendCoef(b, static_cast<int>(count), words, regs + from);
}

void Word(UP_CBlock_s* b, uint16_t slot, int16_t w) {
    const uint16_t regs[1] = {slot};
    Coef(b, &w, regs);
}

// Keeps the low 16 bits, so values wrap instead of saturating: 40000 becomes -25536. The release
// words rely on this.
int16_t Low16(int v) {
    return static_cast<int16_t>(static_cast<uint16_t>(static_cast<uint32_t>(v) & 0xFFFFu));
}

// Computes one filter and sends as many words as the slot list has entries: three for the
// first-order lists, five for the second-order ones. `order` must therefore agree with the list
// passed in. The same shift count is given for both shift arguments.
template <size_t N>
void Design(UP_CBlock_s* b, int order, int shifts, int kind, int f, int g, int q, const uint16_t (&regs)[N]) {
    int16_t w[5] = {};
    up_SetIIR(b->sampleRate, order, shifts, shifts, kind, f, g, q, w);
    Coef(b, w, regs);
}

const uint8_t* DstRow(const UP_CBlock_s* b) {
    // The index is held to the last type, so an out-of-range local type still reads a valid table
    // entry.
    return up_tb_dst + 6 * tDstType[std::min<int>(b->localType, U5M_WDST_TYPES - 1)];
}

void LevelWords(UP_CBlock_s* b) {
    const int16_t l = up_GetLvlCoe(64, 2);
    const int16_t w[2] = {l, l};
    Coef(b, w, tacm_wdst_in, 2);
    Coef(b, w, tacm_wdst_out, 2);
}

void ControlOffset(UP_CBlock_s* b) {
    // Slot 40 is also one of the two positions read back for the display.
    Word(b, 40, static_cast<int16_t>(De(b) ? 0 : 128));
}

// Maps the cutoff to a sweep base with a 16.16 fixed-point slope plus an offset. Outside `config`
// 1 the slope is 194.8125, so cutoff 64 gives 12468 + 8005 = 20473 and cutoff 127 gives 24741 +
// 8005 = 32746. The product fits 32 bits for the whole 0 to 127 range.
int16_t Base(const UP_CBlock_s* b, int cutoff) {
    const uint32_t k = De(b) ? 0xCCD000u : 0xC2D000u;
    const int c = De(b) ? 6731 : 8005;
    const auto p = static_cast<int16_t>(static_cast<uint16_t>((k * static_cast<uint32_t>(cutoff)) >> 16));
    return static_cast<int16_t>(std::min(p + c, 32767));
}

// Scales the depth to the room left above the base, so base plus depth cannot pass 32767. With
// cutoff 64 the base is 20473 and the span 12294: depth 127 gives 12294 and depth 64 gives 6195.
// Since the depth word depends on the cutoff, a change to either parameter must resend both.
void BaseAndDepth(UP_CBlock_s* b, int depth, int cutoff) {
    const int16_t base = Base(b, cutoff);
    const uint32_t span = static_cast<uint32_t>(32767 - base);
    const int16_t d =
        static_cast<int16_t>(std::min<uint32_t>(static_cast<uint32_t>(depth) * span / 127u, 32767u));
    const int16_t w[2] = {base, d};
    const uint16_t regs[2] = {37, 36};
    Coef(b, w, regs);
}

void Damping(UP_CBlock_s* b, int r) {
    // The quotient is exactly -32768 at 10 and would leave the 16-bit range below that, so small
    // values use the constant. At 11 the result is -29789 and at 120 it is -2730, so a higher
    // resonance gives a word nearer zero.
    const int16_t d = r >= 11 ? static_cast<int16_t>(std::trunc(-327680.0 / r)) : int16_t{-32768};
    const int16_t w[2] = {d, d};
    Coef(b, w, tacm_wdst_flt, 2);
}

void InputEq(UP_CBlock_s* b, int index) {
    int16_t w[5] = {};
    // A frequency and its gain share one design, so changing either one recomputes both. The words
    // go to two slot lists, which must stay equal.
    if (index == P5 || index == P6) {
        up_SetIIR(b->sampleRate, 1, 1, 1, 2, U(b, P5), U(b, P6), 0, w);
        Coef(b, w, tacm_wdst_eq0);
        Coef(b, w, tacm_wdst_eq2);
    } else {
        up_SetIIR(b->sampleRate, 1, 2, 2, 3, U(b, P7), U(b, P8), 0, w);
        Coef(b, w, tacm_wdst_eq1);
        Coef(b, w, tacm_wdst_eq3);
    }
}

/** The waveshaper's words, the mixes and the dry, clean and distorted words. */
void OutputStage(UP_CBlock_s* b, int drive, int level, int driveTest, bool touch) {
    int16_t clp[3] = {};
    // `config` 1 lowers the block level by 3 before the drive calculation. The floor at 0 matters
    // because the result is passed as unsigned, where a level of 2 would otherwise wrap to 65535.
    const int g = De(b) ? b->level - 3 : b->level;
    up_SetDstDrive(drive, level, b->mode, static_cast<uint16_t>(std::max(g, 0)), clp);
    if (De(b)) {
        clp[2] = Low16(clp[2] * 2);
    }
    Coef(b, clp, tacm_wdst_clp);
    // Block mode 1 ignores the dry/wet parameter and uses the full wet weight of 127. It also
    // raises the mix words from 0x5A8 to 0x7FF, a ratio of about the square root of two.
    const bool full = b->mode == 1;
    b->status = full ? 1 : 0;
    const int w = full ? 127 : std::clamp(U(b, P9), 0, 127);
    const int16_t mix[2] = {static_cast<int16_t>(full ? 0x7FF : 0x5A8),
                            static_cast<int16_t>(full ? 0x7FF : 0x5A8)};
    Coef(b, mix, tacm_wdst_in, 2, 4);
    // Only the touch types feed slots 14 and 15, which the auto and pedal setups zero. The word
    // gets the same square-root-of-two reduction as the mixes outside mode 1.
    if (touch) {
        const int16_t e0 = up_GetLvlCoe(static_cast<int16_t>(b->level), 1);
        const auto e = full ? e0 : static_cast<int16_t>(std::trunc(static_cast<float>(e0) * 0.70710677f));
        const int16_t det[2] = {e, e};
        Coef(b, det, tacm_wdst_in, 2, 2);
    }
    // Dry and wet weights add up to 128. As the parameter runs from 1 to 127, the dry weight also
    // stays within 1 to 127. Hidden 0 feeds only the wet word.
    const int16_t dry = up_GetWetCoe(0, 128 - w, 64, 2);
    const int16_t wet = up_GetWetCoe(0, w, static_cast<uint16_t>(H(b, 0)), 2);
    // Drive 0 sends the wet level to the clean pair and zero to the distorted pair; a nonzero
    // drive does the reverse. Writing all six words together keeps the two paths from being open
    // at once after a drive change.
    const int16_t clean = driveTest == 0 ? wet : int16_t{0};
    const int16_t dist = driveTest == 0 ? int16_t{0} : wet;
    const int16_t out[6] = {dry, dry, clean, clean, dist, dist};
    Coef(b, out, tacm_wdst_out, 6, 2);
}

void LowShelf(UP_CBlock_s* b, int gain) {
    Design(b, 2, 4, 6, DstRow(b)[3], gain, 0, tacm_wdst_eq10);
}
void Peaking(UP_CBlock_s* b, int gain) {
    Design(b, 2, 1, 10, DstRow(b)[4], gain, 10, tacm_wdst_eq9);
}
void LowPass(UP_CBlock_s* b, int freq) {
    Design(b, 2, 1, 4, freq, 64, 7, tacm_wdst_eq8);
}

// The plain routines have no tone parameters, so they load these constants once at setup. The
// distortion routines skip them and send their own P11 to P13.
void FixedToneFilters(UP_CBlock_s* b) {
    LowShelf(b, 72);
    Peaking(b, 74);
    LowPass(b, 53);
}

void DistortionConstants(UP_CBlock_s* b) {
    const uint8_t* row = DstRow(b);
    // This design is temporary: the last step of each setup replaces the same five slots with the
    // hidden EQ, so this must run before `Finish`.
    Design(b, 2, 1, 11, 0, 64, 0, tacm_wdst_eq7);
    Design(b, 1, 1, 1, row[0], 64, 0, tacm_wdst_eq5);
    Design(b, 1, 1, 0, row[1], 64, 0, tacm_wdst_eq6);
    // The curve words follow the drive's three in the toolkit's shared thirteen-word layout.
    int16_t sc[13] = {};
    up_SetDstSc(row[5], sc);
    // Skips the first three words, which belong to the drive and are sent by the output stage; the
    // remaining ten go to slots 62 to 71.
    Coef(b, sc + 3, tacm_wdst_sc);
}

/** The words every auto and pedal routine sends first at initialisation. */
void SweptFixedWords(UP_CBlock_s* b, bool toneFilters) {
    LevelWords(b);
    ControlOffset(b);
    // Clears the touch detector's inputs and amount, so that slots 14, 15 and 35 add no envelope
    // sweep to an LFO or pedal type.
    const int16_t zero[2] = {0, 0};
    Coef(b, zero, tacm_wdst_in, 2, 2);
    Word(b, 35, 0);
    DistortionConstants(b);
    if (toneFilters) {
        FixedToneFilters(b);
    }
}

// Ends a setup by applying the hidden parameters. Hidden 0 goes through the routine itself, so the
// output stage is rebuilt with that routine's own level. One call with 1 is enough for hidden 1 to
// 4, since they form a single filter.
void Finish(UP_CBlock_s* b, void (*routine)(UP_CBlock_s*, int, int)) {
    routine(b, UP_ENTRY_HIDDEN, 0);
    CommonHideParameter(b, 1);
}

// Closes the setup: `hold` is raised at the start of each one and released only after the last
// word has been sent.
void Done(UP_CBlock_s* b) {
    b->hold = 0;
    b->displayData = u5m_WdstGetModPositionData;
}

bool TempoTypes(const UP_CBlock_s* b) {
    return b->localType >= 7 && b->localType <= 9;
}

void LfoRate(UP_CBlock_s* b) {
    if (TempoTypes(b)) {
        const uint16_t r = up_CnvTempoNoteToSwpRegHz(b->tempo, U(b, P0));
        // Replaces the ten rate bits and keeps bit 0x0400: an old word of 0x0400 with a new rate
        // of 0x0123 becomes 0x0523. Here P0 is a note value from 5 to 29, not a speed.
        b->lfo[0] = static_cast<uint16_t>((b->lfo[0] & 0x0400u) | (r & 0x03FFu));
    } else {
        up_SetLfo(1, U(b, P0), 0, b->lfo);
    }
    const uint16_t lfo0[1] = {0};
    b->SendLfo(b, 1, 1, lfo0);
}

/** The distortion routines' tone filters from P11 to P13; false for other indices. */
bool ToneIndex(UP_CBlock_s* b, int index) {
    switch (index) {
        case P11:
            LowShelf(b, U(b, P11));
            return true;
        case P12:
            Peaking(b, U(b, P12));
            return true;
        case P13:
            LowPass(b, U(b, P13));
            return true;
        default:
            return false;
    }
}

/** Hidden 0 repeats the output stage, 1 to 4 the extra EQ; true when the index was one of them. */
bool CommonHidden(UP_CBlock_s* b, int hidden, void (*routine)(UP_CBlock_s*, int, int)) {
    if (hidden == 0) {
        // Reuses the caller's P9 entry, which rebuilds the full output stage and so picks up the
        // new hidden 0.
        routine(b, UP_ENTRY_USER, P9);
        return true;
    }
    if (hidden >= 1 && hidden <= 4) {
        CommonHideParameter(b, hidden);
        return true;
    }
    return false;
}

void PlainOutput(UP_CBlock_s* b, int level) {
    // `config` 1 forces the clean path, whatever drive is stored in the record.
    const int d = De(b) ? 0 : U(b, P10);
    OutputStage(b, d, level, d, false);
}

/** The auto and pedal wahs' user parameters but the sweep source P0. */
void SweptUser(UP_CBlock_s* b, int index) {
    switch (index) {
        case P1:
        case P2:
            // The argument order is depth, then cutoff: P1 is the depth and P2 the cutoff. The
            // touch routines use P1 as the cutoff and P2 as the resonance instead.
            BaseAndDepth(b, U(b, P1), U(b, P2));
            break;
        case P3:
            Damping(b, U(b, P3));
            break;
        case P5:
        case P6:
        case P7:
        case P8:
            InputEq(b, index);
            break;
        case P9:
        case P10:
            PlainOutput(b, 57);
            break;
        default:
            break;
    }
}

/** A swept distortion routine's user parameter: the wah's own go to its plain partner. */
void DistortionUser(UP_CBlock_s* b, int index, void (*plain)(UP_CBlock_s*, int, int)) {
    if ((index >= P0 && index <= P3) || (index >= P5 && index <= P8)) {
        plain(b, UP_ENTRY_USER, index);
    } else if (index == P9 || index == P10 || index == P14) {
        // Mix, drive and level all feed the same set of words, so each of the three rebuilds the
        // whole stage. The drive is passed twice: as the amount and as the test that picks the
        // clean or distorted path.
        OutputStage(b, U(b, P10), U(b, P14), U(b, P10), false);
    } else {
        ToneIndex(b, index);
    }
}

}  // namespace

void u5m_WdstGetConstPrm(UP_CBlock_s* block, UP_ConstPrm* out) {
    // Out-of-range local types select set 2, which reports empty pages. The sizes passed on are in
    // bytes, not entry counts.
    const int set = block->localType < U5M_WDST_TYPES ? tConstPrmTblSel[block->localType] : 2;
    if (set == 0) {
        up_MakeConstPrm(out, sizeof(tc_coef0), tc_coef0, 0, nullptr, sizeof(tc_lfo0), tc_lfo0, 0, nullptr);
    } else if (set == 1) {
        up_MakeConstPrm(out, sizeof(tc_coef0), tc_coef0, 0, nullptr, sizeof(tc_lfo1), tc_lfo1, 0, nullptr);
    } else {
        up_MakeConstPrm(out, 0, nullptr, 0, nullptr, 0, nullptr, 0, nullptr);
    }
}

void u5m_WdstPrmInfo(UP_CBlock_s* block, int which, UP_PrmInfo_s* out) {
    // The ids are extracted at compile time into static storage, so the pointers handed out stay
    // valid after the call and do not depend on the block.
    static constexpr auto kIds = [] {
        struct Ids {
            uint16_t std[8][16];
            uint16_t de[8][16];
        } ids{};
        for (int r = 0; r < 8; ++r) {
            for (int i = 0; i < 16; ++i) {
                ids.std[r][i] = tUsrPrm[r][i].id;
                ids.de[r][i] = DeCell(r, i).id;
            }
        }
        return ids;
    }();
    const int t = std::min<int>(block->localType, U5M_WDST_TYPES - 1);
    if (which == 0) {
        out->count = 16;
        out->ids = De(block) ? kIds.de[tDeUsrPrmLimitTblSel[t]] : kIds.std[tUsrPrmLimitTblSel[t]];
    } else if (which == 1) {
        out->count = 7;
        out->ids = tUsrHidPrmID;
    } else {
        // Other requests clear only `ids`; `count` keeps whatever the caller had in it.
        out->ids = nullptr;
    }
}

uint16_t u5m_WdstVarPrmInfo(UP_CBlock_s* block, int what, int index) {
    if (block->localType >= U5M_WDST_TYPES) {
        return 0;
    }
    const int row = tUsrPrmLimitTblSel[block->localType];
    const int deRow = tDeUsrPrmLimitTblSel[block->localType];
    if ((what == UP_PRM_USER_MAX || what == UP_PRM_USER_MIN) && index >= 0 && index <= 15) {
        const Cell standard = tUsrPrm[row][index];
        const Cell de = DeCell(deRow, index);
        if (what == UP_PRM_USER_MIN) {
            return De(block) ? de.min : standard.min;
        }
        // Resolved before the `config` choice because both layouts of the tempo rows carry the
        // marker.
        if (standard.max == kMarker) {
            return De(block) ? 2 : 0;
        }
        return De(block) ? de.max : standard.max;
    }
    if ((what == UP_PRM_HIDDEN_MAX || what == UP_PRM_HIDDEN_MIN) && index >= 0 && index <= 6) {
        if (what == UP_PRM_HIDDEN_MIN) {
            return index < 5 ? kHiddenCommon[index][0] : 0;
        }
        return HiddenMax(row, index);
    }
    return 0;
}

uint16_t u5m_WdstTypInfo(UP_CBlock_s* block, int what) {
    if (what != 0 || block->localType >= U5M_WDST_TYPES) {
        return 0;
    }
    return tTypeID[block->localType];
}

// Entry point for the family. Mode and index are cut to eight bits before the call, and unknown
// local types send nothing.
void u5m_Wdst(UP_CBlock_s* block, int mode, int index) {
    static void (*const kRoutine[U5M_WDST_TYPES])(UP_CBlock_s*, int, int) = {
        u5m_Awah, u5m_Twah,    u5m_AwahDst, u5m_AwahDst, nullptr,     u5m_TwahOvd, u5m_TwahOvd,
        u5m_Awah, u5m_AwahDst, u5m_AwahDst, u5m_Pwah,    u5m_PwahDst, u5m_PwahDst,
    };
    const int t = block->localType;
    if (t >= U5M_WDST_TYPES) {
        return;
    }
    auto routine = kRoutine[t];
    // The table holds a null pointer for type 4, so this choice has to come before the call.
    if (t == 4) {
        routine = De(block) ? u5m_TwahOvd : u5m_Twah;
    }
    routine(block, mode & 0xFF, index & 0xFF);
}

void CommonHideParameter(UP_CBlock_s* b, int hidden) {
    if (hidden >= 1 && hidden <= 4) {
        // Hidden 1 chooses the filter kind, while 2, 3 and 4 give frequency, gain and Q. A change
        // to any one of them resends the complete filter.
        Design(b, 2, 1, std::clamp(H(b, 1), 0, 11), H(b, 2), H(b, 3), H(b, 4), tacm_wdst_eq7);
    }
}

void CommonHideAttackRelease(UP_CBlock_s* b, int hidden) {
    if (hidden == 5) {
        const bool bright = De(b) || b->localType == 1;
        Design(b, 1, 0, 0, bright ? 51 : 54, bright ? 73 : 64, 0, tacm_wdst_eq11);
    } else if (hidden == 6) {
        // The starting words are the `config` 1 set. Otherwise local type 1 gets its own set and
        // the remaining touch types share another.
        int16_t w[4] = {32761, 32761, 14, 0};
        if (!De(b)) {
            if (b->localType == 1) {
                w[0] = 0, w[1] = 32767, w[2] = 0;
            } else {
                w[0] = 32767, w[1] = 32759, w[2] = 16;
            }
        }
        Coef(b, w, tacm_wdst_env);
    }
}

// `out` must have room for two 16-bit values. They are the upper halves of slots 37 and 40, or
// zeros when the block has no read callback.
void u5m_WdstGetModPositionData(UP_CBlock_s* block, void* out) {
    auto* values = static_cast<uint16_t*>(out);
    for (int k = 0; k < 2; ++k) {
        const uint32_t v = block->ReadValue != nullptr ? block->ReadValue(block, k == 0 ? 37 : 40) : 0u;
        values[k] = static_cast<uint16_t>(v >> 16);
    }
}

void u5m_Awah(UP_CBlock_s* b, int mode, int index) {
    if (mode == UP_ENTRY_SETUP) {
        b->hold = 1;
        SweptFixedWords(b, true);
        // One index of each linked group is enough: P1 also sends P2, P5 sends P6, P7 sends P8,
        // and P9 sends P10.
        for (int i : {P0, P1, P3, P5, P7, P9}) {
            u5m_Awah(b, UP_ENTRY_USER, i);
        }
        Finish(b, u5m_Awah);
        Done(b);
        return;
    }
    if (mode == UP_ENTRY_EVENT) {
        if (!TempoTypes(b)) {
            return;
        }
        // Event 11 recomputes the rate from the current tempo. Events 12 and 13 restart the LFO
        // only when P15 is 1 or 2 respectively. Outside `config` 1, P15's maximum is 0, so neither
        // restarts it.
        if (index == 11) {
            u5m_Awah(b, UP_ENTRY_USER, P0);
        } else if ((index == 12 && U(b, P15) == 1) || (index == 13 && U(b, P15) == 2)) {
            b->SendLfoReset(b);
        }
        return;
    }
    if (mode == UP_ENTRY_HIDDEN) {
        CommonHidden(b, index, u5m_Awah);
        return;
    }
    if (mode != UP_ENTRY_USER) {
        return;
    }
    if (index == P0) {
        LfoRate(b);
    } else {
        SweptUser(b, index);
    }
}

void u5m_AwahDst(UP_CBlock_s* b, int mode, int index) {
    if (mode == UP_ENTRY_SETUP) {
        b->hold = 1;
        SweptFixedWords(b, false);
        u5m_Awah(b, UP_ENTRY_USER, P0);
        u5m_Awah(b, UP_ENTRY_USER, P1);
        Damping(b, U(b, P3));
        u5m_Awah(b, UP_ENTRY_USER, P5);
        // P9 must go through this routine and not the plain one, because the plain path uses a
        // fixed level of 57 where this one reads P14.
        for (int i : {P7, P9, P11, P12, P13}) {
            u5m_AwahDst(b, UP_ENTRY_USER, i);
        }
        Finish(b, u5m_AwahDst);
        Done(b);
        return;
    }
    if (mode == UP_ENTRY_EVENT) {
        u5m_Awah(b, mode, index);
        return;
    }
    if (mode == UP_ENTRY_HIDDEN) {
        CommonHidden(b, index, u5m_AwahDst);
        return;
    }
    if (mode != UP_ENTRY_USER) {
        return;
    }
    DistortionUser(b, index, u5m_Awah);
}

namespace {

// Zeroes the depth word in slot 36, so the sweep comes from the envelope. Slots 14 and 15 are left
// alone here, because the touch output stage writes them later in the setup.
void TouchInit(UP_CBlock_s* b, int gain) {
    LevelWords(b);
    const int16_t w[2] = {0, static_cast<int16_t>(De(b) ? 0 : 128)};
    const uint16_t regs[2] = {36, 40};
    Coef(b, w, regs);
    Design(b, 1, 1, 1, 0, gain, 0, tacm_wdst_eq4);
    DistortionConstants(b);
}

}  // namespace

void u5m_Twah(UP_CBlock_s* b, int mode, int index) {
    if (mode == UP_ENTRY_SETUP) {
        b->hold = 1;
        TouchInit(b, b->localType == 1 ? 70 : 64);
        FixedToneFilters(b);
        u5m_Twah(b, UP_ENTRY_USER, P0);
        u5m_Twah(b, UP_ENTRY_USER, P1);
        Damping(b, U(b, P2));
        for (int i : {P5, P7, P9}) {
            u5m_Twah(b, UP_ENTRY_USER, i);
        }
        Finish(b, u5m_Twah);
        CommonHideAttackRelease(b, 5);
        CommonHideAttackRelease(b, 6);
        Done(b);
        return;
    }
    if (mode == UP_ENTRY_HIDDEN) {
        if (!CommonHidden(b, index, u5m_Twah)) {
            CommonHideAttackRelease(b, index);
        }
        return;
    }
    if (mode != UP_ENTRY_USER) {
        return;
    }
    switch (index) {
        case P0: {
            const int p = U(b, P0);
            int16_t amount;
            int16_t sens;
            if (De(b)) {
                amount = static_cast<int16_t>(std::min(p * 360, 32767));
                // The two slopes nearly meet at the switch: 32 gives (4608 + 4096) / 2 = 4352 and
                // 33 gives (297 + 8416) / 2 = 4356. The amount above reaches its cap from 92 on,
                // since 91 * 360 is 32760.
                sens = static_cast<int16_t>((p < 33 ? p * 144 + 4096 : p * 9 + 8416) >> 1);
            } else {
                amount = static_cast<int16_t>(b->localType == 1 ? 32767 : 20480);
                sens = static_cast<int16_t>(std::min(p * 129, 32767));
            }
            Word(b, 35, amount);
            Word(b, 19, sens);
            break;
        }
        case P1:
            // Only the base is sent, as the touch types have no depth parameter and slot 36 stays
            // at zero.
            Word(b, 37, Base(b, U(b, P1)));
            break;
        case P2:
            Damping(b, U(b, P2));
            break;
        case P5:
        case P6:
        case P7:
        case P8:
            InputEq(b, index);
            break;
        case P9:
        case P10: {
            const int d = De(b) ? 0 : U(b, P10);
            OutputStage(b, d, b->localType == 4 ? 48 : 57, d, true);
            break;
        }
        default:
            break;
    }
}

void u5m_TwahOvd(UP_CBlock_s* b, int mode, int index) {
    if (mode == UP_ENTRY_SETUP) {
        b->hold = 1;
        TouchInit(b, De(b) ? 70 : 64);
        u5m_Twah(b, UP_ENTRY_USER, P0);
        Word(b, 37, Base(b, U(b, P1)));
        Damping(b, U(b, P2));
        u5m_Twah(b, UP_ENTRY_USER, P5);
        // P15 takes the place of hidden 6 here: both write the envelope words, so the setup sends
        // P15 and the hidden entry below accepts only 5.
        for (int i : {P7, P9, P11, P12, P13, P15}) {
            u5m_TwahOvd(b, UP_ENTRY_USER, i);
        }
        Finish(b, u5m_TwahOvd);
        CommonHideAttackRelease(b, 5);
        Done(b);
        return;
    }
    if (mode == UP_ENTRY_HIDDEN) {
        if (!CommonHidden(b, index, u5m_TwahOvd) && index == 5) {
            CommonHideAttackRelease(b, 5);
        }
        return;
    }
    if (mode != UP_ENTRY_USER) {
        return;
    }
    if ((index >= P0 && index <= P2) || (index >= P5 && index <= P8)) {
        u5m_Twah(b, mode, index);
    } else if (index == P9 || index == P10 || index == P14) {
        OutputStage(b, U(b, P10), U(b, P14), U(b, P10), true);
    } else if (index == P15) {
        int16_t w[4] = {32761, 32761, 14, 0};
        if (!De(b)) {
            // P15 runs from 52 to 67, which maps to table entries 0 to 15. The three words are r,
            // r and -2r in 16 bits. For r = 32761, -65522 wraps to 14, which is how the fixed
            // `config` 1 words above are formed.
            const int r = up_tRelease[std::clamp(U(b, P15) - 52, 0, 15)];
            w[0] = Low16(r), w[1] = Low16(r), w[2] = Low16(-2 * r);
        }
        Coef(b, w, tacm_wdst_env);
    } else {
        ToneIndex(b, index);
    }
}

namespace {

// Sets rate 0 and then resets the LFO, so it rests at the start phase from the constants page.
// With the modulation source held there, slot 34 alone carries the pedal position.
void PedalInit(UP_CBlock_s* b, bool toneFilters) {
    b->hold = 1;
    up_SetLfo(1, 0, 0, b->lfo);
    const uint16_t lfo0[1] = {0};
    b->SendLfo(b, 1, 1, lfo0);
    b->SendLfoReset(b);
    SweptFixedWords(b, toneFilters);
    // Scales 0 to 127 up to 0 to 16383, just under the 16384 that the constants page loads into
    // this slot.
    Word(b, 34, static_cast<int16_t>(std::min(U(b, P0) * 129, 32767)));
}

}  // namespace

void u5m_Pwah(UP_CBlock_s* b, int mode, int index) {
    if (mode == UP_ENTRY_SETUP) {
        PedalInit(b, true);
        for (int i : {P1, P3, P5, P7, P9}) {
            u5m_Pwah(b, UP_ENTRY_USER, i);
        }
        Finish(b, u5m_Pwah);
        Done(b);
        return;
    }
    if (mode == UP_ENTRY_HIDDEN) {
        CommonHidden(b, index, u5m_Pwah);
        return;
    }
    if (mode != UP_ENTRY_USER) {
        return;
    }
    if (index == P0) {
        Word(b, 34, static_cast<int16_t>(std::min(U(b, P0) * 129, 32767)));
    } else {
        SweptUser(b, index);
    }
}

void u5m_PwahDst(UP_CBlock_s* b, int mode, int index) {
    if (mode == UP_ENTRY_SETUP) {
        PedalInit(b, false);
        u5m_Pwah(b, UP_ENTRY_USER, P1);
        Damping(b, U(b, P3));
        // P0 is missing from this list because the pedal setup has already sent it. P5 and P7 pass
        // through to the plain pedal routine, while P9 and the tone filters are handled here.
        for (int i : {P5, P7, P9, P11, P12, P13}) {
            u5m_PwahDst(b, UP_ENTRY_USER, i);
        }
        Finish(b, u5m_PwahDst);
        Done(b);
        return;
    }
    if (mode == UP_ENTRY_HIDDEN) {
        CommonHidden(b, index, u5m_PwahDst);
        return;
    }
    if (mode != UP_ENTRY_USER) {
        return;
    }
    DistortionUser(b, index, u5m_Pwah);
}

// The only link between this family and the code that runs it. The entries are positional, so
// their order must follow the fields of `UP_EffectList`.
const UP_EffectList u5m_WdstList = {U5M_WDST_TYPES,  u5m_WdstGetConstPrm, u5m_WdstVarPrmInfo,
                                    u5m_Wdst,        u5m_Wdst_tm,         u5m_WdstPrmInfo,
                                    u5m_WdstTypInfo, u5m_Wdst_input_step};
