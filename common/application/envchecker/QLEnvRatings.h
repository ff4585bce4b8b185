#pragma once

#include <QLEnvResult.h>

#include <cstdint>
#include <string>
#include <vector>

/* The pure parts of the checker's verdicts: how measurements become the panel's ratings. */
namespace qlenv {

/** The line-status test's parameters ("calc_parameters.json"), with their defaults. */
struct QLEnvLinestsPrm {
    std::int32_t limit_ms = 100;
    double average_high_ms = 70.0;
    double average_low_ms = 40.0;
    double deviation_high_ms = 50.0;
    double deviation_low_ms = 10.0;
    std::int32_t try_count = 25;
    std::int32_t pretry_count = 5;

    bool operator==(const QLEnvLinestsPrm&) const = default;
};

inline constexpr std::int32_t kMaxLineRequests = 100;

/**
 * The parameters a downloaded file sets over the defaults. Members are read in the order "limit"."delay",
 * "threshold"."avg_low", "avg_high", "stddev_low", "stddev_high", "count"."pretry", "try"; the reading
 * stops at the first one that is missing or not of its type, the ones before it staying set. A text that
 * is not a JSON object keeps every default. Try and pretry are then kept within 0..100 and a limit of 0
 * or less takes the default, so that a bad file cannot keep the worker busy for hours.
 */
QLEnvLinestsPrm parseLinestsPrm(const std::string& body);

/** Line type 0..8 for NAT types 0..3 (c + 3·upnp + 6·ipv6, c = 0, 1, 1, 2); 12 for every other type. */
std::int32_t make_linetype_from_result(std::int32_t nat_type, bool upnp, bool ipv6);

struct QLEnvLineRating {
    double mean_ms = 0.0;
    double deviation_ms = 0.0;
    std::int32_t rating = 1;
};

/**
 * Rates the line from the list's entry values (each limit − delay): 2 when the mean or the population
 * deviation is above its high mark, 0 when both are below their low marks, else 1. Without entries the
 * mean and deviation are the high marks.
 */
QLEnvLineRating rateLine(const std::vector<std::int32_t>& entry_values, const QLEnvLinestsPrm& prm);

/** Audio type by driver name id and buffer frames; `passed` false for an unknown or missing driver. */
std::int32_t audioTypeOf(bool has_driver, std::int32_t driver_name_id, std::int32_t buffer_frames,
                         bool& passed);

/** 3 when there were no intervals (0 and 0), 2 for a spread above 20, 1 above 10, else 0. */
std::int32_t audioPerformanceRating(unsigned minimum_ms, unsigned maximum_ms, double spread);

/** The benchmark time for the score indicator, 0..5000 (0 on error). */
std::int32_t cpuScore(const QLEnvResult& result);

/** 3 on error, 2 above 2999 ms, 1 from 500 ms, else 0. */
std::int32_t cpuRating(const QLEnvResult& result);

}  // namespace qlenv
