#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

/**
 * Condenses a member's logged delay offsets into the short curve of its console: the values are cut into
 * blocks of n / 10 + 1 and each block gives its value of largest magnitude. Pure function; any thread.
 */
class QLDelayOffsetCurve final {
public:
    QLDelayOffsetCurve() = delete;

    /**
     * The curve of the first `count` values of `values` (a count beyond the span is cut to it, a negative
     * one as 0). The count is first rounded down to whole blocks, and the last whole block is left out;
     * equal magnitudes keep the first value. None when not one whole block was logged (nothing to show);
     * a single block gives an empty curve.
     */
    static std::optional<std::vector<std::int32_t>> condense(std::span<const std::int32_t> values,
                                                             std::int32_t count);
};
