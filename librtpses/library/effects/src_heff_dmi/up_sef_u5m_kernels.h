#pragma once

#include "up_sef_u5m_apan.h"
#include "up_sef_u5m_asim.h"
#include "up_sef_u5m_cdd.h"
#include "up_sef_u5m_cmp.h"
#include "up_sef_u5m_dflg.h"
#include "up_sef_u5m_dflt.h"
#include "up_sef_u5m_dlrot.h"
#include "up_sef_u5m_dpha.h"
#include "up_sef_u5m_drot.h"
#include "up_sef_u5m_isol.h"
#include "up_sef_u5m_lofi.h"
#include "up_sef_u5m_mcmp.h"
#include "up_sef_u5m_mod.h"
#include "up_sef_u5m_pha.h"
#include "up_sef_u5m_ring.h"
#include "up_sef_u5m_sdst.h"
#include "up_sef_u5m_tkm.h"
#include "up_sef_u5m_vdst.h"
#include "up_sef_u5m_wdd.h"
#include "up_sef_u5m_wdst.h"

#include <sef_mcd.h>
#include <sef_u5m_er.h>
#include <sef_u5m_rev.h>

namespace heff::dmi::up::sef {

// X(name): the families' kernels. Kernels not yet built write silence.
#define U5M_KERNEL_TABLE(X) \
    X(McdU5mPch)            \
    X(McdU5mVFlg)

/** A kernel that writes silence; its constructor takes what the finished kernel will need. */
class McdU5mSilent : public McdNoEff {
public:
    explicit McdU5mSilent(float* scratch, float* delay = nullptr, uint32_t delayFloats = 0,
                          float* table = nullptr);
};

#define U5M_KERNEL_DECLARE(name)             \
    class name final : public McdU5mSilent { \
    public:                                  \
        using McdU5mSilent::McdU5mSilent;    \
    };
U5M_KERNEL_TABLE(U5M_KERNEL_DECLARE)
#undef U5M_KERNEL_DECLARE

}  // namespace heff::dmi::up::sef
