/*
 * Gives two families list records that do nothing: their constant parameters are empty, their
 * parameter query returns 0 and their entry leaves the block as it was.
 */
#include "u5m_lists.h"

namespace {

void StandInConstPrm(UP_CBlock_s* /*block*/, UP_ConstPrm* out) {
    up_MakeConstPrm(out, 0, nullptr, 0, nullptr, 0, nullptr, 0, nullptr);
}

uint16_t StandInPrmInfo(UP_CBlock_s* /*block*/, int /*kind*/, int /*index*/) {
    return 0;
}

void StandInEntry(UP_CBlock_s* /*block*/, int /*kind*/, int /*index*/) {}

}  // namespace

#define U5M_LIST_STAND_IN(name) const UP_EffectList name = {1, StandInConstPrm, StandInPrmInfo, StandInEntry};
U5M_LIST_STAND_IN(u5m_PchList)
U5M_LIST_STAND_IN(u5m_VFlgList)
#undef U5M_LIST_STAND_IN
