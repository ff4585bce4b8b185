#pragma once

#include <hlib_lanes.h>

/*
 * The saturating arithmetic of the emulated effect processor: after almost every multiply or add of a
 * primitive the value is held between s_fOVmin and s_fOVmax. The helpers take the bound as their first
 * operand, so a NaN sample passes through them as NaN instead of turning into a bound.
 */
namespace heff::dmi::up::sef {

inline constexpr float s_fOVmin = -1.0f;
inline constexpr float s_fOVmax = 32767.0f / 32768.0f;

/** v limited to s_fOVmin ... s_fOVmax. */
template <class L>
inline L Saturate(L v) {
    return hlib::Min(L::Splat(s_fOVmax), hlib::Max(L::Splat(s_fOVmin), v));
}

/** min(s_fOVmax, v). */
template <class L>
inline L Top(L v) {
    return hlib::Min(L::Splat(s_fOVmax), v);
}

/** max(0, v). */
template <class L>
inline L NotBelowZero(L v) {
    return hlib::Max(L::Splat(0.0f), v);
}

}  // namespace heff::dmi::up::sef
