#pragma once

#include <cstdint>

/**
 * Comparisons of times read from `QLMachDep::SystemTimeMsec`, a millisecond counter that wraps every
 * 2^32 ms (about 49.7 days). Times are compared by their wrapping difference, so a deadline set just
 * before the wrap is still reached just after it. Valid while the two times lie less than 2^31 ms apart.
 */
class QLMsecTime final {
public:
    QLMsecTime() = delete;

    /** Signed milliseconds from `now` until `when`; negative once `when` has passed. */
    static constexpr std::int32_t until(std::uint32_t when, std::uint32_t now) {
        return static_cast<std::int32_t>(when - now);
    }

    /** True when `when` is now or in the past. */
    static constexpr bool reached(std::uint32_t when, std::uint32_t now) { return until(when, now) <= 0; }

    /** Milliseconds elapsed from `since` to `now`. */
    static constexpr std::uint32_t elapsed(std::uint32_t since, std::uint32_t now) { return now - since; }
};
