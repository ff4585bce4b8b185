#pragma once

#include <up_record.h>

#include <cstddef>
#include <cstdint>

/*
 * The routines the two reverb families share. Both drive the reverb kernel through the same registers
 * with the same twelve local types, user parameters and handlers; a family record says where they part:
 * the comb, all-pass and line designs, the wet word's scale, the hidden parameters, the type ids and the
 * constant words.
 */
namespace u5m_rev {

struct Family {
    /** The reverb-3 family: one-group combs without low shelves and a doubled wet word; otherwise the
     * second family: two-stage combs with a low shelf set by H4, gain-class all-passes, a plain wet word. */
    bool rev3;
    const uint16_t* hiddenIds;
    const uint16_t (*hidden)[2];
    const uint16_t* typeIds;
    const UP_CoefInit* coef0;
    size_t coef0Bytes;
};

void GetConstPrm(const Family& f, UP_ConstPrm* out);
const uint16_t* PrmInfo(const Family& f, UP_CBlock_s* block, int which, int* count);
uint16_t VarPrmInfo(const Family& f, UP_CBlock_s* block, int which, int index);
uint16_t TypInfo(const Family& f, UP_CBlock_s* block, int which);
void Reverb(const Family& f, UP_CBlock_s* block, int mode, int index);
void Rsim(const Family& f, UP_CBlock_s* block, int mode, int index);
/** Line bases of a local type at a rate (see u5m_Rev3Layout). */
void Layout(const Family& f, int localType, uint32_t rate, uint32_t* bases);

}  // namespace u5m_rev
