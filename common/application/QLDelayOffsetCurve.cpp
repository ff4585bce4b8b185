/*
 * Reduces a long run of logged offsets to a few signed peaks, one for each block.
 */
#include "QLDelayOffsetCurve.h"

#include <algorithm>
#include <cstdlib>

std::optional<std::vector<std::int32_t>> QLDelayOffsetCurve::condense(std::span<const std::int32_t> values,
                                                                      std::int32_t count) {
    const std::int64_t n = std::clamp<std::int64_t>(count, 0, static_cast<std::int64_t>(values.size()));
    // For 25 values the step is 3, whole is 24 and the loop yields 7 peaks; up to 9 values the
    // step stays 1.
    const std::int64_t step = n / 10 + 1;
    const std::int64_t whole = n - n % step;
    if (whole == 0) {
        return std::nullopt;
    }
    std::vector<std::int32_t> curve;
    for (std::int64_t start = 0; start < whole - step; start += step) {
        std::int32_t peak = 0;
        for (std::int64_t i = start; i < start + step; ++i) {
            const std::int32_t value = values[static_cast<std::size_t>(i)];
            // The 64-bit magnitude also holds for the lowest 32-bit value.
            if (std::llabs(value) > std::llabs(peak)) {
                peak = value;
            }
        }
        curve.push_back(peak);
    }
    return curve;
}
