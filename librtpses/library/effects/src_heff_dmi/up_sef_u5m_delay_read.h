#pragma once

#include <sef_saturation.h>

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace heff::dmi::up::sef {

/**
 * The delay of the swept flangers' lines: `v` (held to [-1, 1); NaN counts as 0) times 32768 frames, split
 * into whole frames (toward zero) and the fraction.
 */
inline void SplitDelay(float v, float& whole, float& part) {
    const float t = std::isnan(v) ? 0.0f : std::min(std::max(v, s_fOVmin), s_fOVmax) * 32768.0f;
    whole = std::trunc(t);
    part = t - whole;
}

/**
 * A delay line's value `whole` + `part` frames back, linear between frames: the reads at `read` and
 * `readNext` above the write position `at` (which steps down one a frame). `whole` lies within -32768 and
 * 32767, so the sum wraps inside the memory.
 */
inline float ReadDelay(const float* memory, uint32_t mask, uint32_t at, float whole, float part,
                       uint32_t read, uint32_t readNext) {
    const uint32_t j = at + static_cast<uint32_t>(static_cast<int32_t>(whole));
    const float a = memory[(j + read) & mask];
    return (memory[(j + readNext) & mask] - a) * part + a;
}

}  // namespace heff::dmi::up::sef
