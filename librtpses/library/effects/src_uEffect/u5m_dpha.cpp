/*
 * Sends the dynamic phaser's words: the base level, feedback and stage count are computed here,
 * while the level-driven sweep is left to the shared u5m_Dyna functions. These are told about this
 * effect through kSweep, which carries its slots and constants, and through the clamped values
 * that Values gathers. A user change is offered to the shared code first and handled here if that
 * declines it. Setup sends the table addresses and then replays the user and hidden changes.
 */
#include "u5m_dpha.h"

#include "u5m_dyna_sweep.h"

#include <up_cnv.h>
#include <up_family_tables.h>

#include <algorithm>

const uint8_t tmm_dpha[1152] = {};
const uint16_t u5m_DPha_input_step[8] = {0, 8, 65, 69, 0, 0, 0, 0};

namespace {

constexpr UP_CoefInit tc_dpha_coef[16] = {
    {37, 32767}, {39, -32768}, {25, 0}, {42, 1024},  {0, 8192}, {8, 8192},  {7, 8192},  {15, 8192},
    {67, 8192},  {71, 8192},   {53, 0}, {54, 32767}, {34, 0},   {26, 2047}, {27, 2047}, {28, 16384},
};

constexpr uint16_t taam_dpha[2] = {45, 48};
constexpr uint16_t tacm_dpha_loft[1] = {38};
constexpr uint16_t tacm_dpha_fdb[2] = {72, 84};
constexpr uint16_t tacm_dpha_tap[18] = {51, 50, 49, 48, 47, 46, 45, 44, 43,
                                        63, 62, 61, 60, 59, 58, 57, 56, 55};

// Fits u5m_DPhaEfDir to the timer's void pointer signature; kSweep hands it to the shared sweep
// code.
void DirectionTimer(void* block) {
    u5m_DPhaEfDir(static_cast<UP_CBlock_s*>(block));
}

const U5mDynaSweep kSweep = {
    up_tDynaEfSens,
    {{33.83f, 73.15902f}, {169.548f, 134.67601f}},
    {{0, static_cast<int16_t>(0x8000)}, {0x7F9F, 0}},
    {16, 17, 18, 19},
    {22, 23},
    {31, 32},
    {67, 71},
    {41, 40},
    {53, 54, 34},
    {7, 15},
    21,
    30,
    {65, 69},
    {66, 70},
    {64, 68},
    {3, 1, 2},
    {11, 9, 10},
    {6, 4, 5},
    {14, 12, 13},
    DirectionTimer,
};

constexpr uint16_t tUsrPrmID[16] = {212, 213, 13, 247, 248, 214, 215, 216, 163, 8, 63, 163, 21, 22, 28, 29};
constexpr uint16_t tUsrPrmLimit[16][2] = {{0, 127}, {0, 127}, {1, 127}, {0, 127}, {0, 127}, {0, 127},
                                          {0, 1},   {0, 127}, {0, 127}, {1, 127}, {4, 6},   {0, 127},
                                          {4, 40},  {52, 76}, {28, 58}, {52, 76}};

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

// All 18 tap words are sent, so the tap chosen before is cleared in the same call. For 4 stages k
// is 6, which sets entries 6 and 15, slots 45 and 57. The limits 4 to 6 of parameter 10 keep k
// within each chain's nine entries.
void Stages(UP_CBlock_s* b) {
    // Tap k of a chain reads its state 10 - k: taps 6, 5 and 4 of each chain give 4, 5 and 6 stages.
    int16_t taps[18] = {};
    const int k = 10 - U(b, 10);
    taps[k] = 0x4000;
    taps[9 + k] = 0x4000;
    Send(b, taps, tacm_dpha_tap);
}

void User(UP_CBlock_s* b, int index) {
    if (u5m_DynaUser(b, kSweep, Values(b), index)) {
        return;
    }
    switch (index) {
        case 1: {
            // The factor fits the word: 258 * 127 = 32766, just inside the signed 16-bit range.
            const int16_t w[1] = {static_cast<int16_t>(258 * U(b, 1))};
            Send(b, w, tacm_dpha_loft);
            break;
        }
        case 2: {
            // Both chains get the same feedback word.
            const int16_t fb = up_CalFb(516, U(b, 2));
            const int16_t w[2] = {fb, fb};
            Send(b, w, tacm_dpha_fdb);
            break;
        }
        case 10:
            Stages(b);
            break;
        default:
            break;  // 8 and 11 carry nothing
    }
}

void Hidden(UP_CBlock_s* b, int index) {
    u5m_DynaHidden(b, kSweep, Values(b), index);
}

}  // namespace

void u5m_DPhaGetConstPrm(UP_CBlock_s* /*block*/, UP_ConstPrm* out) {
    up_MakeConstPrm(out, sizeof(tc_dpha_coef), tc_dpha_coef, 0, nullptr, 0, nullptr, 0, nullptr);
}

void u5m_DPhaPrmInfo(UP_CBlock_s* /*block*/, int which, UP_PrmInfo_s* out) {
    u5m_DynaPrmInfo(tUsrPrmID, which, out);
}

uint16_t u5m_DPhaVarPrmInfo(UP_CBlock_s* /*block*/, int what, int index) {
    return u5m_DynaVarPrmInfo(tUsrPrmLimit, what, index);
}

uint16_t u5m_DPhaTypInfo(UP_CBlock_s* /*block*/, int what) {
    return what == 0 ? uint16_t{0x6F00} : uint16_t{0};
}

void u5m_DPha(UP_CBlock_s* block, int mode, int index) {
    if (block->localType == 0) {
        u5m_DynaPhaser(block, mode & 0xFF, index & 0xFF);
    }
}

// Setup points both address slots at the block's table base before any parameter is sent, and
// keeps hold at 1 until the last word is out. The replay leaves out 8 and 11, which carry nothing.
void u5m_DynaPhaser(UP_CBlock_s* b, int mode, int index) {
    if (mode == UP_ENTRY_SETUP) {
        b->hold = 1;
        const uint32_t table[2] = {b->tableBase, b->tableBase};
        b->SendAdrs(b, 2, table, taam_dpha);
        for (const int i : {0, 1, 2, 3, 4, 5, 6, 7, 9, 10, 12, 14}) {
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

// The values are gathered at the time of the call, so a deferred run uses the parameters as they
// stand then.
void u5m_DPhaEfDir(UP_CBlock_s* b) {
    u5m_DynaEfDir(b, kSweep, Values(b));
}

const UP_EffectList u5m_DPhaList = {1,        u5m_DPhaGetConstPrm, u5m_DPhaVarPrmInfo, u5m_DPha,
                                    tmm_dpha, u5m_DPhaPrmInfo,     u5m_DPhaTypInfo,    u5m_DPha_input_step};
