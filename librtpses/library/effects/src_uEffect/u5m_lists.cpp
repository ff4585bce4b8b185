#include "u5m_lists.h"

namespace {

void StandInConstPrm(UP_CBlock_s* /*block*/, UP_ConstPrm* out) {
    up_MakeConstPrm(out, 0, nullptr, 0, nullptr, 0, nullptr, 0, nullptr);
}

uint16_t StandInPrmInfo(UP_CBlock_s* /*block*/, int /*kind*/, int /*index*/) {
    return 0;
}

void StandInEntry(UP_CBlock_s* /*block*/, int /*kind*/, int /*index*/) {}

// The dry/wet reverb's user ranges, [local types 0-7 | 8-11][index] = {min, max}; hidden H0, H2, H3 only.
constexpr uint16_t kRev3User[2][16][2] = {
    {{0, 69},
     {0, 10},
     {0, 63},
     {0, 52},
     {34, 60},
     {0, 0},
     {0, 0},
     {0, 0},
     {0, 0},
     {1, 127},
     {0, 63},
     {0, 4},
     {1, 127},
     {1, 10},
     {1, 127},
     {0, 0}},
    {{0, 69},
     {0, 10},
     {0, 63},
     {0, 52},
     {34, 60},
     {0, 37},
     {0, 73},
     {0, 104},
     {0, 30},
     {1, 127},
     {0, 63},
     {0, 4},
     {1, 127},
     {1, 10},
     {1, 127},
     {0, 0}},
};
constexpr uint16_t kRev3Hidden[7][2] = {{52, 76}, {0, 0}, {4, 40}, {52, 76}, {0, 0}, {0, 0}, {0, 0}};

uint16_t Rev3PrmInfo(UP_CBlock_s* block, int kind, int index) {
    const int row = block->localType >= 8 ? 1 : 0;
    const bool user = kind == UP_PRM_USER_MAX || kind == UP_PRM_USER_MIN;
    const bool hidden = kind == UP_PRM_HIDDEN_MAX || kind == UP_PRM_HIDDEN_MIN;
    const bool max = kind == UP_PRM_USER_MAX || kind == UP_PRM_HIDDEN_MAX;
    if (user && index >= 0 && index <= 15) {
        return kRev3User[row][index][max ? 1 : 0];
    }
    if (hidden && index >= 0 && index <= 6) {
        return kRev3Hidden[index][max ? 1 : 0];
    }
    return 0;
}

}  // namespace

// The reverb's ranges are in place; its words come with its kernel.
const UP_EffectList u5m_Rev3List = {12, StandInConstPrm, Rev3PrmInfo, StandInEntry};

#define U5M_LIST_STAND_IN(name) const UP_EffectList name = {1, StandInConstPrm, StandInPrmInfo, StandInEntry};
U5M_LIST_STAND_IN(u5m_RevList)
U5M_LIST_STAND_IN(u5m_ErList)
U5M_LIST_STAND_IN(u5m_DrotList)
U5M_LIST_STAND_IN(u5m_CddList)
U5M_LIST_STAND_IN(u5m_WdstList)
U5M_LIST_STAND_IN(u5m_PchList)
U5M_LIST_STAND_IN(u5m_WddList)
U5M_LIST_STAND_IN(u5m_PhaList)
U5M_LIST_STAND_IN(u5m_SdstList)
U5M_LIST_STAND_IN(u5m_CmpList)
U5M_LIST_STAND_IN(u5m_VdstList)
U5M_LIST_STAND_IN(u5m_DlrotList)
U5M_LIST_STAND_IN(u5m_RingList)
U5M_LIST_STAND_IN(u5m_APanList)
U5M_LIST_STAND_IN(u5m_AsimList)
U5M_LIST_STAND_IN(u5m_DFlgList)
U5M_LIST_STAND_IN(u5m_DFltList)
U5M_LIST_STAND_IN(u5m_DPhaList)
U5M_LIST_STAND_IN(u5m_IsolList)
U5M_LIST_STAND_IN(u5m_LofiList)
U5M_LIST_STAND_IN(u5m_MCmpList)
U5M_LIST_STAND_IN(u5m_TkmList)
U5M_LIST_STAND_IN(u5m_VFlgList)
#undef U5M_LIST_STAND_IN
