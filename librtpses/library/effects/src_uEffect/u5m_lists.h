#pragma once

#include <up_record.h>

/*
 * The algorithm families' list records, one per family, so that every base type has a record the block
 * can run.
 */

// X(name)
#define U5M_LIST_TABLE(X) \
    X(u5m_ModList)        \
    X(u5m_Rev3List)       \
    X(u5m_RevList)        \
    X(u5m_ErList)         \
    X(u5m_DrotList)       \
    X(u5m_CddList)        \
    X(u5m_WdstList)       \
    X(u5m_PchList)        \
    X(u5m_WddList)        \
    X(u5m_PhaList)        \
    X(u5m_SdstList)       \
    X(u5m_CmpList)        \
    X(u5m_VdstList)       \
    X(u5m_DlrotList)      \
    X(u5m_RingList)       \
    X(u5m_APanList)       \
    X(u5m_AsimList)       \
    X(u5m_DFlgList)       \
    X(u5m_DFltList)       \
    X(u5m_DPhaList)       \
    X(u5m_IsolList)       \
    X(u5m_LofiList)       \
    X(u5m_MCmpList)       \
    X(u5m_TkmList)        \
    X(u5m_VFlgList)

#define U5M_LIST_DECLARE(name) extern const UP_EffectList name;
U5M_LIST_TABLE(U5M_LIST_DECLARE)
#undef U5M_LIST_DECLARE
