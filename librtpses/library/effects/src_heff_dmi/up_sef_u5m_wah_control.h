#pragma once

#include <sef_saturation.h>

#include <algorithm>

namespace heff::dmi::up::sef {

/**
 * The swept wahs' frequency coefficient from a control sum: the sum held to the word range, raised to
 * the fourth power in two held squarings, then `add` (an offset or floor) added and held again. A sum at
 * or below 0 still gives a coefficient of at least `add`, and one above 1 is held to 32767/32768 first.
 */
inline float WahCoefficient(float sum, float add) {
    const auto hold = [](float v) { return std::min(std::max(v, s_fOVmin), s_fOVmax); };
    float c = hold(sum);
    c = hold(c * c);
    c = hold(c * c);
    return hold(c + add);
}

}  // namespace heff::dmi::up::sef
