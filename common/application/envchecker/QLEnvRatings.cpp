/*
 * Turns raw measurements and a JSON parameter body into the small integer codes and ratings of the
 * checker. The functions keep no state between calls, so the outcome depends on the arguments
 * alone. `parseLinestsPrm` supplies the limit and thresholds that `rateLine` later compares
 * against; the other ratings use fixed bounds.
 */
#include "QLEnvRatings.h"

#include <picojson.h>

#include <algorithm>
#include <cmath>

namespace qlenv {

namespace {

// The result points into `parent`, so it is valid only while that value lives unchanged.
const picojson::value* member(const picojson::value& parent, const char* name) {
    if (!parent.is<picojson::object>()) {
        return nullptr;
    }
    const picojson::object& fields = parent.get<picojson::object>();
    const auto found = fields.find(name);
    return found == fields.end() ? nullptr : &found->second;
}

/** The number at parent.group.name; nothing when a step is missing or of another type. */
const picojson::value* numberAt(const picojson::value& root, const char* group, const char* name) {
    const picojson::value* section = member(root, group);
    if (section == nullptr || !section->is<picojson::object>()) {
        return nullptr;
    }
    const picojson::value* number = member(*section, name);
    return number != nullptr && number->is<double>() ? number : nullptr;
}

std::int32_t asInt32(const picojson::value& number) {
    const double value = number.get<double>();
    // NaN and infinities become 0. Clamping comes before the cast because converting an
    // out-of-range double is undefined: 3e9 gives 2147483647, and 2.9 is cut to 2.
    if (!std::isfinite(value)) {
        return 0;
    }
    return static_cast<std::int32_t>(std::clamp(value, -2147483648.0, 2147483647.0));
}

}  // namespace

QLEnvLinestsPrm parseLinestsPrm(const std::string& body) {
    QLEnvLinestsPrm prm;
    picojson::value root;
    if (!picojson::parse(root, body).empty() || !root.is<picojson::object>()) {
        return prm;
    }
    const QLEnvLinestsPrm defaults;
    // Reading stops at the first number that is missing or of another type. Fields read before it
    // keep their parsed values and later ones keep their defaults, so the order of the reads
    // matters: without `avg_high`, both counts in the body are ignored.
    [&] {
        const picojson::value* number = numberAt(root, "limit", "delay");
        if (number == nullptr)
            return;
        prm.limit_ms = asInt32(*number);
        if ((number = numberAt(root, "threshold", "avg_low")) == nullptr)
            return;
        prm.average_low_ms = number->get<double>();
        if ((number = numberAt(root, "threshold", "avg_high")) == nullptr)
            return;
        prm.average_high_ms = number->get<double>();
        if ((number = numberAt(root, "threshold", "stddev_low")) == nullptr)
            return;
        prm.deviation_low_ms = number->get<double>();
        if ((number = numberAt(root, "threshold", "stddev_high")) == nullptr)
            return;
        prm.deviation_high_ms = number->get<double>();
        if ((number = numberAt(root, "count", "pretry")) == nullptr)
            return;
        prm.pretry_count = asInt32(*number);
        if ((number = numberAt(root, "count", "try")) == nullptr)
            return;
        prm.try_count = asInt32(*number);
    }();
    // Runs after an early stop too, so the counts are always within 0 to `kMaxLineRequests`; -5
    // becomes 0.
    prm.try_count = std::clamp(prm.try_count, 0, kMaxLineRequests);
    prm.pretry_count = std::clamp(prm.pretry_count, 0, kMaxLineRequests);
    // Also catches a non-finite delay, which `asInt32` turned into 0.
    if (prm.limit_ms <= 0) {
        prm.limit_ms = defaults.limit_ms;
    }
    return prm;
}

std::int32_t make_linetype_from_result(std::int32_t nat_type, bool upnp, bool ipv6) {
    // Indexed by nat_type·4 + upnp·2 + ipv6.
    static constexpr std::int32_t kLineTypes[16] = {0, 6, 3, 9, 1, 7, 4, 10, 1, 7, 4, 10, 2, 8, 5, 11};
    // Guards the table index; the model's initial NAT type of 4 ends here as 12.
    if (nat_type < 0 || nat_type > 3) {
        return 12;
    }
    // NAT type 2 with UPnP and no IPv6 gives index 2·4 + 2 = 10, hence type 4. In the table UPnP
    // adds 3 and IPv6 adds 6, and NAT types 1 and 2 share the same values.
    return kLineTypes[nat_type * 4 + (upnp ? 2 : 0) + (ipv6 ? 1 : 0)];
}

QLEnvLineRating rateLine(const std::vector<std::int32_t>& entry_values, const QLEnvLinestsPrm& prm) {
    QLEnvLineRating rating;
    // Avoids dividing by zero. Both figures take the high thresholds, and the rating is what the
    // comparisons below would give for them: 1, unless both low thresholds lie above the high
    // ones.
    if (entry_values.empty()) {
        rating.mean_ms = prm.average_high_ms;
        rating.deviation_ms = prm.deviation_high_ms;
        rating.rating =
            (prm.average_low_ms > prm.average_high_ms && prm.deviation_low_ms > prm.deviation_high_ms) ? 0
                                                                                                       : 1;
        return rating;
    }
    const double count = static_cast<double>(entry_values.size());
    double sum = 0.0;
    for (const std::int32_t entry : entry_values) {
        // Entries count down from the limit, so the difference is what gets averaged. With a limit
        // of 1000, entries 900 and 800 give 100 and 200: mean 150, deviation 50.
        sum += static_cast<double>(prm.limit_ms - entry);
    }
    const double mean = sum / count;
    double squares = 0.0;
    for (const std::int32_t entry : entry_values) {
        const double difference = static_cast<double>(prm.limit_ms - entry) - mean;
        squares += difference * difference;
    }
    rating.mean_ms = mean;
    rating.deviation_ms = std::sqrt(squares / count);
    // One figure above its high threshold is enough for 2, while 0 needs both below their low
    // ones. A value equal to a threshold falls to 1.
    if (rating.mean_ms > prm.average_high_ms || rating.deviation_ms > prm.deviation_high_ms) {
        rating.rating = 2;
    } else if (rating.mean_ms < prm.average_low_ms && rating.deviation_ms < prm.deviation_low_ms) {
        rating.rating = 0;
    } else {
        rating.rating = 1;
    }
    return rating;
}

std::int32_t audioTypeOf(bool has_driver, std::int32_t driver_name_id, std::int32_t buffer_frames,
                         bool& passed) {
    passed = true;
    if (has_driver) {
        switch (driver_name_id) {
            case 19:
            case 20:
            case 22:
            case 23:
                // The buffer size matters for these four ids only: 128 frames give 0, 129 give 1.
                return buffer_frames >= 129 ? 1 : 0;
            case 16:
            case 17:
            case 18:
                return 3;
            case 21:
                return 4;
            default:
                break;
        }
    }
    // Reached without a driver or with an unlisted id; the only path that reports failure.
    passed = false;
    return 5;
}

std::int32_t audioPerformanceRating(unsigned minimum_ms, unsigned maximum_ms, double spread) {
    // Two zero times count as no measurement, whatever the spread.
    if (minimum_ms == 0 && maximum_ms == 0) {
        return 3;
    }
    if (spread > 20.0) {
        return 2;
    }
    // Bounds are exclusive: a spread of 20.0 gives 1 and 10.0 gives 0.
    return spread > 10.0 ? 1 : 0;
}

std::int32_t cpuScore(const QLEnvResult& result) {
    const std::int32_t score = result.error != 0 ? 0 : result.value;
    // Caps only the top; a negative value passes through.
    return std::min(score, 5000);
}

std::int32_t cpuRating(const QLEnvResult& result) {
    if (result.error != 0) {
        return 3;
    }
    // Uses the uncapped value: 3000 gives 2, 500 to 2999 give 1, and less gives 0.
    if (result.value > 2999) {
        return 2;
    }
    return result.value >= 500 ? 1 : 0;
}

}  // namespace qlenv
