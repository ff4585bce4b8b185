/*
 * Turns the block's stored parameters into coefficient words and sends them with SendCoef, the
 * same words to the left and the right chain. Calls come in at u5m_Sdst, which picks a routine by
 * local type; its set-up, user and hidden entries all end in shared helpers such as Section, Drive
 * and Balance. The field hold is 1 during a set-up, so an amp change is carried out at once, and 0
 * afterwards, when the same change goes through a timer. A set-up therefore raises hold before it
 * sends parameters and clears it last.
 */
#include "u5m_sdst.h"

#include <up_cnv.h>
#include <up_family_tables.h>
#include <up_filter_design.h>
#include <up_timer.h>

#include <algorithm>

const uint16_t u5m_SdstInputSteps[8] = {0, 44};

namespace {

// Entry k of a slot list receives word k of the send, so the lists must not be sorted. A right
// slot is its left partner plus 44, for example 12 and 56 in the clipper lists.
constexpr uint16_t tacm_sdst_in[2] = {0, 44};
// Left/right pairs: output level (94, 95), dry (90, 93), wet (89, 92) and a pair that Balance
// keeps at zero. Sends of the mix start at the third entry, which leaves the output level
// untouched.
constexpr uint16_t tacm_sdst_out[8] = {94, 95, 90, 93, 89, 92, 88, 91};
constexpr uint16_t tacm_sdst_eq0[3] = {3, 1, 2};
constexpr uint16_t tacm_sdst_eq6[3] = {47, 45, 46};
constexpr uint16_t tacm_sdst_eq1[3] = {6, 4, 5};
constexpr uint16_t tacm_sdst_eq7[3] = {50, 48, 49};
constexpr uint16_t tacm_sdst_eq2[5] = {11, 7, 8, 9, 10};
constexpr uint16_t tacm_sdst_eq8[5] = {55, 51, 52, 53, 54};
constexpr uint16_t tacm_sdst_clpl[3] = {12, 13, 24};
constexpr uint16_t tacm_sdst_clpr[3] = {56, 57, 68};
constexpr uint16_t tacm_sdst_scl[10] = {14, 15, 16, 17, 18, 19, 20, 21, 22, 23};
constexpr uint16_t tacm_sdst_scr[10] = {58, 59, 60, 61, 62, 63, 64, 65, 66, 67};
constexpr uint16_t tacm_sdst_eq3[5] = {28, 25, 26, 27, 29};
constexpr uint16_t tacm_sdst_eq9[5] = {72, 69, 70, 71, 73};
constexpr uint16_t tacm_sdst_eq4[5] = {34, 30, 31, 32, 33};
constexpr uint16_t tacm_sdst_eq10[5] = {78, 74, 75, 76, 77};
constexpr uint16_t tacm_sdst_eq5[5] = {39, 35, 36, 37, 38};
constexpr uint16_t tacm_sdst_eq11[5] = {83, 79, 80, 81, 82};

// Row of the id and limit tables by local type: 0 and 1 share row 0, and type 2 uses row 1.
constexpr uint16_t tUsrPrmLimitTblSel[9] = {0, 0, 1, 2, 2, 3, 4, 4, 5};
constexpr uint16_t tTypeID[9] = {0x4908, 0x4A08, 0x4B08, 62214, 62215, 62216, 62217, 62218, 62219};
// Picks the group of six entries in up_tb_dst by local type; type 1 gives 1 and so starts at entry
// 6.
constexpr uint8_t tDstType[9] = {0, 1, 0, 0, 0, 0, 0, 1, 0};

constexpr uint16_t kNone = 163;
// Rows 2 to 5 belong to local types without a routine: no parameters.
constexpr uint16_t tUsrPrmID[6][16] = {
    {51, 21, 22, 7, 43, kNone, 24, 25, 27, 8, 64, kNone, kNone, kNone, kNone, kNone},
    {51, 78, 7, 43, kNone, kNone, kNone, kNone, kNone, 8, 64, kNone, kNone, kNone, kNone, kNone},
    {kNone, kNone, kNone, kNone, kNone, kNone, kNone, kNone, kNone, kNone, kNone, kNone, kNone, kNone, kNone,
     kNone},
    {kNone, kNone, kNone, kNone, kNone, kNone, kNone, kNone, kNone, kNone, kNone, kNone, kNone, kNone, kNone,
     kNone},
    {kNone, kNone, kNone, kNone, kNone, kNone, kNone, kNone, kNone, kNone, kNone, kNone, kNone, kNone, kNone,
     kNone},
    {kNone, kNone, kNone, kNone, kNone, kNone, kNone, kNone, kNone, kNone, kNone, kNone, kNone, kNone, kNone,
     kNone},
};
// Each pair is minimum, then maximum. Pairs left out here are zero, so an index without a
// parameter reports 0 for both limits and clamps to 0.
constexpr uint16_t tUsrPrmLimit[6][16][2] = {
    {{0, 127},
     {4, 40},
     {52, 76},
     {34, 60},
     {0, 127},
     {0, 0},
     {14, 54},
     {52, 76},
     {1, 120},
     {1, 127},
     {0, 127}},
    {{0, 127}, {0, 3}, {34, 60}, {0, 127}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {1, 127}, {0, 127}},
};
constexpr uint16_t tUsrHidPrmID[5] = {251, 252, 253, 254, 255};
// In order: the wet gain that Balance uses, then kind, frequency, gain and q of the free filter.
constexpr uint16_t tUsrHidPrmLimit[5][2] = {{52, 76}, {0, 11}, {0, 60}, {40, 88}, {1, 120}};

int Row(const UP_CBlock_s* b) {
    // Local types above 8 use the last entry, which keeps the read inside the table.
    return tUsrPrmLimitTblSel[std::min<int>(b->localType, 8)];
}

/** The active value inside the type's limits, so that every table read stays in its table. */
int P(const UP_CBlock_s* b, int i) {
    const uint16_t(&limit)[2] = tUsrPrmLimit[Row(b)][i];
    // With local type 0 and index 1 the limits are 4 and 40, so a stored 50 is used as 40 and a
    // stored 0 as 4.
    return std::clamp<int>(b->uprm[i], limit[0], limit[1]);
}

int H(const UP_CBlock_s* b, int i) {
    return std::clamp<int>(b->hprm[i], tUsrHidPrmLimit[i][0], tUsrHidPrmLimit[i][1]);
}

// The slot list fixes the number of words sent, so the caller's array must hold at least N words.
template <size_t N>
void Send(UP_CBlock_s* b, const int16_t* words, const uint16_t (&slots)[N]) {
    b->SendCoef(b, static_cast<int>(N), words, slots);
}

/** One section's words to the left list and the right list. */
template <size_t N>
void Section(UP_CBlock_s* b, int order, int shift, int kind, int f, int g, int q, const uint16_t (&left)[N],
             const uint16_t (&right)[N]) {
    // Room for the longest section. A list of three slots, used for the order 1 sections, sends
    // just the first three words.
    int16_t w[5] = {};
    up_SetIIR(b->sampleRate, order, shift, shift, kind, f, g, q, w);
    Send(b, w, left);
    Send(b, w, right);
}

// The words depend on the block's mode and level as well as on the parameters, which is why a
// balance change sends them again through SharedUser.
void Drive(UP_CBlock_s* b, int level) {
    int16_t w[3] = {};
    up_SetDstDrive(P(b, 0), level, b->mode, b->level, w);
    Send(b, w, tacm_sdst_clpl);
    Send(b, w, tacm_sdst_clpr);
}

void Edge(UP_CBlock_s* b) {
    int16_t w[13] = {};  // the clipper's thirteen words; the edge sets SC0..SC4, MX0..MX4
    up_SetDstSc(P(b, 10), w);
    // Skipping three words leaves exactly the ten that the two lists take (13 - 3); the three
    // clipper slots belong to Drive.
    Send(b, w + 3, tacm_sdst_scl);
    Send(b, w + 3, tacm_sdst_scr);
}

/** Dry and wet of both sides from the balance (127 in the system connection) and H0. */
void Balance(UP_CBlock_s* b) {
    int v = 0;
    // Mode 1 ignores the stored balance and marks the block fully wet in status; otherwise status
    // goes back to 0.
    if (b->mode == 1) {
        v = 127;
        b->status = 1;
    } else {
        v = P(b, 9);
        b->status = 0;
    }
    // Dry and wet arguments add up to 128: a balance of 64 gives 64 and 64, while 127 leaves 1 for
    // dry. As the parameter starts at 1, neither argument reaches 0 or 128.
    const int16_t dry = up_GetWetCoe(0, 128 - v, 64, 2);
    const int16_t wet = up_GetWetCoe(0, v, static_cast<uint16_t>(H(b, 0)), 2);
    const int16_t words[6] = {dry, dry, wet, wet, 0, 0};
    // Writes the same six slots that an amp change fills with zeros, so this send is also what
    // brings the sound back.
    b->SendCoef(b, 6, words, tacm_sdst_out + 2);
}

/** Input and output levels at unity and S2 flat: the first steps of both routines' set-up. */
void CommonSetup(UP_CBlock_s* b) {
    // Stays set when this helper returns; the calling routine clears it once its own words are
    // sent.
    b->hold = 1;
    const int16_t w = up_GetLvlCoe(64, 2);
    const int16_t levels[2] = {w, w};
    Send(b, levels, tacm_sdst_in);
    b->SendCoef(b, 2, levels, tacm_sdst_out);
    // A neutral start for the free filter; SdstCommonHideParameter writes the hidden values to the
    // same slots later in the set-up.
    Section(b, 2, 1, 11, 0, 64, 0, tacm_sdst_eq2, tacm_sdst_eq8);
}

void Hidden(UP_CBlock_s* b, int index, void (*user)(UP_CBlock_s*, int)) {
    // Hidden parameter 0 is the wet gain inside Balance, so it takes the path of user index 9. The
    // other indices concern the free filter.
    if (index == 0) {
        user(b, 9);
    } else {
        SdstCommonHideParameter(b, index);
    }
}

/** The balance (then the routine's drive words) and the edge, alike in both routines; false otherwise. */
bool SharedUser(UP_CBlock_s* b, int index, void (*user)(UP_CBlock_s*, int)) {
    if (index == 9) {
        Balance(b);
        // Calls back into the routine that called here, but with index 0, which SharedUser does
        // not handle; the recursion ends in that routine's Drive case after one level.
        user(b, 0);
        return true;
    }
    if (index == 10) {
        Edge(b);
        return true;
    }
    return false;
}

void DstUser(UP_CBlock_s* b, int index) {
    if (SharedUser(b, index, DstUser)) {
        return;
    }
    switch (index) {
        case 0:
        case 4:
            Drive(b, P(b, 4));
            break;
        case 1:
        case 2:
            // One filter takes both parameters, so a change of either index designs the whole
            // section again from the stored values.
            Section(b, 2, 4, 2, P(b, 1), P(b, 2), 0, tacm_sdst_eq5, tacm_sdst_eq11);
            break;
        case 3:
            Section(b, 2, 1, 4, P(b, 3), 64, 7, tacm_sdst_eq3, tacm_sdst_eq9);
            break;
        case 6:
        case 7:
        case 8:
            // Frequency, gain and q come from three indices but make a single section, so any of
            // them sends all five words.
            Section(b, 2, 2, 10, P(b, 6), P(b, 7), P(b, 8), tacm_sdst_eq4, tacm_sdst_eq10);
            break;
        default:
            break;
    }
}

// Gives u5m_StAsimAmpType the void pointer signature the timer wants; the block passed to
// up_TimerAttach comes back here.
void AmpTypeTimer(void* block) {
    u5m_StAsimAmpType(static_cast<UP_CBlock_s*>(block));
}

void AsimUser(UP_CBlock_s* b, int index) {
    if (SharedUser(b, index, AsimUser)) {
        return;
    }
    switch (index) {
        case 0:
        case 3:
            Drive(b, P(b, 3));
            break;
        case 1:
            // In a set-up the filters are written straight away, because the rest of the set-up
            // relies on them being in place. At other times the mix is zeroed first and the timer
            // rebuilds them.
            if (b->hold == 1) {
                u5m_StAsimAmpType(b);
            } else {
                const int16_t silent[6] = {};
                b->SendCoef(b, 6, silent, tacm_sdst_out + 2);
                // The callback reads the amp type when it runs, so it uses the value stored at
                // that moment and not the one that started the timer.
                up_TimerAttach(&b->timers[1], AmpTypeTimer, b, 4, 0);
            }
            break;
        case 2: {
            const int amp = P(b, 1);
            // Gain and q of the low-pass follow the amp type: type 1 gives 56 and 15, type 2 gives
            // 64 and 13, types 0 and 3 give 64 and 7. An amp change must therefore send this
            // section too.
            const int g = amp == 1 ? 56 : 64;
            const int q = amp == 1 ? 15 : amp == 2 ? 13 : 7;
            Section(b, 2, 1, 4, P(b, 2), g, q, tacm_sdst_eq3, tacm_sdst_eq9);
            break;
        }
        default:
            break;
    }
}

}  // namespace

void u5m_SdstGetConstPrm(UP_CBlock_s* /*block*/, UP_ConstPrm* out) {
    up_MakeConstPrm(out, 0, nullptr, 0, nullptr, 0, nullptr, 0, nullptr);
}

void u5m_SdstPrmInfo(UP_CBlock_s* block, int which, UP_PrmInfo_s* out) {
    if (which == 0) {
        out->count = 16;
        out->ids = tUsrPrmID[Row(block)];
    } else if (which == 1) {
        out->count = 5;
        out->ids = tUsrHidPrmID;
    } else {
        out->count = 0;
        out->ids = nullptr;
    }
}

uint16_t u5m_SdstVarPrmInfo(UP_CBlock_s* block, int what, int index) {
    // Keeps negative indices out of the tables; the upper bounds are checked in the cases below.
    if (index < 0) {
        return 0;
    }
    switch (what) {
        case UP_PRM_USER_MAX:
        case UP_PRM_USER_MIN:
            return index < 16 ? tUsrPrmLimit[Row(block)][index][what == UP_PRM_USER_MAX ? 1 : 0]
                              : uint16_t{0};
        case UP_PRM_HIDDEN_MAX:
        case UP_PRM_HIDDEN_MIN:
            return index < 5 ? tUsrHidPrmLimit[index][what == UP_PRM_HIDDEN_MAX ? 1 : 0] : uint16_t{0};
        default:
            return 0;
    }
}

uint16_t u5m_SdstTypInfo(UP_CBlock_s* block, int what) {
    return what == 0 ? tTypeID[std::min<int>(block->localType, 8)] : uint16_t{0};
}

void u5m_Sdst(UP_CBlock_s* block, int mode, int index) {
    // Only the low byte counts for mode and index, so an index of 0x109 acts as 9. Local types
    // from 3 up send nothing.
    const int m = mode & 0xFF;
    const int i = index & 0xFF;
    if (block->localType <= 1) {
        u5m_StDst(block, m, i);
    } else if (block->localType == 2) {
        u5m_StAsim(block, m, i);
    }
}

void SdstCommonHideParameter(UP_CBlock_s* block, int index) {
    if (index >= 1 && index <= 4) {
        // The kind itself is a parameter (0 to 11), so the section is always designed from all
        // four values, whichever one changed.
        Section(block, 2, 1, H(block, 1), H(block, 2), H(block, 3), H(block, 4), tacm_sdst_eq2,
                tacm_sdst_eq8);
    }
}

void u5m_StDst(UP_CBlock_s* block, int mode, int index) {
    if (mode == UP_ENTRY_SETUP) {
        CommonSetup(block);
        const uint8_t* row = up_tb_dst + 6 * tDstType[std::min<int>(block->localType, 8)];
        Section(block, 1, 1, 1, row[0], 64, 0, tacm_sdst_eq0, tacm_sdst_eq6);
        Section(block, 1, 1, 0, row[1], 64, 0, tacm_sdst_eq1, tacm_sdst_eq7);
        // One index stands for each group: 1 also covers 2, 6 covers 7 and 8, and 9 sends the
        // drive words of 0 and 4 after the balance.
        for (const int i : {1, 3, 6, 9, 10}) {
            DstUser(block, i);
        }
        SdstCommonHideParameter(block, 1);
        block->hold = 0;
    } else if (mode == UP_ENTRY_USER) {
        DstUser(block, index);
    } else if (mode == UP_ENTRY_HIDDEN) {
        Hidden(block, index, DstUser);
    }
}

void u5m_StAsim(UP_CBlock_s* block, int mode, int index) {
    if (mode == UP_ENTRY_SETUP) {
        CommonSetup(block);
        // With hold at 1 this runs u5m_StAsimAmpType directly, which also sends the low-pass, the
        // balance and the drive. Only the edge and the free filter remain to be sent.
        AsimUser(block, 1);
        AsimUser(block, 10);
        SdstCommonHideParameter(block, 1);
        block->hold = 0;
    } else if (mode == UP_ENTRY_USER) {
        AsimUser(block, index);
    } else if (mode == UP_ENTRY_HIDDEN) {
        Hidden(block, index, AsimUser);
    }
}

void u5m_StAsimAmpType(UP_CBlock_s* block) {
    const int amp = P(block, 1);
    // Type 2 has its filters written out here, the fourth with q 19; types 0, 1 and 3 read theirs
    // from up_tb_asim.
    if (amp == 2) {
        Section(block, 1, 1, 11, 0, 64, 0, tacm_sdst_eq0, tacm_sdst_eq6);
        Section(block, 1, 1, 0, 51, 64, 0, tacm_sdst_eq1, tacm_sdst_eq7);
        Section(block, 2, 2, 2, 26, 69, 0, tacm_sdst_eq4, tacm_sdst_eq10);
        Section(block, 2, 4, 10, 34, 58, 19, tacm_sdst_eq5, tacm_sdst_eq11);
    } else {
        const UP_AsimFilter* a = up_tb_asim[amp];
        Section(block, 1, 1, a[0].kind, a[0].frequency, a[0].gain, 0, tacm_sdst_eq0, tacm_sdst_eq6);
        Section(block, 1, 1, a[1].kind, a[1].frequency, a[1].gain, 0, tacm_sdst_eq1, tacm_sdst_eq7);
        Section(block, 2, 2, a[2].kind, a[2].frequency, a[2].gain, 0, tacm_sdst_eq4, tacm_sdst_eq10);
        Section(block, 2, 4, a[3].kind, a[3].frequency, a[3].gain, a[3].q, tacm_sdst_eq5, tacm_sdst_eq11);
    }
    // The low-pass depends on the amp type, so it is redone here. The balance comes last because
    // it ends the silence, and by then all the filter words have been sent.
    AsimUser(block, 2);
    AsimUser(block, 9);
}

// The 9 matches the length of tTypeID, tDstType and tUsrPrmLimitTblSel; a change of it also
// touches the clamps to 8.
const UP_EffectList u5m_SdstList = {
    9,       u5m_SdstGetConstPrm, u5m_SdstVarPrmInfo, u5m_Sdst,
    nullptr, u5m_SdstPrmInfo,     u5m_SdstTypInfo,    u5m_SdstInputSteps,
};
