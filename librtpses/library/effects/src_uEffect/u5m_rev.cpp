/*
 * Binds this reverb family's constants to the shared u5m_rev routines: each entry point forwards
 * its arguments together with kRev, which points at the tables here. u5m_Rev sends local types 0
 * to 7 to the reverb path and 8 to 11 to the other, and ignores higher ones.
 */
#include "u5m_rev.h"

#include "u5m_rev3.h"
#include "u5m_rev_routines.h"

const uint8_t u5m_Rev_tm[1152] = {};
const uint16_t u5m_Rev_input_step[8] = {0, 1, 0, 0, 0, 0, 0, 0};
const uint8_t tCnvRevTypToRevFixPrm[12] = {0, 0, 1, 1, 1, 2, 2, 3, 8, 9, 10, 11};
// Each entry is a start position, not a length: in row 0 the first line takes 5289 and the second
// 4571. Rows 4 to 7 differ only in the last base.
const uint16_t tRevAdrsOfsTbl[8][6] = {
    {0, 5289, 9860, 13781, 17077, 19972}, {0, 5567, 8213, 10447, 12357, 14015},
    {0, 5854, 9463, 12856, 16078, 18963}, {0, 2728, 4809, 6466, 7673, 8754},
    {0, 2184, 3492, 6082, 9954, 13787},   {0, 2184, 3492, 6082, 9954, 15415},
    {0, 2184, 3492, 6082, 9954, 12326},   {0, 2184, 3492, 6082, 9954, 13787},
};

namespace {

// Send levels 0.5 each (the send is left + right) and the pre-delay tap at 1.0.
constexpr UP_CoefInit tc_coef0[11] = {{0, 8192},   {1, 8192},   {94, 8192},  {95, 8192},
                                      {2, 16384},  {3, 16384},  {10, 16384}, {35, 32767},
                                      {43, 32767}, {56, 32767}, {93, 32767}};
// Id 163 marks the entries whose range in kHidden is {0, 0}; the two tables must keep the same
// order.
constexpr uint16_t kHiddenIds[7] = {251, 163, 253, 254, 165, 163, 163};
// H4 indexes the low-band ratios; 10 leaves the low band unchanged.
constexpr uint16_t kHidden[7][2] = {{52, 76}, {0, 0}, {4, 40}, {52, 76}, {1, 24}, {0, 0}, {0, 0}};
constexpr uint16_t kTypeIds[12] = {34304, 34305, 34306, 34307, 34308, 34309,
                                   34310, 34311, 34561, 34562, 34563, 34564};

// Filled by position, with the coefficient table's size in bytes, not entries.
const u5m_rev::Family kRev = {false, kHiddenIds, kHidden, kTypeIds, tc_coef0, sizeof(tc_coef0)};

}  // namespace

void u5m_RevLayout(int localType, uint32_t rate, uint32_t* bases) {
    u5m_rev::Layout(kRev, localType, rate, bases);
}

void u5m_RevGetConstPrm(UP_CBlock_s* /*block*/, UP_ConstPrm* out) {
    u5m_rev::GetConstPrm(kRev, out);
}

const uint16_t* u5m_RevPrmInfo(UP_CBlock_s* block, int which, int* count) {
    return u5m_rev::PrmInfo(kRev, block, which, count);
}

uint16_t u5m_RevVarPrmInfo(UP_CBlock_s* block, int which, int index) {
    return u5m_rev::VarPrmInfo(kRev, block, which, index);
}

uint16_t u5m_RevTypInfo(UP_CBlock_s* block, int which) {
    return u5m_rev::TypInfo(kRev, block, which);
}

void u5m_Rev(UP_CBlock_s* block, int mode, int index) {
    if (block->localType <= 7) {
        u5m_Reverb(block, mode, index);
    } else if (block->localType <= 11) {
        u5m_Rsim(block, mode, index);
    }
}

void u5m_Reverb(UP_CBlock_s* block, int mode, int index) {
    u5m_rev::Reverb(kRev, block, mode, index);
}

void u5m_Rsim(UP_CBlock_s* block, int mode, int index) {
    u5m_rev::Rsim(kRev, block, mode, index);
}

// The 12 matches the length of kTypeIds. Members after the fourth are left at their defaults.
const UP_EffectList u5m_RevList = {12, u5m_RevGetConstPrm, u5m_RevVarPrmInfo, u5m_Rev};
