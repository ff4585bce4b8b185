#pragma once

// Every family's kernel, for the block that makes them by base type.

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
#include "up_sef_u5m_pch.h"
#include "up_sef_u5m_pha.h"
#include "up_sef_u5m_ring.h"
#include "up_sef_u5m_sdst.h"
#include "up_sef_u5m_tkm.h"
#include "up_sef_u5m_vdst.h"
#include "up_sef_u5m_vflg.h"
#include "up_sef_u5m_wdd.h"
#include "up_sef_u5m_wdst.h"

#include <sef_mcd.h>
#include <sef_u5m_er.h>
#include <sef_u5m_rev.h>
