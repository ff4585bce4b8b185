#pragma once

#include <chrono>
#include <cstdint>
#include <memory>

namespace VELTRANO {

/** A system-clock instant in microseconds since the Unix epoch: when a record was downloaded. */
using InformationTime = std::chrono::time_point<std::chrono::system_clock, std::chrono::microseconds>;

/** The wall clock the information providers read; tests move it instead of waiting. Any thread. */
class InformationClock {
public:
    virtual ~InformationClock() = default;
    virtual InformationTime now() const = 0;

    /** Now in whole seconds since the Unix epoch, truncated: the time the filters compare against. */
    int64_t nowSeconds() const { return secondsOf(now()); }

    static int64_t secondsOf(InformationTime time) {
        return static_cast<int64_t>(time.time_since_epoch().count() / 1000000);
    }

    /** The system clock, shared by every provider that was given no other. */
    static std::shared_ptr<InformationClock> system();

protected:
    InformationClock() = default;
    InformationClock(const InformationClock&) = default;
    InformationClock& operator=(const InformationClock&) = default;
    InformationClock(InformationClock&&) = default;
    InformationClock& operator=(InformationClock&&) = default;
};

/**
 * The cache-age rule of every information provider: a record fetched at `fetched_at` is still used
 * when its age in whole seconds (truncated toward zero), taken as unsigned, is below `cache_seconds`.
 * Unsigned, so a fetch time in the future (the clock was set back) makes the record stale, not fresh.
 */
inline bool isCacheFresh(InformationTime fetched_at, InformationTime now, uint64_t cache_seconds) {
    const int64_t age = static_cast<int64_t>((now - fetched_at).count() / 1000000);
    return static_cast<uint64_t>(age) < cache_seconds;
}

}  // namespace VELTRANO
