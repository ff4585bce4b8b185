/*
 * Turns parameter changes of the dynamic flanger block into coefficient and address words for its
 * kernel. A call to u5m_DFlg ends in a setup, user or hidden branch, and setup runs the same
 * per-parameter handlers that later changes use. The level-driven sweep goes through the shared
 * u5m_Dyna functions, steered by the slots and constants in kSweep, while base delay, feedback and
 * parameter 8 are handled here. Values are read from the block record on each call, so the record
 * must be up to date before the call.
 */
#include "u5m_dflg.h"

#include "u5m_dyna_sweep.h"

#include <up_cnv.h>
#include <up_family_tables.h>
#include <up_filter_design.h>

#include <algorithm>

const uint8_t tmm_dflg[1152] = {};
const uint16_t u5m_DFlg_input_step[8] = {0, 8, 89, 93, 0, 0, 0, 0};

namespace {

constexpr UP_CoefInit tc_dflg_coef[16] = {
    {37, 32767}, {40, 32767}, {25, 0}, {43, 1024},  {0, 8192}, {8, 8192},  {7, 8192},  {15, 8192},
    {91, 8192},  {95, 8192},  {62, 0}, {63, 32767}, {34, 0},   {26, 2047}, {27, 2047}, {28, 16384},
};

// Entries 0 to 5 take the delay addresses in the order BaseDelay builds them; 6 and 7 take the
// table base at setup. Reordering this list means changing both senders.
constexpr uint16_t taam_dflg[8] = {54, 66, 69, 60, 78, 81, 45, 48};
constexpr uint16_t tacm_dflg_pmd[2] = {64, 76};
constexpr uint16_t tacm_dflg_eq4[2] = {53, 52};
constexpr uint16_t tacm_dflg_eq5[2] = {59, 58};
constexpr uint16_t tacm_dflg_fdb[2] = {54, 60};
constexpr uint16_t tacm_dflg_loft[1] = {38};

void DirectionTimer(void* block) {
    u5m_DFlgEfDir(static_cast<UP_CBlock_s*>(block));
}

// The initialiser is positional, so each row must stay in the order in which U5mDynaSweep declares
// its fields.
const U5mDynaSweep kSweep = {
    up_tDynaEfSens2,
    {{60.010002f, 100.09742f}, {300.756f, 184.266f}},
    {{0, 0x7FFF}, {0x7FFF, 0}},
    {16, 17, 18, 19},
    {22, 23},
    {31, 32},
    {91, 95},
    {42, 41},
    {62, 63, 34},
    {7, 15},
    21,
    30,
    {89, 93},
    {90, 94},
    {88, 92},
    {3, 1, 2},
    {11, 9, 10},
    {6, 4, 5},
    {14, 12, 13},
    DirectionTimer,
};

constexpr uint16_t tUsrPrmID[16] = {212, 303, 13, 247, 248, 214, 215, 216, 213, 8, 163, 163, 21, 22, 28, 29};
constexpr uint16_t tUsrPrmLimit[16][2] = {{0, 127}, {0, 127}, {1, 127}, {0, 127}, {0, 127}, {0, 127},
                                          {0, 1},   {0, 127}, {0, 127}, {1, 127}, {0, 127}, {0, 127},
                                          {4, 40},  {52, 76}, {28, 58}, {52, 76}};

// Holds a stored value to its limits before it indexes a table: a stored 0 for parameter 2 is read
// as 1.
int U(const UP_CBlock_s* b, int i) {
    return std::clamp<int>(b->uprm[i], tUsrPrmLimit[i][0], tUsrPrmLimit[i][1]);
}

U5mDynaValues Values(const UP_CBlock_s* b) {
    return u5m_DynaValues(b, tUsrPrmLimit);
}

template <size_t N>
void Send(UP_CBlock_s* b, const int16_t (&words)[N], const uint16_t (&slots)[N]) {
    b->SendCoef(b, static_cast<int>(N), words, slots);
}

/** Write one frame ahead of the read at d + 2: the delay is d + 1 frames plus the control's share. */
void BaseDelay(UP_CBlock_s* b) {
    const uint32_t d = up_CalDly10(b->sampleRate, up_tDly50[U(b, 1)]);
    const uint32_t h = b->GetMemSize(b) / 2;
    // The second channel repeats the first one's layout half the memory further on. With d = 100
    // and h = 4096 the words are 1, 102, 102, 4097, 4198, 4198.
    const uint32_t words[6] = {1, d + 2, d + 2, h + 1, h + d + 2, h + d + 2};
    b->SendAdrs(b, 6, words, taam_dflg);
}

void User(UP_CBlock_s* b, int index) {
    if (u5m_DynaUser(b, kSweep, Values(b), index)) {
        return;
    }
    switch (index) {
        case 1:
            BaseDelay(b);
            break;
        case 2: {
            const int16_t fb = up_CalFb(516, U(b, 2));
            const int16_t w[2] = {fb, fb};
            Send(b, w, tacm_dflg_fdb);
            break;
        }
        case 8: {
            // The factor 129 spreads 0 to 127 over 0 to 16383, which fits a signed 16-bit word.
            const int16_t w[1] = {static_cast<int16_t>(129 * U(b, 8))};
            Send(b, w, tacm_dflg_loft);
            break;
        }
        default:
            break;  // 10 and 11 carry nothing
    }
}

void Hidden(UP_CBlock_s* b, int index) {
    u5m_DynaHidden(b, kSweep, Values(b), index);
}

}  // namespace

void u5m_DFlgGetConstPrm(UP_CBlock_s* /*block*/, UP_ConstPrm* out) {
    up_MakeConstPrm(out, sizeof(tc_dflg_coef), tc_dflg_coef, 0, nullptr, 0, nullptr, 0, nullptr);
}

void u5m_DFlgPrmInfo(UP_CBlock_s* /*block*/, int which, UP_PrmInfo_s* out) {
    u5m_DynaPrmInfo(tUsrPrmID, which, out);
}

uint16_t u5m_DFlgVarPrmInfo(UP_CBlock_s* /*block*/, int what, int index) {
    return u5m_DynaVarPrmInfo(tUsrPrmLimit, what, index);
}

uint16_t u5m_DFlgTypInfo(UP_CBlock_s* /*block*/, int what) {
    return what == 0 ? uint16_t{0x6E00} : uint16_t{0};
}

void u5m_DFlg(UP_CBlock_s* block, int mode, int index) {
    if (block->localType == 0) {
        u5m_DynaFlanger(block, mode & 0xFF, index & 0xFF);
    }
}

void u5m_DynaFlanger(UP_CBlock_s* b, int mode, int index) {
    if (mode == UP_ENTRY_SETUP) {
        // The hold flag stays set until every setup word has gone out, and must be cleared at the
        // end so that later changes count as running ones.
        b->hold = 1;
        const uint32_t table[2] = {b->tableBase, b->tableBase};
        const uint16_t tableSlots[2] = {taam_dflg[6], taam_dflg[7]};
        b->SendAdrs(b, 2, table, tableSlots);
        const int16_t depth[2] = {0x70, 0x70};  // 112 frames at full control
        Send(b, depth, tacm_dflg_pmd);
        int16_t fir[2] = {};
        up_SetFIR(0, 0, 10, 64, fir);
        Send(b, fir, tacm_dflg_eq4);
        Send(b, fir, tacm_dflg_eq5);
        for (const int i : {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 12, 14}) {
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

void u5m_DFlgEfDir(UP_CBlock_s* b) {
    u5m_DynaEfDir(b, kSweep, Values(b));
}

const UP_EffectList u5m_DFlgList = {1,        u5m_DFlgGetConstPrm, u5m_DFlgVarPrmInfo, u5m_DFlg,
                                    tmm_dflg, u5m_DFlgPrmInfo,     u5m_DFlgTypInfo,    u5m_DFlg_input_step};
