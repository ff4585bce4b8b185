#include "up_sef_u5m_kernels.h"

namespace heff::dmi::up::sef {

McdU5mSilent::McdU5mSilent(float* scratchArea, float* /*delay*/, uint32_t /*delayFloats*/, float* /*table*/)
    : McdNoEff(scratchArea) {}

}  // namespace heff::dmi::up::sef
